/*
 * Keeps a looped recording decoded ahead of playback and reads the pitch regions that go with it.
 * The constructor opens the file and parses its companion text. FillAhead then writes decoded
 * samples into a ring, first from the installing thread and later from the decoder thread through
 * useTimeSlice, while ReadDecoded takes them out on the audio thread. The ring works without a
 * lock because it has one writer and one reader at a time, so two threads must not run FillAhead
 * together.
 */
#include "engine/AudioSystemFile.h"

#include "modules/framework/AudioFormatList.h"

namespace
{
// One character other than a digit or minus makes the whole value 0: "60" gives 60, "c4" gives 0.
int32_t toInt(const juce::String& s) { return s.containsOnly("-0123456789") ? s.getIntValue() : 0; }

// White space splits only outside quotes, and the quotes stay in the token: sample="a b.wav" is
// one token. An unclosed quote takes in the rest of the text.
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

// If the file is absent or no format can read it, source stays null and totalLength 0, which
// FillAhead and ReadDecoded both check. The companion is parsed either way.
AudioSystemFile::AudioSystemFile(const std::string& filePath, double sampleRate) : path(filePath)
{
    const juce::File file(juce::String::fromUTF8(filePath.c_str()));
    if (file.existsAsFile())
    {
        // The decoder stands in for the platform's media reader: any format of the program's list, by content.
        RegisterAudioFormats(formats);
        if (auto stream = file.createInputStream())
        {
            if (auto* reader = formats.createReaderFor(std::move(stream)))
            {
                // The true passes ownership of the raw reader to the source, which deletes it.
                source = std::make_unique<juce::AudioFormatReaderSource>(reader, true);
                source->prepareToPlay(256, sampleRate);
                source->setLooping(true);
                totalLength = source->getTotalLength();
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
            // Must run before emplace_back, which may move the records and leave current dangling.
            close();
            records.emplace_back();
            current = &records.back();
        }
        else if (token == "<group>")
        {
            // Copies the open region into annotations before clear destroys its record.
            // Annotations of earlier groups stay, while records restarts empty.
            close();
            records.clear();
        }
        else if (current != nullptr && token.containsChar('='))
        {
            // Settings outside a region never get here. Within one, offset=48000 end=96000
            // pitch_keycenter=64 becomes the annotation {48000, 96000, 64}.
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
    // No header follows the last region, so it is closed here.
    close();
}

bool AudioSystemFile::FillAhead()
{
    if (source == nullptr || totalLength <= 0)
        return false;
    // The looping source wraps at most once per call: a chunk never exceeds the file's length.
    const int chunk = int(std::min<int64_t>(decodeScratch.getNumSamples(), totalLength));
    bool decoded = false;
    const bool mono = source->getAudioFormatReader()->numChannels == 1;
    for (;;)
    {
        // The ring keeps one slot empty to tell full from empty, so filling ends at 32767 samples.
        const int n = std::min(ring.getFreeSpace(), chunk);
        if (n <= 0)
            return decoded;
        source->getNextAudioBlock(juce::AudioSourceChannelInfo(&decodeScratch, 0, n));
        // A one-channel file plays on both channels.
        if (mono)
            decodeScratch.copyFrom(1, 0, decodeScratch, 0, 0, n);
        // The range splits where the ring ends: 2048 samples at index 32000 become 768 there and
        // 1280 at index 0. The reader sees them only when w leaves scope, after the copies.
        const auto w = ring.write(n);
        const float* l = decodeScratch.getReadPointer(0);
        const float* r = decodeScratch.getReadPointer(1);
        std::copy_n(l, w.blockSize1, ringLeft.data() + w.startIndex1);
        std::copy_n(r, w.blockSize1, ringRight.data() + w.startIndex1);
        std::copy_n(l + w.blockSize1, w.blockSize2, ringLeft.data() + w.startIndex2);
        std::copy_n(r + w.blockSize1, w.blockSize2, ringRight.data() + w.startIndex2);
        decoded = true;
    }
}

int AudioSystemFile::useTimeSlice()
{
    FillAhead();
    return 5; // ms until the next look: the ring holds far more than that
}

void AudioSystemFile::ReadDecoded(float* left, float* right, int n) noexcept
{
    int got = 0;
    if (source != nullptr)
    {
        // Asks for no more than is ready. The slots return to the writer when r leaves scope, so
        // the copies must stay inside this block.
        const auto r = ring.read(std::min(n, ring.getNumReady()));
        std::copy_n(ringLeft.data() + r.startIndex1, r.blockSize1, left);
        std::copy_n(ringRight.data() + r.startIndex1, r.blockSize1, right);
        std::copy_n(ringLeft.data() + r.startIndex2, r.blockSize2, left + r.blockSize1);
        std::copy_n(ringRight.data() + r.startIndex2, r.blockSize2, right + r.blockSize1);
        got = r.blockSize1 + r.blockSize2;
        // Counts short calls, not missing samples: with 100 of 128 ready, the count rises by 1 and
        // 28 zeros follow.
        if (got < n)
            underruns.fetch_add(1, std::memory_order_relaxed);
    }
    std::fill(left + got, left + n, 0.0f);
    std::fill(right + got, right + n, 0.0f);
}

// The end is exclusive: {48000, 96000, 64} answers 64 at 48000 but not at 96000. Where regions
// overlap, the first in the list wins; -1 means none matches.
int AudioSystemFile::RegionPitchAt(int64_t samplePosition) const
{
    for (const auto& r : regions)
        if (r.start <= samplePosition && samplePosition < r.end)
            return r.pitch;
    return -1;
}

int64_t AudioSystemFile::GetTotalLength() const { return totalLength; }
