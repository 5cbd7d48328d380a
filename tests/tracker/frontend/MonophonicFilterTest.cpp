/*
 * Tests the monophonic filter and the pitch exclusion helper LosingPitches. HopAnalysis or a
 * hand-made record supplies the salience and growth for a hop; Update turns them into a new frame
 * of hypotheses, and BestHypothesis reads the winner, or walks back from it by a lag. The filter
 * carries state from hop to hop, so each test builds a fresh one and runs its hops in order.
 */
#include "HopAnalysisSupport.h"
#include "SalienceTestSupport.h"

#include "tracker/frontend/MonophonicFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Stands in for the silence flag that Update takes. The empty check must come first, as the second
// test reads entry 0; a sum of exactly 1.5 is not quiet.
bool IsQuiet(const SalienceRecord& r)
{
    return r.sortedPitches.empty() || 1.5f > r.sortedPitches[0].sum;
}
} // namespace

TEST(LosingPitches, ExcludesFadingPitchesAndWeakSemitoneNeighbours)
{
    auto r = MakeRecord();
    float growth[kSaliencePitches];
    for (float& g : growth)
        g = 1.0f;
    growth[40] = 0.39f;
    // Comparisons with NaN are false, so a NaN growth never counts as below the 0.4 limit and the
    // pitch stays.
    growth[41] = std::nanf("");
    growth[42] = 0.4f;
    r->rawSums[50] = 1.0f;
    // With a ratio of 2, pitch 50 is dropped because 1.0 * 2 is less than 2.01; against 2.0
    // further down the same product is equal, and 60 stays.
    r->rawSums[51] = 2.01f; // 50 is below half of it
    r->rawSums[60] = 1.0f;
    r->rawSums[61] = 2.0f; // exactly half: kept
    r->rawSums[91] = 1.0f; // above 91 counts as 0
    r->rawSums[28] = 1.0f;
    const uint64_t excluded = LosingPitches(*r, growth, 0.4f, 2.0f);
    EXPECT_TRUE(excluded & NoteBit(40));
    EXPECT_FALSE(excluded & NoteBit(41)) << "NaN growth";
    EXPECT_FALSE(excluded & NoteBit(42));
    EXPECT_TRUE(excluded & NoteBit(50));
    EXPECT_FALSE(excluded & NoteBit(60));
    EXPECT_FALSE(excluded & NoteBit(91));
    EXPECT_FALSE(excluded & NoteBit(28));
    EXPECT_TRUE(excluded & NoteBit(29)) << "below half of 28";
}

TEST(MonophonicFilter, StartsFromTheSeedAndKeepsASilentChild)
{
    auto filter = std::make_unique<MonophonicFilter>();
    // Starts non-zero so that the 0 expected below shows the call wrote the empty seed set, even
    // before the first Update.
    uint64_t mask = 1;
    uint8_t ages[kSaliencePitches] = {};
    filter->BestHypothesis(0, mask, ages);
    EXPECT_EQ(mask, 0u);

    auto r = MakeRecord();
    float growth[kSaliencePitches] = {};
    filter->Update(*r, growth, true);
    const HypothesisFrame& frame = filter->Frame(0);
    ASSERT_EQ(frame.count, 1) << "silence and continuation of the empty set are one set";
    EXPECT_EQ(frame.hypotheses[0].noteMask, 0u);
    // Hops are numbered from 0, so the first Update creates hop 0 while HopCount already reads 1.
    EXPECT_EQ(frame.hypotheses[0].createdHop, 0);
    EXPECT_DOUBLE_EQ(frame.hypotheses[0].score, 1.0);
    EXPECT_EQ(filter->HopCount(), 1);
    // Compares addresses: the filter refers to the caller's record and not to a copy of it.
    EXPECT_EQ(filter->CurrentRecord(), r.get());
}

class MonophonicMelody : public ::testing::TestWithParam<int>
{
};

// A melody from E2 to E6 through the monophonic set-up: the filter follows it one note at a
// time, every note's age starts at 1 when it is picked and grows by one per hop, and the lag
// walk finds the same note younger.
TEST_P(MonophonicMelody, FollowsOneNoteAtATime)
{
    const int rate = GetParam();
    HopAnalysis hops(rate, true);
    auto filter = std::make_unique<MonophonicFilter>();
    const int melody[] = {40, 45, 50, 55, 59, 64, 69, 76, 83, 88};
    constexpr int kHopsPerNote = 24;
    for (int note : melody)
    {
        int pickedAt = -1;
        int lastAge = 0;
        for (int hop = 0; hop < kHopsPerNote; ++hop)
        {
            hops.Hop({note});
            filter->Update(*hops.record, hops.growth, IsQuiet(*hops.record));
            uint64_t mask = 0;
            uint8_t ages[kSaliencePitches] = {};
            filter->BestHypothesis(0, mask, ages);
            EXPECT_LE(NoteCount(mask), 1) << note << " hop " << hop;
            // Until the new note is picked, the previous note or the empty set may still win; once
            // it has been picked, losing it for even one hop fails.
            if (mask != NoteBit(note))
            {
                EXPECT_EQ(pickedAt, -1) << note << ": lost at hop " << hop;
                continue;
            }
            if (pickedAt < 0)
            {
                pickedAt = hop;
                EXPECT_EQ(ages[note], 1) << note;
            }
            else
            {
                EXPECT_EQ(ages[note], lastAge + 1) << note << " hop " << hop;
            }
            lastAge = ages[note];
        }
        EXPECT_GE(pickedAt, 0) << note << " never picked";
        // A pick at hop 8 at the latest leaves an age of at least 24 - 8 = 16 after the last hop,
        // so the lag of 3 below stays within this note.
        EXPECT_LE(pickedAt, 8) << note;

        uint64_t mask = 0;
        uint8_t ages[kSaliencePitches] = {};
        filter->BestHypothesis(3, mask, ages);
        EXPECT_EQ(mask, NoteBit(note));
        EXPECT_EQ(ages[note], lastAge - 3) << note;
    }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, MonophonicMelody, ::testing::Values(44100, 48000));

TEST(MonophonicFilter, QuietHopsProposeNoNewNote)
{
    HopAnalysis hops(44100, true);
    for (int hop = 0; hop < 10; ++hop)
        hops.Hop({52});
    // Both filters are new and get the same record, so the quiet flag alone decides whether 52
    // joins the empty set in the frame.
    for (bool quiet : {false, true})
    {
        auto filter = std::make_unique<MonophonicFilter>();
        filter->Update(*hops.record, hops.growth, quiet);
        const HypothesisFrame& frame = filter->Frame(0);
        EXPECT_EQ(frame.count, quiet ? 1 : 2);
        EXPECT_EQ(frame.hypotheses[0].noteMask, 0u);
        if (!quiet)
        {
            EXPECT_EQ(frame.hypotheses[1].noteMask, NoteBit(52));
            EXPECT_EQ(frame.hypotheses[1].age[52 - 28], 1);
        }
    }
}

TEST(MonophonicFilter, ARepickedNoteStartsAgain)
{
    HopAnalysis hops(44100, true);
    auto filter = std::make_unique<MonophonicFilter>();
    uint64_t mask = 0;
    uint8_t ages[kSaliencePitches] = {};
    // Leaves the newest hop's mask and ages in the outer variables, which the checks after each
    // run read.
    auto run = [&](const std::vector<int>& notes, int count) {
        for (int hop = 0; hop < count; ++hop)
        {
            hops.Hop(notes);
            filter->Update(*hops.record, hops.growth, IsQuiet(*hops.record));
            filter->BestHypothesis(0, mask, ages);
        }
    };
    run({57}, 20);
    ASSERT_EQ(mask, NoteBit(57));
    // Picked at hop p and then held, the note ends with age 20 - p, so this needs a pick within
    // the first ten hops.
    EXPECT_GT(ages[57], 10);
    run({}, 20);
    EXPECT_EQ(mask, 0u) << "the rest is silent";
    int firstAge = 0;
    // Goes one hop at a time and stops at the first hop that has 57 back, since a longer run would
    // hide the age it restarted with.
    for (int hop = 0; hop < 10 && firstAge == 0; ++hop)
    {
        run({57}, 1);
        if (mask == NoteBit(57))
            firstAge = ages[57];
    }
    EXPECT_EQ(firstAge, 1);
}

TEST(MonophonicFilter, LagWalkStopsWhereAnOlderFrameLacksTheParent)
{
    HopAnalysis hops(44100, true);
    auto filter = std::make_unique<MonophonicFilter>();
    for (int hop = 0; hop < 30; ++hop)
    {
        hops.Hop({45});
        filter->Update(*hops.record, hops.growth, IsQuiet(*hops.record));
    }
    uint64_t mask = 0;
    uint8_t ages[kSaliencePitches] = {};
    filter->BestHypothesis(0, mask, ages);
    ASSERT_EQ(mask, NoteBit(45));
    const int newest = ages[45];

    // Three frames back nothing holds the parent's set any more.
    HypothesisFrame& older = filter->Frame(3);
    // Frame returns a reference into the filter's own history, so these edits change what the
    // later lag walks find.
    for (int i = 0; i < older.count; ++i)
        older.hypotheses[i].noteMask = NoteBit(80);
    // With a newest age of 25, lags 1 and 2 give 24 and 23. Lags 3 and 40 find no parent in the
    // altered frame and keep the answer from two frames back, 23; a negative lag reads the newest
    // frame, 25.
    const struct
    {
        int lag, expectedAge;
    } cases[] = {{1, newest - 1}, {2, newest - 2}, {3, newest - 2}, {40, newest - 2}, {-4, newest}};
    for (const auto& c : cases)
    {
        filter->BestHypothesis(c.lag, mask, ages);
        EXPECT_EQ(mask, NoteBit(45)) << c.lag;
        EXPECT_EQ(ages[45], c.expectedAge) << c.lag;
    }
}
