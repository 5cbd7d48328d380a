// The duophonic stage's chain step: which spacings open a chain, which chains look like a note,
// which spectrum a grid point searches, the per-note table, the meter, the strongest notes and
// their rivals.
#include "DuoStageSupport.h"

#include "modules/framework/NoteConversions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 44100.0;

SelectedPeakList Listed(std::initializer_list<StagePeak> peaks)
{
    SelectedPeakList list;
    list.push_back(kSentinelPeak);
    for (const auto& p : peaks)
        list.push_back(p);
    return list;
}

// A chain of the given harmonics of est, highest member first (as the search leaves it).
HarmonicChain ChainOf(std::initializer_list<int> harmonics, float est)
{
    HarmonicChain chain;
    for (auto k = std::rbegin(harmonics); k != std::rend(harmonics); ++k)
        chain.push_back(StagePeak { float(*k) * est, 0.01f });
    return chain;
}

int NoteOf(float hz) { return int(std::floor(HzToPitch(hz) + 0.5f)); }
}

TEST(FinalTracker3Chains, OnlyASpacingInsideABandOpensAChainAndItRunsHighestFirst)
{
    LevelFrontEnd front;
    HandSpectrum h;
    HarmonicChain chain;
    const ChainResult none = FinalTracker3Module::FindHarmonicChain(front.dft, Listed({}), h.Stage(), chain, 200.0f, kRate);
    EXPECT_EQ(none.score, 0.0f);
    EXPECT_EQ(none.fundamental, 0.0f);
    EXPECT_EQ(none.strength, 0.0f);
    EXPECT_EQ(chain.size(), 0);
    for (const auto& [hz, opens] : { std::pair { 210.0f, false }, std::pair { 205.0f, true } })
    {
        SCOPED_TRACE(hz);
        const ChainResult r = FinalTracker3Module::FindHarmonicChain(front.dft, Listed({ { hz, 0.01f } }), h.Stage(),
                                                                     chain, 200.0f, kRate);
        EXPECT_EQ(chain.size(), opens ? 1 : 0);
        EXPECT_EQ(r.score > 0.0f, opens);
    }
    // Peaks of 220 Hz and its octaves: the chain runs down from the highest member, and no
    // octave test takes the strength away.
    const ChainResult r = FinalTracker3Module::FindHarmonicChain(
        front.dft, Listed({ { 220.0f, 0.01f }, { 440.0f, 0.05f }, { 660.0f, 0.02f } }), h.Stage(), chain, 220.0f, kRate);
    ASSERT_EQ(chain.size(), 3);
    EXPECT_EQ(chain[0].frequency, 660.0f);
    EXPECT_EQ(chain[2].frequency, 220.0f);
    EXPECT_NEAR(r.fundamental, 220.0f, 0.01f);
    EXPECT_NEAR(r.strength, std::sqrt(r.fundamental) * r.score, 1e-3f);
    EXPECT_GT(r.strength, 0.0f);
}

TEST(FinalTracker3Chains, AChainIsANoteWhenItsLowestMembersHoldTheFundamentalOrTwoOddHarmonics)
{
    struct Case
    {
        std::initializer_list<int> harmonics;
        bool accepted;
    };
    const Case cases[] = {
        { { 2, 4, 6 }, false }, { { 3, 5 }, true }, { { 3, 4, 5, 6 }, true }, { { 1, 2, 4 }, true },
        { { 1 }, true },        { { 9, 10, 11 }, false }, { { 3, 8, 5, 7 }, false }, { {}, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.harmonics)));
        EXPECT_EQ(FinalTracker3Module::AcceptChain(ChainOf(c.harmonics, 100.0f), 100.0f), c.accepted);
    }
    EXPECT_FALSE(FinalTracker3Module::AcceptChain(ChainOf({ 1, 2 }, 100.0f), 0.0f));
}

TEST(FinalTracker3Chains, LowGridPointsSearchTheLongSpectrumAndHigherOnesTheShortOne)
{
    // 8 harmonics of a note on a spacing of 20 bins, alone in one of the three spectra.
    const auto only = [](int note, int which) {
        const double rate = RateForBin(PitchToHz(note), 20);
        DuoStage duo(28, 76, rate);
        HandSpectrum tone, silent;
        tone.Harmonics(20, 8, 0.01f);
        duo.Hop(which == 0 ? tone : silent, which == 1 ? tone : silent, which == 2 ? tone : silent);
        return duo.Entry(note).fundamentalHz > 0.0f;
    };
    EXPECT_TRUE(only(40, 0));
    EXPECT_FALSE(only(45, 0));
    EXPECT_TRUE(only(45, 2));
    EXPECT_FALSE(only(36, 2));
    EXPECT_TRUE(only(36, 1));
    EXPECT_TRUE(only(60, 1));
}

TEST(FinalTracker3Chains, OnEqualScoresTheMediumSpectrumKeepsItsResult)
{
    // The same chain heights on 220 Hz in S1 and 1 % lower in S2: where both chain, they score
    // alike, and S1's fundamental must stay.
    const double rate = RateForBin(220.0, 100);
    HandSpectrum s1, s2;
    s1.Harmonics(100, 8, 0.01f);
    s2.Harmonics(99, 8, 0.01f);
    DuoStage duo(50, 64, rate);
    duo.Hop(HandSpectrum(), s1, s2);
    EXPECT_NEAR(duo.Entry(57).fundamentalHz, 220.0f, 0.5f);
}

TEST(FinalTracker3Chains, NotesNearestBelow28AreNotStored)
{
    for (const auto& [hz, stored] : { std::pair { 39.0, false }, std::pair { 41.2, true } })
    {
        SCOPED_TRACE(hz);
        DuoStage duo(28, 40, RateForBin(hz, 10));
        HandSpectrum tone;
        tone.Harmonics(10, 8, 0.01f);
        duo.Hop(tone);
        EXPECT_EQ(duo.Entry(27).fundamentalHz, 0.0f);
        EXPECT_EQ(duo.Entry(28).fundamentalHz > 0.0f, stored);
        for (const NoteEntry& e : duo.State().entries)
        {
            if (e.fundamentalHz > 0.0f)
            {
                EXPECT_GE(NoteOf(e.fundamentalHz), 28);
            }
        }
    }
}

TEST(FinalTracker3Chains, ChainLengthsSmoothAndTheMeterIsHalfTheLargestScore)
{
    const double rate = RateForBin(220.0, 10);
    HandSpectrum tone;
    tone.Harmonics(10, 6, 0.01f);
    DuoStage duo(40, 76, rate);
    const float expected[] = { 6.0f, 9.0f, 10.5f, 11.25f };
    for (float length : expected)
    {
        duo.Hop(tone);
        EXPECT_FLOAT_EQ(duo.Entry(57).smoothedChainLength, length);
    }
    float largest = 0.0f;
    for (int n = 1; n < 128; ++n)
        largest = std::max(largest, duo.Entry(n).chainScore);
    EXPECT_GT(largest, 0.0f);
    EXPECT_FLOAT_EQ(duo.stage.GetGateMeter(), 0.5f * largest);
    EXPECT_EQ(duo.State().strongest.best1.fundamentalHz, duo.Entry(57).fundamentalHz);
    EXPECT_EQ(duo.State().strongest.best1.strength, duo.Entry(57).strength);
}

TEST(FinalTracker3Chains, OnlyChainsWithPeaksOfTheirOwnBecomeRivals)
{
    const double rate = RateForBin(220.0, 40);
    HandSpectrum one;
    one.Harmonics(40, 7, 0.01f);
    DuoStage solo(40, 90, rate);
    solo.Hop(one);
    const StrongestNotes& s = solo.State().strongest;
    EXPECT_EQ(NoteOf(s.best1.fundamentalHz), 57);
    EXPECT_EQ(s.rivalsOfBest1[0].energy, 0.0f);
    EXPECT_EQ(s.rivalsOfBest1[1].energy, 0.0f);

    // A second note on a spacing of 57 bins (313.5 Hz, near D#4): its chain keeps peaks of its own.
    HandSpectrum two = one;
    two.Harmonics(57, 5, 0.008f);
    DuoStage duo(40, 90, rate);
    duo.Hop(two);
    const StrongestNotes& d = duo.State().strongest;
    const int notes[] = { NoteOf(d.best1.fundamentalHz), NoteOf(d.best2.fundamentalHz) };
    EXPECT_TRUE((notes[0] == 57 && notes[1] == 63) || (notes[0] == 63 && notes[1] == 57));
    const int other = notes[0] == 57 ? 63 : 57;
    EXPECT_EQ(NoteOf(d.rivalsOfBest1[0].fundamentalHz), other);
    EXPECT_GT(d.rivalsOfBest1[0].energy, d.rivalsOfBest1[1].energy);
    EXPECT_GT(d.rivalsOfBest2[0].energy, 0.0f);
}
