/*
 * Checks how ExtendHypothesis turns a parent and one hop's record into a stored child, and how
 * HoldHarmonicMax and HoldHarmonicMin merge a row of levels with the parent's. The helpers build
 * both inputs by hand, so the expected scores can be worked out: the parent's score, plus 1 where
 * its single note is explained. The frame carries state between calls: a child takes a new slot,
 * replaces a weaker one with the same note set, or is refused with a null result.
 */
#include "SalienceTestSupport.h"

#include "tracker/frontend/HypothesisChild.h"
#include "tracker/frontend/HypothesisExtension.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A parent whose notes carry the given held levels in harmonic 1 (the rest 0).
Hypothesis ParentWithLevels(const std::vector<std::pair<int, float>>& notes, double score = 1.0, uint8_t age = 0)
{
    Hypothesis parent;
    parent.score = score;
    int row = 0;
    for (auto [pitch, level] : notes)
    {
        parent.noteMask |= NoteBit(pitch);
        parent.age[pitch - 28] = age;
    }
    // Harmonic rows are packed, one per sounding note, while ages are indexed by pitch - 28. Notes
    // 52 and 40 given in that order still put 40 in row 0 and 52 in row 1. A pitch must lie in 28
    // to 91 to get a row.
    for (int b = 0; b < 64; ++b) // rows follow ascending pitch
        for (auto [pitch, level] : notes)
            if (pitch - 28 == b)
                parent.harmonics[row++][0] = level;
    return parent;
}

// One note at bin 100 that the hop explains with level 1 (one peak region).
std::unique_ptr<SalienceRecord> OneNoteRecord(int pitch, float peakTotal)
{
    auto r = MakeRecord();
    SetRegions(*r, {1});
    // The record counts harmonics from 1, a hypothesis from 0, so this entry is the counterpart of
    // harmonics[row][0].
    r->harmonicBins[pitch][1] = 100;
    r->cappedValues[pitch][1] = 1.0f;
    r->sharpSpectrum[100] = 1.0f;
    r->magnitude[100] = 1.0f;
    r->peakTotal = peakTotal;
    return r;
}
} // namespace

TEST(HypothesisExtension, PrunesANoteFarWeakerThanTheStrongest)
{
    // The limit lies at a fifth of the strongest level: against 10, a note at 2.0 stays and one at
    // 1.9 goes. The last case has the strongest note in the middle, so pruning can't depend on row
    // order.
    const struct
    {
        std::vector<std::pair<int, float>> notes;
        uint64_t kept;
    } cases[] = {
        {{{40, 10.0f}, {47, 3.0f}, {52, 1.9f}}, NoteBit(40) | NoteBit(47)},
        {{{40, 10.0f}, {47, 2.0f}}, NoteBit(40) | NoteBit(47)},
        {{{40, 1.9f}, {47, 10.0f}, {52, 1.9f}}, NoteBit(47)}, // both weak notes go, one per call
    };
    for (const auto& c : cases)
    {
        auto r = MakeRecord(); // an empty hop: the held levels are the parent's
        const Hypothesis parent = ParentWithLevels(c.notes, 2.0);
        HypothesisFrame frame;
        const Hypothesis* stored = ExtendHypothesis(frame, 5, parent.noteMask, parent.noteMask, parent, *r, true, 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(frame.count, 1);
        EXPECT_EQ(stored->noteMask, c.kept);
        // The parent mask keeps the full set, including the notes pruned from the child.
        EXPECT_EQ(stored->parentMask, parent.noteMask);
        EXPECT_EQ(stored->createdHop, 5);
        EXPECT_EQ(stored->score, 2.0);
    }
}

TEST(HypothesisExtension, NextToNoPeakEnergyAddsNothingToTheScore)
{
    // The parent brings 0.5 and the explained note adds 1. Positive totals up to and including
    // 0.00001 add nothing, whereas a total of exactly 0 still gives the full point. The gain
    // doesn't grow with the total: 0.00002 and 3 both end at 1.5.
    const struct
    {
        float peakTotal;
        double score;
    } cases[] = {{0.0f, 1.5}, {0.000005f, 0.5}, {0.00001f, 0.5}, {0.00002f, 1.5}, {3.0f, 1.5}};
    for (const auto& c : cases)
    {
        auto r = OneNoteRecord(50, c.peakTotal);
        const Hypothesis parent = ParentWithLevels({{50, 1.0f}}, 0.5);
        HypothesisFrame frame;
        const Hypothesis* stored = ExtendHypothesis(frame, 1, parent.noteMask, parent.noteMask, parent, *r, true, 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_DOUBLE_EQ(stored->score, c.score) << c.peakTotal;
    }
}

TEST(HypothesisExtension, KeepsOneBestChildPerNoteSet)
{
    auto r = OneNoteRecord(50, 3.0f);
    const Hypothesis low = ParentWithLevels({{50, 1.0f}}, 0.5);
    const Hypothesis high = ParentWithLevels({{50, 1.0f}}, 0.75);
    HypothesisFrame frame;
    ASSERT_NE(ExtendHypothesis(frame, 1, low.noteMask, low.noteMask, low, *r, true, 0), nullptr);
    // A child must beat the stored score to replace it; a second 1.5 against 1.5 is refused.
    EXPECT_EQ(ExtendHypothesis(frame, 1, low.noteMask, low.noteMask, low, *r, true, 0), nullptr) << "equal score";
    EXPECT_EQ(frame.count, 1);
    // 0.75 + 1 = 1.75 beats 1.5, so the child overwrites slot 0 and the count stays at 1.
    const Hypothesis* better = ExtendHypothesis(frame, 1, high.noteMask, high.noteMask, high, *r, true, 0);
    ASSERT_EQ(better, &frame.hypotheses[0]);
    EXPECT_DOUBLE_EQ(better->score, 1.75);
    EXPECT_EQ(frame.count, 1);

    // The empty set is a set of its own, with the parent's score.
    const Hypothesis* silent = ExtendHypothesis(frame, 1, high.noteMask, 0, high, *r, false, 0);
    ASSERT_EQ(silent, &frame.hypotheses[1]);
    EXPECT_EQ(silent->noteMask, 0u);
    EXPECT_DOUBLE_EQ(silent->score, 0.75);
}

TEST(HypothesisExtension, AFullFrameTakesNoChild)
{
    auto r = OneNoteRecord(50, 3.0f);
    const Hypothesis parent = ParentWithLevels({{50, 1.0f}}, 0.5);
    HypothesisFrame frame;
    // None of the six stored sets is the child's {50}, so it could enter only through a free slot,
    // not by replacement.
    for (int i = 0; i < 6; ++i)
        frame.hypotheses[i].noteMask = NoteBit(60 + i);
    frame.count = 6;
    const HypothesisFrame before = frame;
    EXPECT_EQ(ExtendHypothesis(frame, 1, parent.noteMask, parent.noteMask, parent, *r, false, 0), nullptr);
    EXPECT_EQ(frame.count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frame.hypotheses[i].noteMask, before.hypotheses[i].noteMask);
}

TEST(HypothesisExtension, ASuddenlyGrowingOldNoteIsReattacked)
{
    // Only the flag differs between the cases. With it set, the old note simply ages from 9 to 10;
    // without it, the note restarts at age 3.
    const struct
    {
        bool quiet;
        uint8_t expectedAge;
    } cases[] = {{false, 3}, {true, 10}};
    for (const auto& c : cases)
    {
        // The hop holds the note at level 1 where the old note was held at 0.1: a clear top, so
        // the candidate check accepts it.
        auto r = OneNoteRecord(50, 3.0f);
        r->sortedPitches = {{3.0f, 50}, {1.0f, 45}};
        r->pitchSums[50] = 3.0f;
        const Hypothesis parent = ParentWithLevels({{50, 0.1f}}, 0.5, 9);
        HypothesisFrame frame;
        const Hypothesis* stored =
            ExtendHypothesis(frame, 1, parent.noteMask, parent.noteMask, parent, *r, c.quiet, 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(frame.count, 1);
        EXPECT_EQ(stored->age[50 - 28], c.expectedAge) << c.quiet;
        // The re-attacked note is held at the larger level again, so it explains more.
        EXPECT_FLOAT_EQ(stored->harmonics[0][0], c.quiet ? 0.1f : 1.0f);
    }
}

TEST(HoldHarmonic, HoldsAgainstTheParentsRowOfThePitch)
{
    Hypothesis parent;
    parent.noteMask = NoteBit(40) | NoteBit(52);
    for (int h = 0; h < 11; ++h)
    {
        // Row 0 belongs to pitch 40 and row 1 to pitch 52. The constant 5 would show up as row[1]
        // == 5 if the wrong row were read.
        parent.harmonics[0][h] = 5.0f;
        parent.harmonics[1][h] = float(h);
    }
    // Twelve entries face eleven parent levels: row[h] is held against harmonics[1][h - 1], and
    // row[0] has no counterpart, so it stays 4.5.
    float row[12];
    for (int h = 0; h < 12; ++h)
        row[h] = 4.5f;
    ASSERT_TRUE(HoldHarmonicMax(parent, 52, row));
    EXPECT_EQ(row[0], 4.5f);
    EXPECT_EQ(row[1], 4.5f);
    EXPECT_EQ(row[11], 10.0f);
    // Works on the result of the maximum: row[1] falls from 4.5 to the parent's 0, while row[11]
    // is already equal to the parent's 10.
    ASSERT_TRUE(HoldHarmonicMin(parent, 52, row));
    EXPECT_EQ(row[1], 0.0f);
    EXPECT_EQ(row[11], 10.0f);
    // 27 and 0 lie below the lowest pitch, 28, and 41 is in range but not held by the parent. Each
    // call must return false and leave the row as it was.
    for (int pitch : {27, 41, 0})
    {
        EXPECT_FALSE(HoldHarmonicMax(parent, pitch, row));
        EXPECT_FALSE(HoldHarmonicMin(parent, pitch, row));
    }
    EXPECT_EQ(row[1], 0.0f);
}
