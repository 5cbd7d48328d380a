#include "HopAnalysisSupport.h"
#include "SalienceTestSupport.h"

#include "tracker/frontend/NonRealTimeFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace non_real_time_filter_test
{

namespace
{
uint64_t Set(const std::vector<int>& pitches)
{
    uint64_t s = 0;
    for (int p : pitches)
        s |= NoteBit(p);
    return s;
}

// The polyphonic recognizer's loop around the filter, with the gate given by the test.
struct PolyphonicRun
{
    explicit PolyphonicRun(int rate) : hops(rate, false), tuning(GuitarTuning::Standard())
    {
        filter = std::make_unique<NonRealTimeFilter>(hops.tracking, tuning);
    }

    void Hop(const std::vector<int>& notes, float changeGate, double noiseDbfs = -1000.0)
    {
        hops.Hop(notes, noiseDbfs);
        const int count = std::min<int>(int(hops.record->candidates.size()), kMaxHopCandidates);
        filter->Update(*hops.record, hops.record->candidates.data(), count, hops.growth, 6, changeGate);
        filter->BestHypothesis(best, ages);
        CheckBlock();
    }

    // What must hold after every hop.
    void CheckBlock()
    {
        const HypothesisBlock& block = filter->Block();
        ASSERT_GE(block.count, 1);
        ASSERT_LE(block.count, kBlockHypotheses);
        for (int i = 0; i < block.count; ++i)
        {
            const uint64_t set = block.hypotheses[i].noteMask;
            EXPECT_LE(NoteCount(set), 6);
            EXPECT_TRUE(NoteCount(set) <= 1 || tuning.CanPlay(set)) << std::hex << set;
        }
    }

    bool BlockHolds(uint64_t set) const
    {
        const HypothesisBlock& block = filter->Block();
        for (int i = 0; i < block.count; ++i)
            if (block.hypotheses[i].noteMask == set)
                return true;
        return false;
    }

    HopAnalysis hops;
    GuitarTuning tuning;
    std::unique_ptr<NonRealTimeFilter> filter;
    uint64_t best = 0;
    uint8_t ages[kSaliencePitches] = {};
};
} // namespace

TEST(NonRealTimeFilter, SelectsTheBestSixInBlockOrderAndLowersThem)
{
    TemporalTracking tracking;
    auto filter = std::make_unique<NonRealTimeFilter>(tracking, GuitarTuning::Standard());
    auto r = MakeRecord();
    filter->SetRecord(*r);
    HypothesisBlock block;
    const double scores[] = {3, 5, 1, 5, 2, 4, 0.5, 6, 9};
    block.count = 9;
    for (int i = 0; i < 9; ++i)
        Hypothesis::Init(block.hypotheses[i], 0, 0, 0, scores[i], nullptr);
    // A hypothesis whose young note fails the candidate check does not survive.
    block.hypotheses[8].noteMask = NoteBit(50);
    block.hypotheses[8].age[50 - 28] = 2;

    Hypothesis* survivors[kMaxSurvivors];
    ASSERT_EQ(filter->SelectSurvivors(block, 2, survivors), 6);
    const int order[] = {7, 1, 3, 5, 0, 4};
    const double lowered[] = {5, 4, 4, 3, 2, 1};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(survivors[i], &block.hypotheses[order[i]]) << i;
        EXPECT_DOUBLE_EQ(survivors[i]->score, lowered[i]) << i;
    }
    EXPECT_DOUBLE_EQ(block.hypotheses[2].score, 1.0) << "not a survivor";

    // An old note is not checked again; with no age limit nothing is.
    block.hypotheses[8].age[50 - 28] = 3;
    EXPECT_TRUE(filter->KeepsYoungNotes(block.hypotheses[8], 2));
    block.hypotheses[8].age[50 - 28] = 1;
    EXPECT_FALSE(filter->KeepsYoungNotes(block.hypotheses[8], 2));
    EXPECT_TRUE(filter->KeepsYoungNotes(block.hypotheses[8], 0));

    // A negative lowest score lowers nothing.
    HypothesisBlock negative;
    negative.count = 2;
    Hypothesis::Init(negative.hypotheses[0], 0, 0, 0, 2.0, nullptr);
    Hypothesis::Init(negative.hypotheses[1], 0, 0, NoteBit(60), -1.0, nullptr);
    ASSERT_EQ(filter->SelectSurvivors(negative, 0, survivors), 2);
    EXPECT_DOUBLE_EQ(survivors[0]->score, 2.0);
}

TEST(NonRealTimeFilter, HoldNewNotesRaisesDoubtfulNewNotes)
{
    const struct
    {
        const char* name;
        float atHarmonics; // magnitude at the note's harmonic bins; 1.0 at every region start
        bool continuation;
        bool isNew;
        int expected;
    } cases[] = {
        {"no contrast to the neighbouring regions", 0.5f, false, true, 2},
        {"a continuation skips the contrast test", 0.5f, true, true, 1},
        {"contrast, but nothing explained and no floor", 2.0f, false, true, 1},
        {"not new", 0.5f, false, false, 0},
    };
    for (const auto& c : cases)
    {
        TemporalTracking tracking;
        auto filter = std::make_unique<NonRealTimeFilter>(tracking, GuitarTuning::Standard());
        auto r = MakeRecord();
        SetRegions(*r, {1, 50, 150, 250, 350});
        for (int start : {1, 50, 150, 250, 350})
            r->magnitude[start] = 1.0f;
        SetBins(*r, 50, {100, 200, 300});
        for (int b : {100, 200, 300})
            r->magnitude[b] = c.atHarmonics;
        filter->SetRecord(*r);
        int32_t counters[kSaliencePitches] = {};
        counters[60] = 5;
        filter->HoldNewNotes(NoteBit(50) | NoteBit(60), c.isNew ? NoteBit(60) : NoteBit(50) | NoteBit(60), counters,
                             c.continuation);
        EXPECT_EQ(counters[50], c.expected) << c.name;
        EXPECT_EQ(counters[60], 5) << "an old note is left alone";
    }
}

class PolyphonicSearch : public ::testing::TestWithParam<int>
{
};

// E major strummed from its root upwards, each string joining while the others ring.
TEST_P(PolyphonicSearch, GrowsEMajorFromItsRoot)
{
    PolyphonicRun run(GetParam());
    const std::vector<int> chord = {40, 47, 52, 56, 59, 64};
    std::vector<int> sounding;
    for (int note : chord)
    {
        sounding.push_back(note);
        for (int hop = 0; hop < 14; ++hop)
        {
            run.Hop(sounding, 1.0f);
            EXPECT_EQ(run.best & ~Set(chord), 0u) << "a note outside the chord at " << note;
        }
        EXPECT_EQ(run.best, Set(sounding)) << "each string is found before the next one joins";
    }
}

// Seven strings' worth of notes and a cluster no hand can finger: no hypothesis holds more
// than six notes or a set the tuning cannot play (checked after every hop).
TEST_P(PolyphonicSearch, NeverProposesWhatTheTuningRefuses)
{
    PolyphonicRun run(GetParam());
    int mostNotes = 0;
    for (const std::vector<int>& notes : std::vector<std::vector<int>>{{40, 44, 47, 52, 56, 59, 64}, {40, 41, 42, 43}})
        for (int hop = 0; hop < 30; ++hop)
        {
            run.Hop(notes, 1.0f);
            mostNotes = std::max(mostNotes, NoteCount(run.best));
        }
    EXPECT_GE(mostNotes, 3) << "the search did propose chords";
}

// With the change gate closed only a semitone neighbour of a single note can come in.
TEST_P(PolyphonicSearch, ClosedGateStillLetsASemitoneNeighbourIn)
{
    const struct
    {
        int next;
        bool reached;
    } cases[] = {{51, true}, {55, false}};
    for (const auto& c : cases)
    {
        PolyphonicRun run(GetParam());
        for (int hop = 0; hop < 20; ++hop)
            run.Hop({50}, 1.0f);
        ASSERT_EQ(run.best, NoteBit(50));
        bool reached = false;
        for (int hop = 0; hop < 30; ++hop)
        {
            run.Hop({c.next}, 0.0f);
            reached = reached || (run.best & NoteBit(c.next)) != 0;
        }
        EXPECT_EQ(reached, c.reached) << c.next;
    }
}

TEST_P(PolyphonicSearch, KeepsTheEmptyHypothesisThroughSilenceAndNoise)
{
    PolyphonicRun run(GetParam());
    for (int hop = 0; hop < 60; ++hop)
    {
        run.Hop({}, 1.0f, hop < 30 ? -1000.0 : -80.0);
        EXPECT_TRUE(run.BlockHolds(0)) << hop;
        EXPECT_EQ(run.best, 0u) << hop;
    }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, PolyphonicSearch, ::testing::Values(44100, 48000));
} // namespace non_real_time_filter_test
