#pragma once
// One channel of an impulse response, shared by reference while the convolvers are built, and
// the operations that prepare it: copy out of a response, resample, pad to a common length.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class FloatBuffer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FloatBuffer>;

    explicit FloatBuffer(size_t length = 0) : samples(length, 0.0f) {}

    // A copy of one channel; none when the response has no samples or not that channel.
    static Ptr CopyChannel(const juce::AudioBuffer<float>& response, int channel);
    // The buffer at another rate (the same buffer when the rates are within 1e-7).
    static Ptr Resample(const Ptr& buffer, double fromRate, double toRate);
    // Every buffer shorter than the longest is replaced by a copy extended with zeros.
    static void PadToLongest(std::vector<Ptr>& buffers);

    std::vector<float> samples;
};

// Plays a FloatBuffer on channel 0 from its start, then zeros.
class FloatBufferSource : public juce::AudioSource
{
public:
    explicit FloatBufferSource(const FloatBuffer& source) : buffer(source) {}

    void prepareToPlay(int, double) override { position = 0; }
    void releaseResources() override { position = 0; }
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

private:
    const FloatBuffer& buffer;
    juce::int64 position = 0;
};
