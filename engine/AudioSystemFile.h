#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>
#include <vector>

// A recording that replaces the live input, looped, with the region annotations of its ".sfz"
// companion (the pitch of the region being played reaches the engine with every frame).
class AudioSystemFile : public juce::ReferenceCountedObject
{
public:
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

    // Reads the next n samples (looping) into both channels; silence without a decoder.
    void Read(juce::AudioBuffer<float>& buffer, int n);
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
    std::unique_ptr<juce::AudioFormatReaderSource> source;
};
