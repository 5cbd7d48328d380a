// One string's stage as its owner drives it: the frame header, silence ending a voice at once, a
// held note accepted in its second hop and kept as one voice, its frame before the front end's
// first spectra, and the panel-side barrier that waits for a running hop.
#include "StageSpectraSupport.h"

#include "modules/framework/NoteConversions.h"
#include "engine/SignalBuffer.h"
#include "tracker/modules/FinalTracker2Module.h"
#include "RunningHopBarrier.h"
#include "ui/TestPages.h"

#include <gtest/gtest.h>


namespace
{
struct Stage
{
    explicit Stage(int rate) { stage.SetSampleRate(false, rate, 256); }
    void Hop(const HandSpectrum& s)
    {
        const DFTSpectra spectra { s.bins.data(), s.bins.data(), s.bins.data() };
        stage.TrackHop(spectra, stage.State(), stage.Output());
    }
    LevelFrontEnd front;
    int lowest = 40, highest = 104;
    FinalTracker2Module stage { front.api, &front.dft, &lowest, &highest };
};

// Harmonics of note 57 (220 Hz) on every tenth bin.
constexpr double kA3Rate = 220.0 * 4096.0 / 10.0;
}

TEST(FinalTracker2Module, FrameHeaderCarriesTheHopDurationRangeAndFlags)
{
    for (const auto& [rate, ms] : { std::pair { 44100, 5.8049887f }, std::pair { 48000, 5.3333335f } })
    {
        Stage s(rate);
        s.Hop(HandSpectrum());
        EXPECT_FLOAT_EQ(s.stage.Output().durationInMs, ms);
        EXPECT_EQ(s.stage.Output().lowestPitch, 28);
        EXPECT_EQ(s.stage.Output().highestPitch, 76);
        EXPECT_EQ(s.stage.Output().flags, 2);
    }
    Stage s(44100);
    VoderirFrame f;
    EXPECT_EQ(s.stage.ProcessFrame(&f), &f);
}

TEST(FinalTracker2Module, AHeldNoteIsAcceptedInItsSecondHopAndSilenceEndsItInTheSameHop)
{
    Stage s { int(kA3Rate) };
    HandSpectrum note;
    note.Harmonics(10, 8, 0.05f);
    s.Hop(note);
    EXPECT_EQ(s.stage.Output().voices.numVoices, 0); // the first hop's candidate has no predecessor
    EXPECT_EQ(s.stage.State().strongestNote, 57);
    int id = 0;
    for (int hop = 0; hop < 10; ++hop)
    {
        s.Hop(note);
        const auto& voices = s.stage.Output().voices;
        if (hop == 0)
            ASSERT_EQ(voices.numVoices, 1);
        if (voices.numVoices == 0)
            continue;
        ASSERT_EQ(voices.numVoices, 1);
        EXPECT_EQ(voices.voices[0].note, 57);
        if (id == 0)
        {
            id = voices.voices[0].id;
            EXPECT_EQ(voices.voices[0].age, 1);
        }
        EXPECT_EQ(voices.voices[0].id, id); // held: one voice, one id
    }
    ASSERT_NE(id, 0);
    s.Hop(HandSpectrum());
    EXPECT_EQ(s.stage.Output().voices.numVoices, 0);
    EXPECT_FALSE(s.stage.State().hasStrongest);
    EXPECT_TRUE(s.stage.State().accepted.empty());
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(s.stage.State().strength[n], 0.0f);
    EXPECT_EQ(s.stage.State().q1.size(), 1);
    EXPECT_EQ(s.stage.State().r1.At(100), 0);
}

TEST(FinalTracker2Module, BeforeTheFrontEndsFirstSpectraTheFrameStaysAsItWas)
{
    Stage s(44100);
    SignalBuffer none;
    const VoderirFrame* f = s.stage.ProcessAudio(none, nullptr);
    EXPECT_EQ(f, &s.stage.Output());
    EXPECT_EQ(f->durationInMs, 0.0f);
    EXPECT_EQ(f->flags, 0);
}

TEST(FinalTracker2Module, DrawFrameOnAnotherThreadReturnsOnlyAfterTheRunningHop)
{
    Stage s(44100);
    ExpectDrawFrameWaitsForTheRunningHop(s.stage, [&](const HandSpectrum& busy) { s.Hop(busy); });
}
