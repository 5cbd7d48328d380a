#include "engine/AudioSystemFile.h"

namespace
{
int32_t toInt(const juce::String& s) { return s.containsOnly("-0123456789") ? s.getIntValue() : 0; }

juce::StringArray tokenize(const juce::String& text)
{
    juce::StringArray tokens;
    juce::String current;
    bool quoted = false;
    for (auto c : text)
    {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
        {
            if (current.isNotEmpty())
                tokens.add(current);
            current.clear();
        }
        else
            current += juce::String::charToString(c);
    }
    if (current.isNotEmpty())
        tokens.add(current);
    return tokens;
}
}

AudioSystemFile::AudioSystemFile(const std::string& filePath, double sampleRate) : path(filePath)
{
    const juce::File file(juce::String::fromUTF8(filePath.c_str()));
    if (file.existsAsFile())
    {
        // The decoder stands in for the platform's media reader: any format JUCE reads, by content.
        formats.registerBasicFormats();
        if (auto stream = file.createInputStream())
        {
            if (auto* reader = formats.createReaderFor(std::move(stream)))
            {
                source = std::make_unique<juce::AudioFormatReaderSource>(reader, true);
                source->prepareToPlay(256, sampleRate);
                source->setLooping(true);
            }
        }
    }
    const auto companion = file.withFileExtension(".sfz");
    if (companion.existsAsFile())
        ParseRegions(companion.loadFileAsString(), regionRecords, regions);
}

void AudioSystemFile::ParseRegions(const juce::String& text, std::vector<RegionRecord>& records,
                                   std::vector<Region>& annotations)
{
    RegionRecord* current = nullptr;
    auto close = [&] {
        if (current != nullptr)
            annotations.push_back({ current->offset, current->end, current->pitch_keycenter });
        current = nullptr;
    };
    for (const auto& token : tokenize(text))
    {
        if (token == "<region>")
        {
            close();
            records.emplace_back();
            current = &records.back();
        }
        else if (token == "<group>")
        {
            close();
            records.clear();
        }
        else if (current != nullptr && token.containsChar('='))
        {
            const auto key = token.upToFirstOccurrenceOf("=", false, false);
            const auto value = token.fromFirstOccurrenceOf("=", false, false);
            if (key == "sample") current->sample = value.toStdString();
            else if (key == "pitch_keycenter") current->pitch_keycenter = toInt(value);
            else if (key == "offset") current->offset = toInt(value);
            else if (key == "end") current->end = toInt(value);
            else if (key == "lokey") current->lokey = toInt(value);
            else if (key == "hikey") current->hikey = toInt(value);
            else if (key == "loop_start") current->loop_start = toInt(value);
            else if (key == "loop_end") current->loop_end = toInt(value);
        }
    }
    close();
}

void AudioSystemFile::Read(juce::AudioBuffer<float>& buffer, int n)
{
    if (source == nullptr)
    {
        buffer.clear(0, n);
        return;
    }
    source->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, n));
    // A one-channel file plays on both channels.
    if (source->getAudioFormatReader()->numChannels == 1)
        buffer.copyFrom(1, 0, buffer, 0, 0, n);
}

int AudioSystemFile::RegionPitchAt(int64_t samplePosition) const
{
    for (const auto& r : regions)
        if (r.start <= samplePosition && samplePosition < r.end)
            return r.pitch;
    return -1;
}

int64_t AudioSystemFile::GetTotalLength() const { return source != nullptr ? source->getTotalLength() : 0; }
