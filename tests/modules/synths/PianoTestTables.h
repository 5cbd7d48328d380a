#pragma once
// Tiny keygroup and sample tables for the piano engines: every entry holds its own constant, so
// what a voice plays tells which entry it took, and the engines render in microseconds.

#include "SynthTestRig.h"

#include "modules/synths/engines/SampleEngineParts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace piano_tests
{
struct TinyTables
{
    std::vector<sample_engine::KeyGroup> groups;
    std::vector<int16_t> samples;

    sample_engine::SampleTables View() const
    {
        return { groups.data(), int(groups.size()), samples.data(), int(samples.size()) };
    }
    // The constant entry k plays.
    static int16_t Level(int k) { return int16_t(100 * (k + 1)); }
};

// Entries of the given roots and high keys, in layers per range (the first entry of a range
// carries its keys), each length samples long with a loop of loop samples.
inline TinyTables MakeTables(const std::vector<int>& roots, const std::vector<int>& highs, int layers,
                             int length = 128, int loop = 48)
{
    TinyTables t;
    int position = 0;
    for (size_t r = 0; r < roots.size(); ++r)
        for (int layer = 0; layer < layers; ++layer)
        {
            const int k = int(t.groups.size());
            t.groups.push_back({ layer == 0 ? roots[r] : 0, layer == 0 ? highs[r] : 0, position,
                                 position + length - 1, loop });
            t.samples.insert(t.samples.end(), size_t(length), TinyTables::Level(k));
            position += length;
        }
    t.samples.insert(t.samples.end(), 2, 0);
    return t;
}

inline TinyTables ElectricPianoTables(int length = 128, int loop = 48)
{
    return MakeTables({ 36, 43, 48, 55, 60, 67, 72, 79, 84, 91, 96 }, { 39, 45, 51, 57, 63, 69, 75, 81, 87, 93, 999 },
                      3, length, loop);
}

inline TinyTables PianoTables()
{
    return MakeTables({ 36, 40, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 88, 93 },
                      { 37, 41, 45, 49, 53, 57, 61, 65, 69, 73, 77, 81, 85, 89, 999 }, 1);
}

struct StereoRender
{
    std::vector<float> left, right;
};

// Blocks of n samples; the first block gets midi.
template <typename Engine>
StereoRender RenderStereo(Engine& engine, const juce::MidiBuffer& midi, int blocks, int n = 128)
{
    StereoRender o;
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
    const juce::MidiBuffer none;
    for (int b = 0; b < blocks; ++b)
    {
        engine.Process(l.data(), r.data(), n, b == 0 ? midi : none);
        o.left.insert(o.left.end(), l.begin(), l.end());
        o.right.insert(o.right.end(), r.begin(), r.end());
    }
    return o;
}

// The entry a sounding voice plays, found by its end.
template <typename Engine>
int EntryOf(const Engine& engine, const TinyTables& t, int voice, int endOffset)
{
    for (size_t k = 0; k < t.groups.size(); ++k)
        if (t.groups[k].end - endOffset == engine.GetVoice(voice).end)
            return int(k);
    return -1;
}
}
