// The duophonic stage as its owner drives it: the frame header and range, the pointers it hands
// back, the gate that no step reads, silence, the lattice's map of note sets, nothing allocated
// per hop, and the panel-side barrier that waits for a running hop.
#include "DuoStageSupport.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/SecretModuleAPI.h"
#include "render/Texture.h"
#include "support/AllocationCounter.h"
#include "RunningHopBarrier.h"
#include "ui/TestPages.h"

#include <gtest/gtest.h>


// The duration is one hop of 256 samples: 256 / 44100 s is 5.805 ms and 256 / 48000 s is 5.333 ms.
// The top of the range is the lowest note plus 48, so 28 gives 76 and 55 gives 103, which goes
// past the highest note of 100 handed to the stage.
TEST(FinalTracker3Module, WorkingFrameHeaderFollowsTheRateAndTheLowestNote)
{
    struct Case
    {
        int rate, lowest;
        float ms;
        int high;
    };
    for (const Case& c : { Case { 44100, 28, 5.8049887f, 76 }, Case { 48000, 55, 5.3333335f, 103 } })
    {
        DuoStage duo(c.lowest, 100, c.rate);
        ASSERT_TRUE(duo.Hop(HandSpectrum()));
        const VoderirFrame& w = duo.stage.Working();
        EXPECT_FLOAT_EQ(w.durationInMs, c.ms);
        EXPECT_EQ(w.lowestPitch, c.lowest);
        EXPECT_EQ(w.highestPitch, c.high);
        EXPECT_EQ(w.flags, 2);
    }
}

TEST(FinalTracker3Module, ProcessCallsHandBackTheirOwnPointersAndTheOutputTakesTheHeader)
{
    LevelFrontEnd front;
    int lowest = 36, highest = 100;
    FinalTracker3Module stage(front.api, &front.dft, &lowest, &highest);
    // The stage and the front end each take their own rate. The front end gets its rate and its
    // first samples only further down, so the first ProcessAudio call finds no spectra.
    stage.SetSampleRate(false, 48000, 256);
    VoderirFrame f;
    EXPECT_EQ(stage.ProcessFrame(&f), &f);
    SignalBuffer none;
    // Before the front end's first spectra the frames stay as they were.
    const VoderirFrame* first = stage.ProcessAudio(none, nullptr);
    EXPECT_EQ(first, &stage.Output());
    EXPECT_EQ(first->durationInMs, 0.0f);
    front.dft.SetSampleRate(48000);
    std::vector<float> samples(256, 0.0f);
    front.dft.ProcessAudio(samples.data(), 256);
    // A frame passed in is not handed back here, unlike in ProcessFrame: the caller gets the
    // stage's own output, at the same address on each call, so its contents change from hop to
    // hop.
    EXPECT_EQ(stage.ProcessAudio(none, &f), first);
    EXPECT_FLOAT_EQ(first->durationInMs, 5.3333335f);
    EXPECT_EQ(first->lowestPitch, 36);
    // 36 + 48, not the highest note of 100 passed at construction.
    EXPECT_EQ(first->highestPitch, 84);
    EXPECT_EQ(first->voices.numVoices, 0);
    EXPECT_EQ(stage.GetGateMeter(), 0.0f);
}

TEST(FinalTracker3Module, TheGateChangesNothingAndSilenceKeepsEverythingEmpty)
{
    const double rate = RateForBin(220.0, 10);
    HandSpectrum tone;
    tone.Harmonics(10, 8, 0.01f);
    // Twin stages get the same input, so any difference after the gate moves can only come from
    // the gate. The first two hops run with equal gates, the last two with 0.9 on one side.
    DuoStage plain(40, 90, rate), gated(40, 90, rate);
    for (int hop = 0; hop < 4; ++hop)
    {
        if (hop == 2)
            gated.stage.SetGate(0.9f);
        plain.Hop(tone);
        gated.Hop(tone);
        EXPECT_EQ(plain.stage.GetGateMeter(), gated.stage.GetGateMeter());
        for (int n = 0; n < 128; ++n)
        {
            ASSERT_EQ(plain.Entry(n).strength, gated.Entry(n).strength);
            ASSERT_EQ(plain.Entry(n).smoothedChainLength, gated.Entry(n).smoothedChainLength);
        }
        const VoderirFrame::VoiceVector &a = plain.stage.Working().voices, &b = gated.stage.Working().voices;
        ASSERT_EQ(a.numVoices, b.numVoices);
        for (int v = 0; v < a.numVoices; ++v)
        {
            EXPECT_EQ(a.voices[v].Pitch(), b.voices[v].Pitch());
            EXPECT_EQ(a.voices[v].Level(), b.voices[v].Level());
        }
    }
    // The value is stored and can be read back, though it altered nothing above.
    EXPECT_EQ(gated.stage.Gate(), 0.9f);
    // Rules out a match that holds only because both stages stayed at zero.
    EXPECT_GT(plain.stage.GetGateMeter(), 0.0f);

    DuoStage silent(28, 76, 44100);
    for (int hop = 0; hop < 3; ++hop)
        silent.Hop(HandSpectrum());
    EXPECT_EQ(silent.stage.GetGateMeter(), 0.0f);
    EXPECT_EQ(silent.stage.Working().voices.numVoices, 0);
    EXPECT_EQ(silent.State().strongest.best1.strength, 0.0f);
    EXPECT_EQ(silent.State().strongest.best2.fundamentalHz, 0.0f);
    for (const NoteEntry& e : silent.State().entries)
        ASSERT_EQ(e.chain.size(), 0);
}

TEST(FinalTracker3Module, LatticeEntriesOfEqualSumAreOneKeyThatKeepsItsFirstSet)
{
    NoteSetLattice lattice;
    // Entries are keyed by the sum of their pitches: 50 + 52 and 51 + 51 are both 102, so the
    // second request below returns this entry with its set and score untouched.
    LatticeEntry* e = lattice.FindOrCreateEntry(PitchSet { 50.0f, 52.0f });
    ASSERT_NE(e, nullptr);
    e->predecessor = PitchSet { 40.0f };
    e->score = 3.0f;
    lattice.FindOrCreateEntry(PitchSet {});
    LatticeEntry* same = lattice.FindOrCreateEntry(PitchSet { 51.0f, 51.0f });
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->set[0], 50.0f);
    EXPECT_EQ(same->score, 3.0f); // found, for the caller to overwrite
    ASSERT_EQ(lattice.size(), 2);
    // Silence went in second but has the smallest sum, 0, and comes first: the order follows the
    // sums, not the insertions.
    EXPECT_TRUE(lattice[0].set.empty());
    // Twenty new keys, 60 to 79, on top of the two stored would make 22, which is more than the
    // lattice holds.
    for (int i = 0; i < 20; ++i)
        lattice.FindOrCreateEntry(PitchSet { float(60 + i) });
    EXPECT_EQ(lattice.size(), NoteSetLattice::kCapacity);
    // No stored set has the sum 99.5, so null here means that there is no room. Callers must check
    // the pointer before writing through it.
    EXPECT_EQ(lattice.FindOrCreateEntry(PitchSet { 99.5f }), nullptr);
}

TEST(FinalTracker3Module, AHopAllocatesNothingAfterConstruction)
{
    const double rate = RateForBin(220.0, 10);
    HandSpectrum busy;
    busy.Harmonics(10, 20, 0.01f);
    // 249 further peaks, with heights from 0.002 to 0.0032, are far more than the selected lists
    // hold, so the hop runs with its lists full.
    for (int b = 300; b < 2040; b += 7)
        busy.Peak(b, 0.002f + 0.0001f * float(b % 13));
    LevelFrontEnd front;
    front.dft.SetSampleRate(int(rate));
    std::vector<float> samples(256, 0.1f);
    // The front end needs its first spectra before the watch starts; without them ProcessAudio
    // would leave its frame as it was and the real path would go unmeasured.
    front.dft.ProcessAudio(samples.data(), 256);
    int lowest = 28, highest = 100;
    FinalTracker3Module stage(front.api, &front.dft, &lowest, &highest);
    stage.SetSampleRate(false, int(rate), 256);
    SignalBuffer none;
    const DFTSpectra spectra { busy.bins.data(), busy.bins.data(), busy.bins.data() };
    // Counting starts here, after the vectors, the front end and the stage have been built, so
    // only the hops themselves are measured, for locks as well as allocations.
    allocation_counter::ScopedAllocationWatch watch;
    for (int hop = 0; hop < 3; ++hop)
    {
        stage.TrackHop(spectra, stage.State(), stage.Working());
        stage.ProcessAudio(none, nullptr);
    }
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Locks(), 0);
}

TEST(FinalTracker3Module, DrawFrameOnAnotherThreadReturnsOnlyAfterTheRunningHop)
{
    DuoStage duo(28, 100, 44100);
    // The helper supplies the busy spectrum and the waiting; the lambda only tells it how to run
    // one hop on this stage.
    ExpectDrawFrameWaitsForTheRunningHop(duo.stage, [&](const HandSpectrum& busy) { duo.Hop(busy); });
}

TEST(FinalTracker3Module, PaintingTheBackgroundFillsTheStagesPanelTexture)
{
    LevelFrontEnd front;
    SecretModuleAPI canvas(front.api, 1); // hands out real textures
    int lowest = 28, highest = 76;
    FinalTracker3Module stage(canvas, &front.dft, &lowest, &highest);
    Texture* panel = stage.GetPanelTexture();
    ASSERT_NE(panel, nullptr);
    // Lengths are summed over three layers, so the test does not depend on which of them the
    // background is drawn to.
    const auto drawn = [&] {
        int length = 0;
        for (int layer = 0; layer < 3; ++layer)
            length += panel->GetList(layer).GetLength();
        return length;
    };
    // Taken after construction, so anything already on the panel by then cannot pass for the
    // background.
    const int before = drawn();
    stage.PaintBackground("BASS");
    EXPECT_GT(drawn(), before);
}
