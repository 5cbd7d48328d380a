#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

// The in-memory WAV recording that starts and stops with a live track's note recording.
class LiveAudio
{
public:
    explicit LiveAudio(int sampleRate);
    ~LiveAudio();

    // Resets, then opens a 2-channel 16-bit WAV writer over the memory block and starts recording;
    // the write position starts the pre-roll before 0.
    bool StartRecording(int preRollMs);
    // Stops recording; an open writer is closed and what it wrote becomes the reader's data.
    void Reset();

    bool IsRecording() const noexcept { return recording; }
    juce::AudioFormatReader* GetReader() const noexcept { return reader.get(); }
    const juce::MemoryBlock& GetData() const noexcept { return data; }

    int32_t sampleRate;
    int32_t writePosition = 0;
    int32_t position = 0; // read position in samples

private:
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::CriticalSection lock;
    bool recording = false;
    juce::MemoryBlock data;
};
