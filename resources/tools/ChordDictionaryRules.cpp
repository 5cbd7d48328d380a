/*
 * Makes the fret rows of every chord, twelve roots by sixteen qualities, and prints them as
 * initialiser text. MakeRows walks the chords in table order and takes each one's shapes from the
 * given list or has them searched for. The search tries the fret combinations string by string,
 * keeps those IsCandidate accepts, picks the best shape at each hand position and fills up to a
 * fixed count. Ties go to the shape found first, so the order of enumeration is part of the
 * result. A negative fret means a string not played throughout.
 */
#include "resources/tools/ChordDictionaryRules.h"
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/livetrack/FingerGrid.h"

#include <algorithm>
#include <set>

namespace chord_dictionary_rules
{
namespace
{
using Frets = std::array<int, kStrings>;

// Runs parallel to kRootPitchClasses: index 4 is C in one and 0 in the other, so a change of order
// must be made in both.
constexpr const char* kRootNames[12] = { "G#", "A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G" };
constexpr int kRootPitchClasses[12] = { 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7 };
// Indexed by quality like the table in Tones: index 4 is the suffix 5 there and root with fifth
// here. kPower and kSeventh are positions in this same order.
constexpr const char* kSuffixes[kQualities] = { "",     "m",    "dim", "aug", "5",  "7",    "m7",   "maj7",
                                                "dim7", "aug7", "9",   "m9",  "maj9", "sus2", "sus4", "add2" };
constexpr int kPower = 4, kSeventh = 5;
constexpr int x = -1;

// Shapes every guitarist knows, kept as they are rather than made by the rules below.
struct GivenRows
{
    // Must equal root name plus suffix exactly, or the entry is never matched and the rules make
    // the chord instead.
    const char* name;
    std::vector<Frets> rows;
};
// These rows skip IsCandidate and the count checks. Strings run from the lowest to the highest.
const GivenRows kGiven[] = {
    { "G#", { { 4, 6, 6, 5, 4, 4 }, { x, x, 6, 8, 9, 8 }, { x, 11, 13, 13, 13, 11 } } },
    { "G#5", { { 4, 6, x, x, x, x }, { 4, 6, 6, x, x, x }, { x, x, 6, 8, 9, x }, { x, 11, 13, 13, x, x } } },
    { "A", { { x, 0, 2, 2, 2, 0 }, { 5, 7, 7, 6, 5, 5 }, { x, x, 7, 9, 10, 9 } } },
    { "C", { { x, 3, 2, 0, 1, 0 }, { x, 3, 5, 5, 5, 3 }, { 8, 10, 10, 9, 8, 8 } } },
    { "E", { { 0, 2, 2, 1, 0, 0 }, { x, 7, 9, 9, 9, 7 }, { x, x, 2, 4, 5, 4 } } },
    { "Gadd2", { { 3, 0, 0, 0, 0, 3 }, { x, x, 5, 4, 3, 5 }, { x, 10, 7, 7, 8, 7 } } },
};

struct Shape
{
    int played = 0;
    bool innerMute = false;
    int fretSum = 0;
    int handPosition = 0; // the lowest pressed fret; 0 when every string is open
    int highest = 0;
};

// For x 3 2 0 1 0 this gives five played, no inner mute, fret sum 6, hand position 1 and highest
// fret 3. Open strings count as played but do not set the hand position.
Shape Measure(const Frets& frets)
{
    Shape shape;
    int first = -1, last = -1;
    for (int s = 0; s < kStrings; ++s)
    {
        if (frets[size_t(s)] < 0)
            continue;
        if (first < 0)
            first = s;
        last = s;
        ++shape.played;
        shape.fretSum += frets[size_t(s)];
        shape.highest = std::max(shape.highest, frets[size_t(s)]);
        if (frets[size_t(s)] > 0 && (shape.handPosition == 0 || frets[size_t(s)] < shape.handPosition))
            shape.handPosition = frets[size_t(s)];
    }
    // Compares the span of strings with the number played: 3 x 0 0 0 3 spans six and plays five.
    // With nothing played the span would come to 1, hence the first test.
    shape.innerMute = shape.played > 0 && last - first + 1 > shape.played;
    return shape;
}

// The open position: the hand stays within the first four frets, where the open strings ring.
bool InOpenPosition(const Shape& shape) { return shape.highest <= 4; }

// More strings first, then no muted inner string, then the lower fret sum; the order the
// candidates were made in settles the rest.
bool Better(const Shape& a, const Shape& b)
{
    if (a.played != b.played)
        return a.played > b.played;
    if (a.innerMute != b.innerMute)
        return !a.innerMute;
    return a.fretSum < b.fretSum;
}

// Depth-first over the strings, muted first and then frets upwards. Entries below the current
// string are settled; those above it may be stale and must not be read before the last level.
void Enumerate(int string, Frets& frets, int rootPitchClass, const std::vector<int>& tones, std::vector<Frets>& out)
{
    if (string == kStrings)
    {
        if (IsCandidate(frets, rootPitchClass, tones))
            out.push_back(frets);
        return;
    }
    std::set<int> pitchClasses;
    for (int t : tones)
        pitchClasses.insert((rootPitchClass + t) % 12);
    frets[size_t(string)] = -1;
    Enumerate(string + 1, frets, rootPitchClass, tones, out);
    for (int f = 0; f <= kHighestFret; ++f)
    {
        // Skips notes foreign to the chord. Whether all its tones are present is known only when
        // every string is set, so IsCandidate tests that.
        if (pitchClasses.count(GuitarTuning::StandardNoteAt(string, f) % 12) == 0)
            continue;
        // Pressed frets already four or more apart can never be held: cut the branch here.
        bool reach = true;
        // Open strings take no part on either side. Frets 5 and 8 pass, 5 and 9 do not.
        for (int s = 0; s < string && f > 0; ++s)
            if (frets[size_t(s)] > 0 && std::abs(frets[size_t(s)] - f) > 3)
                reach = false;
        if (!reach)
            continue;
        frets[size_t(string)] = f;
        Enumerate(string + 1, frets, rootPitchClass, tones, out);
    }
    frets[size_t(string)] = -1;
}

// The best candidate (by Better) at each hand position, lowest position first.
std::vector<Frets> BestByPosition(const std::vector<Frets>& candidates, bool (*keep)(const Shape&))
{
    // Indexed by hand position, 0 to kHighestFret, hence the extra element.
    std::vector<Frets> best(kHighestFret + 1);
    std::vector<bool> found(kHighestFret + 1, false);
    for (const Frets& c : candidates)
    {
        const Shape shape = Measure(c);
        if (!keep(shape))
            continue;
        const size_t p = size_t(shape.handPosition);
        // Better is strict, so an equal later shape does not replace the earlier one.
        if (!found[p] || Better(shape, Measure(best[p])))
        {
            best[p] = c;
            found[p] = true;
        }
    }
    std::vector<Frets> rows;
    for (size_t p = 0; p < best.size(); ++p)
        if (found[p])
            rows.push_back(best[p]);
    return rows;
}

// Adds candidates at hand positions no row holds yet, in the given order, up to the count.
void AddAtUnusedPositions(const std::vector<Frets>& candidates, size_t count, std::vector<Frets>& rows)
{
    for (const Frets& c : candidates)
    {
        if (rows.size() >= count)
            return;
        // Measured against rows added in this loop too, so no two additions share a position.
        const int position = Measure(c).handPosition;
        if (std::none_of(rows.begin(), rows.end(), [&](const Frets& r) { return Measure(r).handPosition == position; }))
            rows.push_back(c);
    }
}

std::vector<Frets> Candidates(int rootPitchClass, const std::vector<int>& tones)
{
    std::vector<Frets> candidates;
    Frets frets {};
    Enumerate(0, frets, rootPitchClass, tones, candidates);
    return candidates;
}

// Expects rows to be empty. The best open shape comes first, then the lowest positions not yet
// used; fewer than three rows in all is a failure.
bool MakeChordRows(int rootPitchClass, const std::vector<int>& tones, std::vector<Frets>& rows)
{
    const std::vector<Frets> candidates = Candidates(rootPitchClass, tones);
    const std::vector<Frets> open = BestByPosition(candidates, [](const Shape& s) { return InOpenPosition(s); });
    // The open row with the most strings, whichever hand position it has.
    for (const Frets& c : open)
        if (rows.empty() || Better(Measure(c), Measure(rows[0])))
            rows.assign(1, c);
    AddAtUnusedPositions(BestByPosition(candidates, [](const Shape&) { return true; }), 3, rows);
    return rows.size() == 3;
}

// Root and fifth (and the octave) on the lowest string, then three-string shapes at other hand
// positions: up the neck from the first shape, from the nut again where the neck runs out.
bool MakePowerRows(int rootPitchClass, std::vector<Frets>& rows)
{
    // The root's fret on the lowest string, 0 to 11; adding 12 keeps the remainder from going
    // negative. With that string at E, pitch class 4, Db gives 1 - 4 + 12 = 9 and A gives 5.
    const int r = (rootPitchClass - GuitarTuning::StandardNoteAt(0, 0) % 12 + 12) % 12;
    // The next string is five semitones higher, so two frets up makes 5 + 2 = 7, the fifth; the
    // same step on the third string makes 12, the octave.
    rows.push_back({ r, r + 2, x, x, x, x });
    rows.push_back({ r, r + 2, r + 2, x, x, x });
    std::vector<Frets> shapes = BestByPosition(Candidates(rootPitchClass, Tones(kPower)),
                                               [](const Shape& s) { return s.played == 3; });
    // Stable, so both groups keep their lowest-first order. The two rows above share one hand
    // position, which the call below then passes over.
    std::stable_partition(shapes.begin(), shapes.end(), [r](const Frets& f) { return Measure(f).handPosition > r; });
    AddAtUnusedPositions(shapes, 4, rows);
    return rows.size() == 4;
}
} // namespace

const std::vector<int>& Tones(int quality)
{
    static const std::vector<int> tones[kQualities] = {
        { 0, 4, 7 },     { 0, 3, 7 },     { 0, 3, 6 },     { 0, 4, 8 },        { 0, 7 },
        { 0, 4, 7, 10 }, { 0, 3, 7, 10 }, { 0, 4, 7, 11 }, { 0, 3, 6, 9 },     { 0, 4, 8, 10 },
        { 0, 2, 4, 7, 10 }, { 0, 2, 3, 7, 10 }, { 0, 2, 4, 7, 11 }, { 0, 2, 7 }, { 0, 5, 7 }, { 0, 2, 4, 7 },
    };
    // An index out of range falls back to the major triad.
    return tones[quality >= 0 && quality < kQualities ? quality : 0];
}

int RootPitchClass(int root) { return kRootPitchClasses[root >= 0 && root < 12 ? root : 0]; }

// The cheap tests run first and the finger placement last. Frets above the limit are refused here
// because callers other than Enumerate may pass them.
bool IsCandidate(const Frets& frets, int rootPitchClass, const std::vector<int>& tones)
{
    const Shape shape = Measure(frets);
    if (shape.played < 2)
        return false;
    int first = -1, last = -1;
    for (int s = 0; s < kStrings; ++s)
        if (frets[size_t(s)] >= 0)
        {
            if (first < 0)
                first = s;
            last = s;
        }
    // With at least two strings played both ends are set, so the difference is the number of muted
    // strings between them; one is allowed.
    if (last - first + 1 - shape.played > 1)
        return false;
    int lowest = 999;
    std::set<int> sounding, wanted;
    for (int s = 0; s < kStrings; ++s)
    {
        const int f = frets[size_t(s)];
        if (f < 0)
            continue;
        if (f > kHighestFret)
            return false;
        const int note = GuitarTuning::StandardNoteAt(s, f);
        // Taken by pitch, not by string: fret 7 on the low E string sounds above the open A
        // string.
        lowest = std::min(lowest, note);
        sounding.insert(note % 12);
    }
    for (int t : tones)
        wanted.insert((rootPitchClass + t) % 12);
    // Equal sets refuse a missing tone as well as a foreign one; doubled tones are fine.
    if (lowest % 12 != rootPitchClass || sounding != wanted)
        return false;
    FingerGrid grid;
    for (int s = 0; s < kStrings; ++s)
        if (frets[size_t(s)] >= 0 && !grid.TryPlace(s, frets[size_t(s)]))
            return false;
    return true;
}

// On success there are 12 x (15 x 3 + 4) = 588 rows, as the given chords keep the same counts. On
// failure rows still holds the chords finished before the one named in error.
bool MakeRows(std::vector<Row>& rows, std::string& error)
{
    rows.clear();
    for (int root = 0; root < 12; ++root)
    {
        const std::string rootName = kRootNames[root];
        // Under the flat roots the sevenths come before the power chords, as players list them.
        const bool seventhFirst = rootName.size() == 2 && rootName[1] == 'b' && rootName != "Gb";
        for (int q = 0; q < kQualities; ++q)
        {
            // Swaps indices 4 and 5 for Bb, Db and Eb, so Bb7 is written before Bb5; other
            // qualities keep their places.
            const int quality = !seventhFirst ? q : q == kPower ? kSeventh : q == kSeventh ? kPower : q;
            const std::string name = rootName + kSuffixes[quality];
            std::vector<Frets> shapes;
            const auto given = std::find_if(std::begin(kGiven), std::end(kGiven),
                                            [&](const GivenRows& g) { return name == g.name; });
            // The comma expression copies the given rows and yields true, so a given chord cannot
            // fail here.
            const bool made = given != std::end(kGiven) ? (shapes = given->rows, true)
                              : quality == kPower        ? MakePowerRows(RootPitchClass(root), shapes)
                                                         : MakeChordRows(RootPitchClass(root), Tones(quality), shapes);
            if (!made)
            {
                error = name + " has too few candidates";
                return false;
            }
            for (const Frets& f : shapes)
                rows.push_back({ name, f });
        }
    }
    return true;
}

// Strings not played are printed as -1, and each row ends in a comma so the text can stand inside
// an initialiser list.
std::string RowsText(const std::vector<Row>& rows)
{
    std::string text = "// Written by resources/tools/MakeChordDictionary.cpp from the standard tuning and the chord formulas.\n";
    for (const Row& row : rows)
    {
        text += "{ \"" + row.name + "\", {";
        for (int s = 0; s < kStrings; ++s)
            text += (s == 0 ? " " : ", ") + std::to_string(row.frets[size_t(s)]);
        text += " } },\n";
    }
    return text;
}
} // namespace chord_dictionary_rules
