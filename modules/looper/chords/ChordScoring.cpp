/*
 * Picks a chord by rotating the pitch classes so that each sounding one in turn becomes interval
 * 0. ScoreRoot then sends the intervals to one of two rule sets, depending on whether the perfect
 * fifth (7) sounds. A score of 0 means the root is not accepted, and ChooseChord falls back on the
 * lowest note when that holds for every root.
 */
#include "modules/looper/chords/ChordScoring.h"

namespace chord_scoring
{
namespace
{
bool Has(PitchClasses intervals, int i) noexcept { return (intervals >> i) & 1u; }

// The first matching test wins, so the order of the tests is the ranking. A major third hides a
// minor one, and a major seventh hides the second: intervals 0, 2, 4, 7, 11 give maj7.
Score WithFifth(PitchClasses iv, bool extended) noexcept
{
    const bool second = Has(iv, 2), fourth = Has(iv, 5), sixth = Has(iv, 9), minorSeventh = Has(iv, 10),
               majorSeventh = Has(iv, 11);
    if (Has(iv, 4))
    {
        if (!extended)
            return { 2, kMajor };
        if (majorSeventh)
            return { 4, kMajorSeventh };
        if (minorSeventh)
            return second ? Score { 5, kNinth } : Score { 4, kSeventh };
        if (sixth)
            return second ? Score { 4, kSixNine } : Score { 3, kSixth };
        if (second)
            return { 4, kAddNine };
        return { 2, kMajor };
    }
    if (Has(iv, 3))
    {
        if (!extended)
            return { 3, kMinor };
        // The sixth comes before the seventh here, so intervals 0, 3, 7, 9, 10 give the minor
        // sixth.
        if (sixth)
            return { 4, kMinorSixth };
        if (second)
            return { 4, kMinorNinth };
        if (minorSeventh)
            return { 4, kMinorSeventh };
        return { 3, kMinor };
    }
    if (!extended)
        return { 2, kMajor };
    if (second)
        return { 3, kSus2 };
    if (fourth)
        return { 3, kSus4 };
    // A bare fifth still scores: C and G name C, because from G the intervals are only 0 and 5,
    // which score nothing.
    return { 2, kMajor };
}

// Without the fifth a sounding seventh still names the chord, unless the diminished, the
// half-diminished or the augmented reading replaces it.
Score WithoutFifth(PitchClasses iv, bool extended) noexcept
{
    if (!extended)
        return {};
    Score s;
    if (Has(iv, 4) && Has(iv, 11))
        s = { 3, kMajorSeventh };
    else if (Has(iv, 4) && Has(iv, 10))
        s = { 3, kSeventh };
    else if (Has(iv, 3) && Has(iv, 10))
        s = { 3, kMinorSeventh };
    // Each test from here on overwrites the earlier result. Intervals 0, 3, 6, 10 pass through
    // minor seventh and diminished, both 3, and end as half-diminished with 4.
    if (int(Has(iv, 3)) + int(Has(iv, 6)) + int(Has(iv, 9)) >= 2)
        s = { 3, kDiminished };
    if (Has(iv, 3) && Has(iv, 6) && Has(iv, 10))
        s = { 4, kHalfDiminished };
    if (Has(iv, 4) && Has(iv, 8))
        s = { 4, kAugmented };
    return s;
}
} // namespace

// Example: C, E, G are bits 0, 4, 7 (0x91); above root 4 they become intervals 8, 0, 3 (0x109).
PitchClasses IntervalsAbove(PitchClasses classes, int root) noexcept
{
    PitchClasses intervals = 0;
    for (int i = 0; i < 12; ++i)
        if (Has(classes, (root + i) % 12))
            intervals = PitchClasses(intervals | (1u << i));
    return intervals;
}

Score ScoreRoot(PitchClasses intervals, bool extended) noexcept
{
    return Has(intervals, 7) ? WithFifth(intervals, extended) : WithoutFifth(intervals, extended);
}

Choice ChooseChord(PitchClasses classes, int lowestClass, bool extended) noexcept
{
    Choice choice;
    int best = 0;
    for (int root = 0; root < 12; ++root)
    {
        if (!Has(classes, root))
            continue;
        const Score s = ScoreRoot(IntervalsAbove(classes, root), extended);
        // The strict comparison keeps the lower pitch class on a tie, whatever the bass: C, E, G#
        // scores 4 from all three roots and is named C. Unequal scores settle shared sets: A, C,
        // E, G gives 4 as Am7 and 3 as C6.
        if (s.score > best)
        {
            best = s.score;
            choice = { true, uint8_t(root), s.quality, true };
        }
    }
    if (best > 0 || (classes & 0xfffu) == 0)
        return choice;
    // One or two notes often end here. C and Eb score nothing from either root, so with C lowest
    // the minor third makes it C minor.
    const PitchClasses iv = IntervalsAbove(classes, lowestClass);
    choice = { true, uint8_t(((lowestClass % 12) + 12) % 12), Has(iv, 4) ? kMajor : Has(iv, 3) ? kMinor : kMajor,
               false };
    return choice;
}
} // namespace chord_scoring
