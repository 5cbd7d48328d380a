/*
 * Turns a region list and its CAF file into groups of playable regions. The import parses the
 * list, collects its fingerprint records, scans the audio for them and then joins list and scan
 * results through the position map. The scan must finish before the groups are built, because a
 * region gets its start only from that map.
 */
#include "modules/samplers/formats/ConsolidatedInstrument.h"

#include "app/UserDataFolder.h"
#include "modules/samplers/formats/ConsolidatedFingerprint.h"
#include "modules/samplers/formats/InstrumentFileBytes.h"
#include "tracker/frontend/FFT.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// Frames read at a time; the 2048-frame blocks are taken from it at every 256-frame step.
constexpr int chunkFrames = 1 << 16;
} // namespace

void LocateConsolidatedRegions(const std::string& cafPath, juce::AudioFormatManager& formats,
                               const std::vector<ConsolidatedRecord>& records, ConsolidatedPositionMap& positions,
                               std::atomic<float>& progress)
{
    constexpr int n = consolidated::blockFrames;
    const juce::File file(juce::String::fromUTF8(cafPath.c_str()));
    if (! file.existsAsFile())
        return;
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->numChannels == 0)
        return;
    const auto fft = CreateFFT(n);
    const juce::int64 length = reader->lengthInSamples;
    const bool stereo = reader->numChannels > 1;

    juce::AudioBuffer<float> chunk(stereo ? 2 : 1, chunkFrames + n);
    juce::int64 chunkStart = 0;
    bool chunkValid = false;
    std::vector<float> block((std::size_t) n);
    uint8_t levels[consolidated::levelCount];
    for (juce::int64 p = 0; p < length; p += consolidated::hopFrames)
    {
        // The chunk holds chunkFrames + n frames, so a block may start up to chunkFrames after
        // chunkStart and still fit. With chunkStart 0, the block at 65536 is the last one served,
        // and the one at 65792 causes a new read.
        if (! chunkValid || p + n > chunkStart + chunkFrames + n)
        {
            chunkStart = p;
            chunkValid = reader->read(&chunk, 0, chunkFrames + n, p, true, stereo);
        }
        bool read = chunkValid;
        if (read)
            std::copy_n(chunk.getReadPointer(0, (int) (p - chunkStart)), n, block.data());
        else
        {
            // A failed read of the chunk: this block alone, and the next block tries the chunk again.
            juce::AudioBuffer<float> one(stereo ? 2 : 1, n);
            read = reader->read(&one, 0, n, p, true, stereo);
            if (read)
                std::copy_n(one.getReadPointer(0), n, block.data());
        }
        // After a failure levels still holds an earlier block's values, so the block must be
        // skipped before the search.
        if (! read || ! ComputeBlockFingerprint(block.data(), *fft, levels))
            continue;
        int sum = 0;
        const int best = NearestRecord(levels, records, sum);
        // Only an exact match counts; a block that differs by one step in a single level is passed
        // over.
        if (best < 0 || sum != 0)
            continue;
        ConsolidatedRecord found {};
        // These two bytes come from the first record with these levels, even when later records
        // share them with another key.
        found[0] = records[(std::size_t) best][0];
        found[1] = records[(std::size_t) best][1];
        std::copy(levels, levels + consolidated::levelCount, found.begin() + 2);
        positions[p] = found;
        // Stores whole percentages: p = 256000 in a file of 1000000 frames gives 25.6, stored as
        // 26.
        progress.store((float) std::llround((double) p * 100.0 / (double) length));
    }
}

bool ImportConsolidatedInstrument(const std::string& cafPath, const std::string& listFolder,
                                  std::vector<SFZGroupInfo>& groups, juce::AudioFormatManager& formats,
                                  std::atomic<float>& progress)
{
    std::string text;
    const std::string listPath = ConsolidatedRegionListPath(cafPath, listFolder);
    if (! listPath.empty())
        ReadInstrumentFileBytes(listPath, consolidated::maxListBytes, text);
    // Without a list path the text stays empty, which yields no lines, no scan and no new groups.
    const auto lines = ParseRegionList(text);
    std::vector<ConsolidatedRecord> records;
    for (const auto& line : lines)
        if (line.kind == RegionListLine::Fingerprint)
            records.push_back(line.record);

    ConsolidatedPositionMap positions;
    if (! records.empty())
        LocateConsolidatedRegions(cafPath, formats, records, positions, progress);
    // Runs even when the scan located nothing: the listed groups still appear, with empty regions.
    BuildConsolidatedGroups(lines, positions, cafPath, groups);
    return ! groups.empty();
}

std::string FindConsolidatedRegionFolder()
{
    const juce::File folder = juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str())).getChildFile("Consolidated");
    if (! folder.isDirectory())
        return {};
    // The separator is needed because ConsolidatedRegionListPath appends the file name directly.
    return (folder.getFullPathName() + juce::File::getSeparatorString()).toStdString();
}
