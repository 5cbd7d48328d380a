// The duophonic stage on a real front end's spectra: synthesised plucked bass and bowed tones with
// vibrato at two rates name the played note as the strongest, and a snapshot of the strongest
// notes and rivals of single tones and dyads (STRANDEL_GOLDEN=print prints a fresh one).
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "engine/SignalBuffer.h"
#include "support/BowedStrings.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/modules/FinalTracker3Module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
int NoteOf(float hz) { return hz > 0.0f ? int(std::floor(HzToPitch(hz) + 0.5f)) : 0; }

// A front end and the stage over one note range, fed a hop at a time.
struct DuoRun
{
    DuoRun(int rate, int low, int high) : lowest(low), highest(high)
    {
        dft.SetSampleRate(rate);
        stage.SetSampleRate(false, rate, 256);
    }
    // The strongest notes after every hop.
    std::vector<StrongestNotes> Feed(const std::vector<float>& audio)
    {
        std::vector<StrongestNotes> hops;
        SignalBuffer none;
        for (size_t start = 0; start + 256 <= audio.size(); start += 256)
        {
            dft.ProcessAudio(audio.data() + start, 256);
            stage.ProcessAudio(none, nullptr);
            hops.push_back(stage.State().strongest);
        }
        return hops;
    }
    FakeModuleAPI api;
    DFTModule dft { api, VoderirModule::PanelTexturesOnly {} };
    int lowest, highest;
    FinalTracker3Module stage { api, &dft, &lowest, &highest };
};

// Share of hops from `from` seconds on whose best1 is the note.
double ShareOfNote(const std::vector<StrongestNotes>& hops, int rate, double from, int note)
{
    int total = 0, hits = 0;
    for (size_t h = size_t(from * rate / 256); h < hops.size(); ++h, ++total)
        hits += NoteOf(hops[h].best1.fundamentalHz) == note;
    return total > 0 ? double(hits) / total : 0.0;
}
}

TEST(FinalTracker3RealSpectra, TheStrongestNoteIsThePlayedOne)
{
    struct Case
    {
        const char* what;
        int note, low, high;
        bool bowed;
    };
    const Case cases[] = {
        { "plucked A1", 33, 28, 76, false }, { "plucked E2", 40, 28, 76, false }, { "plucked E3", 52, 28, 76, false },
        { "bowed C3", 48, 36, 84, true },    { "bowed C4", 60, 36, 84, true },    { "bowed G4", 67, 55, 100, true },
    };
    for (int rate : { 44100, 48000 })
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.what << " at " << rate);
            const std::vector<float> audio = c.bowed
                ? RenderBowed({ c.note }, rate, 1.0, 0.2)
                : RenderPlucks({ Pluck { 0.05, c.note, 1.2, 0.0, 0.4 } }, rate, 1.0);
            DuoRun run(rate, c.low, c.high);
            EXPECT_GE(ShareOfNote(run.Feed(audio), rate, 0.25, c.note), 0.9);
        }
}

TEST(FinalTracker3RealSpectra, StrongestNotesAndRivalsOfTonesAndDyadsMatchTheSnapshot)
{
    struct Case
    {
        const char* what;
        std::vector<int> notes;
        int low, high;
    };
    const Case cases[] = {
        { "C3", { 48 }, 36, 84 },         { "A2", { 45 }, 28, 76 },           { "third C4 E4", { 60, 64 }, 36, 84 },
        { "fifth D3 A3", { 50, 57 }, 36, 84 }, { "octave G3 G4", { 55, 67 }, 36, 84 },
    };
    // Per case: notes of best1, best2, the rivals of best1 and those of best2 at 0.5 s.
    const int expected[][6] = {
        { 48, 67, 55, 70, 48, 76 }, // C3
        { 45, 64, 35, 0, 45, 73 }, // A2
        { 64, 60, 60, 79, 64, 83 }, // third C4 E4
        { 57, 50, 50, 74, 57, 76 }, // fifth D3 A3
        { 55, 67, 50, 0, 55, 74 }, // octave G3 G4
    };
    const bool print = std::getenv("STRANDEL_GOLDEN") != nullptr
                       && std::string(std::getenv("STRANDEL_GOLDEN")) == "print";
    constexpr int rate = 44100;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        DuoRun run(rate, c.low, c.high);
        const std::vector<StrongestNotes> hops = run.Feed(RenderBowed(c.notes, rate, 0.6, 0.0));
        const StrongestNotes& s = hops[size_t(0.5 * rate / 256)];
        const int got[6] = { NoteOf(s.best1.fundamentalHz),           NoteOf(s.best2.fundamentalHz),
                             NoteOf(s.rivalsOfBest1[0].fundamentalHz), NoteOf(s.rivalsOfBest1[1].fundamentalHz),
                             NoteOf(s.rivalsOfBest2[0].fundamentalHz), NoteOf(s.rivalsOfBest2[1].fundamentalHz) };
        if (print)
            std::printf("        { %d, %d, %d, %d, %d, %d }, // %s\n", got[0], got[1], got[2], got[3], got[4], got[5],
                        c.what);
        else
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(got[k], expected[i][k]) << "field " << k;
        EXPECT_TRUE(std::count(c.notes.begin(), c.notes.end(), got[0]) == 1);
    }
}
