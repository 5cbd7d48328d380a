// Note combinations keyed by their pitch sums, the salience of a note set, and the acceptance of
// a hop's strongest note against the previous hop's candidates.
#include "StageSpectraSupport.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/modules/NoteSetSalience.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CandidateNoteSets, SetsWithEqualSumsAreOneEntryAndEntriesRunInSumOrder)
{
    CandidateNoteSets sets;
    *sets.FindOrCreate({ 50.0f, 52.0f }) = 3.0f;
    float* same = sets.FindOrCreate({ 51.0f, 51.0f });
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(*same, 3.0f);
    EXPECT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].set[0], 50.0f); // the stored set stays
    *sets.FindOrCreate({ 40.0f }) = 1.0f;
    *sets.FindOrCreate({ 60.0f, 61.0f }) = 2.0f;
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(sets[0].set.Sum(), 40.0f);
    EXPECT_EQ(sets[1].set.Sum(), 102.0f);
    EXPECT_EQ(sets[2].set.Sum(), 121.0f);
    EXPECT_EQ(*sets.Find({ 102.0f }), 3.0f);

    CandidateNoteSets full;
    for (int i = 0; i < CandidateNoteSets::kCapacity; ++i)
        ASSERT_NE(full.FindOrCreate({ float(i) }), nullptr);
    EXPECT_EQ(full.FindOrCreate({ 1000.0f }), nullptr);
    EXPECT_NE(full.FindOrCreate({ 3.0f }), nullptr); // an existing entry is still found
}

TEST(NoteSetSalience, HarmonicsUpToThreeKilohertzAtMostElevenAndSharedRegionsCountOnce)
{
    // Each case's rate puts harmonic k of the first note on bin 20 k, each a region of magnitude 1,
    // so the salience counts the regions its harmonics reach.
    struct Case
    {
        PitchSet notes;
        double salience;
    };
    const auto rateFor = [](int note) { return PitchToHz(note) * 4096.0 / 20.0; };
    HandSpectrum h;
    h.Harmonics(20, 16, 1.0f);
    const StageSpectrum s = h.Stage();
    RegionMap map;
    map.Build(s);
    const std::pair<Case, double> cases[] = {
        { { PitchSet { 69.0f }, 7.0 }, rateFor(69) },          // nearest(3000 / 440) = 7
        { { PitchSet { 43.0f }, 11.0 }, rateFor(43) },         // nearest(30.6) = 31, at most 11
        { { PitchSet { 69.0f, 69.0f }, 7.0 }, rateFor(69) },
        { { PitchSet { 57.0f, 69.0f }, 7.0 }, rateFor(69) },   // 220 Hz adds no region of its own
        { { PitchSet { 68.6f }, 7.0 }, rateFor(69) },          // notes are rounded first
        { { PitchSet { 40, 45, 50, 55, 59, 64, 69 }, 0.0 }, rateFor(69) },
    };
    for (const auto& [c, rate] : cases)
    {
        SCOPED_TRACE(c.notes.Sum());
        EXPECT_NEAR(NoteSetSalience(c.notes, s, map, rate), c.salience, 1e-6);
    }
}

TEST(CandidateAcceptance, ACandidateNeedsThePreviousHopsCandidateARatioOfAFifthAndLongChains)
{
    struct Case
    {
        const char* name;
        bool previousCandidate;
        double salience;
        float chainLength;
        bool accepted;
    };
    const Case cases[] = {
        { "first hop", false, 10.0, 8.0f, false },
        { "second hop", true, 10.0, 8.0f, true },
        { "ratio 0.25", true, 2.5, 8.0f, true },
        { "ratio 0.15", true, 1.5, 8.0f, false },
        { "chain length 4.9", true, 10.0, 4.9f, false },
        { "chain length 5", true, 10.0, 5.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CandidateNoteSets stored, hop;
        PitchSet accepted;
        CandidateDecision d;
        d.hasStrongest = true;
        d.strongestNote = 52;
        d.salience = c.salience;
        d.regionMaximumSum = 10.0;
        d.smoothedChainLength = c.chainLength;
        if (c.previousCandidate)
        {
            AcceptCandidate(d, stored, hop, accepted);
            EXPECT_TRUE(accepted.empty());
        }
        AcceptCandidate(d, stored, hop, accepted);
        EXPECT_EQ(accepted.size(), c.accepted ? 1 : 0);
        if (c.accepted)
            EXPECT_EQ(accepted[0], 52.0f);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].score, 0.0f);
    }
}

TEST(CandidateAcceptance, AHopWithoutAStrongestNoteEmptiesTheStoredSetAndAcceptsNothing)
{
    CandidateNoteSets stored, hop;
    PitchSet accepted;
    CandidateDecision note;
    note.hasStrongest = true;
    note.strongestNote = 60;
    note.salience = 5.0;
    note.regionMaximumSum = 5.0;
    note.smoothedChainLength = 10.0f;
    AcceptCandidate(note, stored, hop, accepted);
    CandidateDecision none;
    none.smoothedChainLength = 10.0f;
    AcceptCandidate(none, stored, hop, accepted);
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(accepted.empty());
    AcceptCandidate(note, stored, hop, accepted);
    EXPECT_TRUE(accepted.empty()); // the hop before had no candidate
    AcceptCandidate(note, stored, hop, accepted);
    EXPECT_EQ(accepted.size(), 1);
}
