#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// A recording that replaces the live input, looped, with the region annotations of its ".sfz"
// companion (the pitch of the region being played reaches the engine with every frame).
// A decoder thread keeps a lock-free ring of decoded samples ahead of the audio thread, which
// only copies out of it: the file is never read or decoded inside a frame.
class AudioSystemFile : public juce::ReferenceCountedObject, public juce::TimeSliceClient
{
public:
    static constexpr int kRingSamples = 32768; // per channel: about 0.7 s at 48000 Hz

    using Ptr = juce::ReferenceCountedObjectPtr<AudioSystemFile>;

    struct Region
    {
        int32_t start = 0, end = 0, pitch = 0;
    };

    struct RegionRecord
    {
        std::string sample;
        int32_t pitch_keycenter = 0, offset = 0, end = 0, lokey = 0, hikey = 0, loop_start = 0, loop_end = 0;
    };

    AudioSystemFile(const std::string& path, double sampleRate);

    // Decoder side (the decoder thread, or the installing thread before the file is played):
    // decodes until the ring is full. Returns whether it decoded anything.
    bool FillAhead();
    int useTimeSlice() override;

    // Audio thread: copies the next n decoded samples (looping) of each channel into left and
    // right. Never waits: what is not decoded yet plays as silence and counts as an underrun.
    // Silence without a decoder.
    void ReadDecoded(float* left, float* right, int n) noexcept;
    int GetUnderruns() const noexcept { return underruns.load(std::memory_order_relaxed); }
    int RegionPitchAt(int64_t samplePosition) const;
    bool IsOpen() const { return source != nullptr; }
    int64_t GetTotalLength() const;

    // Splits an ".sfz" text into region records and annotations.
    static void ParseRegions(const juce::String& text, std::vector<RegionRecord>& records, std::vector<Region>& regions);

    int64_t position = 0;
    std::string path;
    std::vector<Region> regions;
    std::vector<RegionRecord> regionRecords;

private:
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReaderSource> source; // decoder side only
    juce::AudioBuffer<float> decodeScratch { 2, 2048 };
    juce::AbstractFifo ring { kRingSamples };
    std::vector<float> ringLeft = std::vector<float>(kRingSamples), ringRight = std::vector<float>(kRingSamples);
    std::atomic<int> underruns { 0 };
    int64_t totalLength = 0;
};
