// Harmonic chains: which spacings open a chain, the refined fundamental and its strength, the
// octave test, and the per-note table of a whole hop (stored notes, smoothed chain lengths).
#include "StageSpectraSupport.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/modules/FinalTracker2Module.h"
#include "tracker/modules/HarmonicChain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Feeds hand-made spectra and peak lists to the chain search, so that the expected numbers can be
// worked out on paper. The direct tests build a list with Listed, hand it to FindHarmonicChain
// together with a spectrum and a frequency to start from, and read back the chain and its result.
// The hop tests go through HandStage instead, whose state carries over from one Hop to the next.
// Where bins matter, the sample rate is derived from the note, so that its harmonics fall on whole
// bins.
constexpr double kRate = 44100.0;

// The sentinel goes in first, so even an empty argument gives a list of one entry.
SelectedPeakList Listed(std::initializer_list<StagePeak> peaks)
{
    SelectedPeakList list;
    list.push_back(kSentinelPeak);
    for (const auto& p : peaks)
        list.push_back(p);
    return list;
}

// A stage over hand-made spectra for one note range.
struct HandStage
{
    HandStage(int low, int high, double rate) : lowest(low), highest(high)
    {
        stage.SetSampleRate(false, int(rate), 256);
    }
    void Hop(const HandSpectrum& s)
    {
        // All three spectra point at the same bins, so a hop sees no difference between them.
        const DFTSpectra spectra { s.bins.data(), s.bins.data(), s.bins.data() };
        stage.TrackHop(spectra, stage.State(), stage.Output());
    }
    // The members above stage must stay above it: its initialiser takes references and addresses
    // of them, and members are built in the order of declaration.
    LevelFrontEnd front;
    int lowest, highest;
    FinalTracker2Module stage { front.api, &front.dft, &lowest, &highest };
};
}

TEST(HarmonicChain, SpacingBandsDecideWhetherAChainOpensFromTheSentinel)
{
    LevelFrontEnd front;
    struct Case
    {
        float frequency;
        bool chain;
    };
    // Measured against 200 Hz, 205 is 2.5 % high and still opens a chain, while 210 is 5 % high
    // and does not. 400 is twice 200 and opens one; 900 is 4.5 times 200, halfway between two
    // multiples.
    for (const Case& c : { Case { 210.0f, false }, Case { 205.0f, true }, Case { 200.0f * 1.025f, true },
                           Case { 400.0f, true }, Case { 900.0f, false } })
    {
        SCOPED_TRACE(c.frequency);
        HandSpectrum h;
        h.bins[19] = h.bins[20] = 0.01f;
        HarmonicChain chain;
        const ChainResult r = FindHarmonicChain(front.dft, Listed({ { c.frequency, 0.01f } }), h.Stage(), chain,
                                                200.0f, kRate);
        EXPECT_EQ(chain.size(), c.chain ? 1 : 0);
        EXPECT_EQ(r.score > 0.0f, c.chain);
        if (!c.chain)
        {
            EXPECT_EQ(r.fundamental, 0.0f);
            EXPECT_EQ(r.strength, 0.0f);
        }
    }
}

TEST(HarmonicChain, ASentinelOnlyListHasNoChainScoreOrFundamental)
{
    LevelFrontEnd front;
    HarmonicChain chain;
    const ChainResult r = FindHarmonicChain(front.dft, Listed({}), HandSpectrum().Stage(), chain, 110.0f, kRate);
    EXPECT_TRUE(chain.empty());
    EXPECT_EQ(r.score, 0.0f);
    EXPECT_EQ(r.fundamental, 0.0f);
    EXPECT_EQ(r.strength, 0.0f);
}

TEST(HarmonicChain, RefinedFundamentalAndStrengthAndTheOctaveTest)
{
    LevelFrontEnd front;
    const double rate = 220.0 * 4096.0 / 10.0; // harmonics of 220 Hz on every tenth bin
    SelectedPeakList list = Listed({});
    for (int k = 1; k <= 4; ++k)
        list.push_back({ 220.0f * float(k), 0.01f });

    HandSpectrum full;
    full.Harmonics(10, 6, 0.01f);
    HarmonicChain chain;
    // The search starts 2 Hz flat, at 218, and must settle on the 220 Hz of the peaks. The chain
    // has four members because the list has four, although the spectrum holds six harmonics.
    const ChainResult r = FindHarmonicChain(front.dft, list, full.Stage(), chain, 218.0f, rate);
    EXPECT_EQ(chain.size(), 4);
    EXPECT_NEAR(r.fundamental, 220.0f, 0.01f);
    EXPECT_NEAR(r.score, 4.0 * front.dft.GainToLevel(0.01), 1e-4);
    EXPECT_NEAR(r.strength, std::sqrt(220.0) * r.score, 1e-3);

    // Only even harmonics in the spectrum: the sum at twice the fundamental wins, strength 0.
    HandSpectrum even;
    for (int k = 2; k <= 14; k += 2)
        even.Peak(10 * k, 0.01f);
    // The fundamental's bin gets a hundredth of the even peaks' size. The peak list is unchanged,
    // so a chain still scores and only the strength falls to 0.
    even.bins[10] = 0.0001f;
    const ChainResult octave = FindHarmonicChain(front.dft, list, even.Stage(), chain, 218.0f, rate);
    EXPECT_GT(octave.score, 0.0f);
    EXPECT_EQ(octave.strength, 0.0f);
}

TEST(HarmonicChain, NotesNearestBelow28AreNotStored)
{
    for (const int note : { 27, 29 })
    {
        SCOPED_TRACE(note);
        const double rate = PitchToHz(note) * 4096.0 / 4.0; // fundamental on bin 4
        HandStage hand(note, note, rate);
        HandSpectrum h;
        h.Harmonics(4, 8, 0.01f);
        hand.Hop(h);
        const auto& st = hand.stage.State();
        EXPECT_EQ(st.strength[note] > 0.0f, note >= 28);
        EXPECT_EQ(st.fundamentalHz[note] > 0.0f, note >= 28);
        EXPECT_EQ(st.hasStrongest, note >= 28);
    }
}

TEST(HarmonicChain, SmoothedChainLengthOfSixPeaksEveryHopTendsToTwelve)
{
    const double rate = 220.0 * 4096.0 / 10.0;
    HandStage hand(40, 104, rate);
    HandSpectrum h;
    h.Harmonics(10, 6, 0.01f);
    // Each value is half the one before plus the six peaks of the hop: 0 / 2 + 6 = 6, 6 / 2 + 6 =
    // 9, 9 / 2 + 6 = 10.5. The limit is 12, where halving takes away exactly what a hop adds.
    const float expected[] = { 6.0f, 9.0f, 10.5f, 11.25f };
    for (float e : expected)
    {
        hand.Hop(h);
        EXPECT_FLOAT_EQ(hand.stage.State().smoothedChainLength[57], e);
    }
    for (int i = 0; i < 20; ++i)
        hand.Hop(h);
    EXPECT_NEAR(hand.stage.State().smoothedChainLength[57], 12.0f, 1e-4);
    EXPECT_EQ(hand.stage.State().chain[57].size(), 6);
    EXPECT_EQ(hand.stage.State().strongestNote, 57);
}
