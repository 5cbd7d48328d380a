/*
 * These tests cover the polyphonic recognizer on several levels: whole hops over rendered plucks,
 * its contrast gate driven by hand, and the free functions for holds, the onset gate and
 * single-note continuation. Note sets travel through all of them as 64-bit masks built with
 * NoteBit. The contrast gate depends on state left by earlier calls, so its test first fills the
 * mask history and the hypothesis block and then checks the returned set together with what the
 * call changed in that block.
 */
#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"
#include "tracker/frontend/GuitarRecognitionProcessor7.h"
#include "tracker/frontend/RecognizerHopSteps.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// ORs one bit per note, so order and duplicates do not matter and an empty list gives 0, the empty
// set.
uint64_t SetOf(std::initializer_list<int> notes)
{
    uint64_t set = 0;
    for (int n : notes)
        set |= NoteBit(n);
    return set;
}

// Every final note set of a strummed E minor chord through a recognizer of the tuning.
uint64_t NotesSeen(const GuitarTuning& tuning)
{
    // The recognizer is built anew for each tuning, so the union returned at the end holds nothing
    // from another run.
    GuitarRecognitionProcessor7 recognizer(tuning, 44100);
    recognizer.SetSensitivity(0.07f);
    std::vector<Pluck> chord;
    for (int n : {40, 47, 52, 55, 59, 64})
        chord.push_back({0.05, n, 0.5});
    const std::vector<float> audio = RenderPlucks(chord, 44100, 0.6);
    uint64_t seen = 0;
    VoderirFrame frame;
    std::vector<float> block(256);
    // Only full blocks of 256 are fed; a shorter tail is dropped, since the inner loop always
    // reads 256 samples.
    for (size_t start = 0; start + 256 <= audio.size(); start += 256)
    {
        for (int i = 0; i < 256; ++i)
            block[i] = audio[start + i] * 0.1f;
        // A new report for each hop keeps the mask of an earlier hop from being counted again.
        HopReport report;
        if (recognizer.ProcessHop(block.data(), 256, 0, frame, report))
            seen |= report.noteMask;
        // Checked after every call, whatever ProcessHop returned: the mask and the live voices
        // must describe the same number of notes.
        EXPECT_EQ(NoteCount(report.noteMask), frame.voices.LiveCount());
    }
    return seen;
}
} // namespace

// The standard tuning is the control: it shows that this chord does yield notes, so the 0 for the
// empty tuning comes from its lack of strings and not from audio that is too weak.
TEST(PolyphonicRecognizer, ATuningWithoutStringsEmptiesEveryNoteSet)
{
    EXPECT_NE(NotesSeen(GuitarTuning::Standard()), 0u);
    EXPECT_EQ(NotesSeen(GuitarTuning{}), 0u);
}

TEST(PolyphonicRecognizer, ContrastGateKeepsNotesOfAnyOfTheLastSixFinalSets)
{
    GuitarRecognitionProcessor7 recognizer(GuitarTuning::Standard(), 44100);
    // Seven masks are pushed in all. The six newest are {64}, four empty ones and {60}, so their
    // union is {60, 64} and 67 has just dropped out.
    recognizer.PushMask(SetOf({67}));  // seven hops back: too old
    recognizer.PushMask(SetOf({64}));  // five hops back
    for (int k = 0; k < 4; ++k)
        recognizer.PushMask(0);
    recognizer.PushMask(SetOf({60}));  // the newest
    HypothesisBlock& block = recognizer.Filter().Block();
    block.count = 2;
    block.hypotheses[0].noteMask = SetOf({60, 64, 67});
    block.hypotheses[1].noteMask = SetOf({55, 64});
    // Ages and harmonic rows of the first: 60, 64 and 67 in ascending order.
    Hypothesis& first = block.hypotheses[0];
    // Ages are indexed by pitch minus 28, so 60 is at 32, while harmonic rows are indexed by the
    // rank of the note within the mask. Removing a note therefore clears an age in place but
    // shifts rows.
    first.age[60 - 28] = 9;
    first.age[64 - 28] = 8;
    first.age[67 - 28] = 7;
    for (int row = 0; row < 3; ++row)
        first.harmonics[row][0] = float(row + 1);

    const uint64_t raw = SetOf({60, 64, 67});
    // A contrast of 0.6 still passes, and so does NaN. In both cases the history is not applied
    // and the hypotheses stay as they were.
    EXPECT_EQ(recognizer.ContrastGate(raw, 0.6f), raw);
    EXPECT_EQ(recognizer.ContrastGate(raw, NAN), raw);
    EXPECT_EQ(block.hypotheses[0].noteMask, raw);
    // Poor contrast: notes of the union of the six newest final sets stay.
    EXPECT_EQ(recognizer.ContrastGate(raw, 0.55f), SetOf({60, 64}));
    EXPECT_EQ(block.hypotheses[0].noteMask, SetOf({60, 64}));
    // The gate narrows the other hypothesis of the block as well: 55 is in none of the six sets
    // and goes, 64 stays.
    EXPECT_EQ(block.hypotheses[1].noteMask, SetOf({64}));
    // The removed note's age is gone (were it kept, the note would come back as sounding on), and
    // each remaining note keeps its own harmonic levels.
    EXPECT_EQ(first.age[60 - 28], 9);
    EXPECT_EQ(first.age[64 - 28], 8);
    EXPECT_EQ(first.age[67 - 28], 0);
    EXPECT_EQ(first.harmonics[0][0], 1.0f);
    EXPECT_EQ(first.harmonics[1][0], 2.0f);
    EXPECT_EQ(first.harmonics[2][0], 0.0f);
    // A note removed from the middle: the rows above it move up.
    Hypothesis narrowed = first;
    narrowed.noteMask = SetOf({60, 64, 67});
    for (int row = 0; row < 3; ++row)
        narrowed.harmonics[row][0] = float(row + 1);
    // Dropping 64 takes out row 1, so the row of 67 moves from index 2 to 1 and the values 1, 2, 3
    // become 1, 3.
    narrowed.Narrow(SetOf({60, 67}));
    EXPECT_EQ(narrowed.harmonics[0][0], 1.0f);
    EXPECT_EQ(narrowed.harmonics[1][0], 3.0f);
    EXPECT_EQ(narrowed.age[64 - 28], 0);
}

// A note is kept out while its counter is above zero, and each countdown stands for one hop. The
// counter of 60 goes 1, 0 and that of 64 goes 2, 1, 0, so 60 returns after one countdown and 64
// after two; 67 has no hold and is never removed.
TEST(PolyphonicRecognizer, HoldCountersOfOneAndTwoKeepANoteOutForOneAndTwoHops)
{
    int32_t counters[kSaliencePitches] = {};
    counters[60] = 1;
    counters[64] = 2;
    const uint64_t set = SetOf({60, 64, 67});
    EXPECT_EQ(WithoutHeld(set, counters), SetOf({67}));
    CountDownHolds(counters);
    EXPECT_EQ(WithoutHeld(set, counters), SetOf({60, 67}));
    CountDownHolds(counters);
    EXPECT_EQ(WithoutHeld(set, counters), set);
    // A negative counter is set to 0 and does not run further down.
    counters[70] = -3;
    CountDownHolds(counters);
    EXPECT_EQ(counters[70], 0);
}

// The cases fit contrast squared times the square root of the change, compared with 0.0272 after a
// quiet past and 0.0204 otherwise. The changes are written as squares so that the root can be read
// off directly. A NaN contrast must leave the gate closed.
TEST(PolyphonicRecognizer, OnsetGateThresholdsAfterSilenceAndWhilePlaying)
{
    struct Case
    {
        float contrast, change;
        bool quietPast, opens;
    };
    const Case cases[] = {
        {1.0f, 0.0270f * 0.0270f, true, false},  // 0.0270 is not above 0.0272
        {1.0f, 0.0275f * 0.0275f, true, true},
        {1.0f, 0.0270f * 0.0270f, false, true},  // above 0.0204
        {1.0f, 0.0200f * 0.0200f, false, false},
        {0.5f, 0.0900f * 0.0900f, false, true},  // 0.25 x 0.09 = 0.0225
        {0.5f, 0.0800f * 0.0800f, false, false}, // 0.02
        {NAN, 1.0f, false, false},
        {1.0f, 0.0f, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnsetGateOpens(c.contrast, c.change, c.quietPast), c.opens) << c.contrast << " " << c.change;
}

// Both sets must hold exactly one note, and the two may differ by a semitone at most. Two equal
// chords or two empty sets do not count.
TEST(PolyphonicRecognizer, SingleNoteContinuations)
{
    EXPECT_TRUE(IsSingleNoteContinuation(SetOf({60}), SetOf({60})));
    EXPECT_TRUE(IsSingleNoteContinuation(SetOf({60}), SetOf({59})));
    EXPECT_TRUE(IsSingleNoteContinuation(SetOf({60}), SetOf({61})));
    EXPECT_FALSE(IsSingleNoteContinuation(SetOf({60}), SetOf({62})));
    EXPECT_FALSE(IsSingleNoteContinuation(SetOf({60}), 0));
    EXPECT_FALSE(IsSingleNoteContinuation(SetOf({60, 64}), SetOf({60, 64})));
    EXPECT_FALSE(IsSingleNoteContinuation(0, 0));
}

TEST(PolyphonicRecognizer, ReportsTheHopAndItsChange)
{
    GuitarTrackerHarness h(48000, true);
    const std::vector<float> audio = RenderPlucks({{0.05, 57, 0.4}}, 48000, 0.5);
    bool sawChange = false;
    for (size_t start = 0; start + 256 <= audio.size(); start += 256)
    {
        ASSERT_TRUE(h.ProcessBlock(audio.data() + start));
        EXPECT_NEAR(h.report.hopMs, 256.0 / 48.0, 1e-3);
        EXPECT_GE(h.report.changePeak, 0.0f);
        EXPECT_LE(h.report.changePeak, 1.0f);
        EXPECT_GE(h.primary->GetLevel(), 0.0f);
        // Latched over the whole run, because a single hop need not report a change.
        sawChange = sawChange || h.report.changed;
        if (h.report.noteMask != 0)
        {
            // Whenever a note is reported at all, the plucked note 57 must have a positive value,
            // even if the mask holds other notes too.
            EXPECT_GT(h.report.perNote[57], 0.0f);
        }
    }
    EXPECT_TRUE(sawChange);
}
