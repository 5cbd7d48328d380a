/*
 * Names the chord of a track event and holds the pitch tables and root votes that go with it.
 * Recognition gathers the notes into a set of pitch classes plus the lowest note, leaves the
 * choice to the shared scoring, and translates the result into an index of the name table. Both
 * root votes run through one routine, given either a circle of 12 semitones or one of 7 scale
 * steps. Nothing is kept between calls.
 */
#include "modules/looper/track/ChordRecognition.h"
#include "modules/looper/chords/ChordScoring.h"
#include "modules/looper/track/TrackEvent.h"

#include <algorithm>

// The order has to follow ChordQuality, whose values index the columns; adjacent literals join, so
// "C#" and "m7" become "C#m7".
#define STRANDEL_CHORD_NAMES(root)                                                                                 \
    {                                                                                                              \
        root, root "7", root "maj7", root "9", root "6", root "6-9", root "add9", root "sus2", root "sus4",         \
            root "7sus", root "m", root "m7", root "m6", root "dim", root "aug", root "m7b5", root "m9"             \
    }

const char* const ChordNameTable[12][kChordQualities] = {
    STRANDEL_CHORD_NAMES("C"),  STRANDEL_CHORD_NAMES("C#"), STRANDEL_CHORD_NAMES("D"),  STRANDEL_CHORD_NAMES("D#"),
    STRANDEL_CHORD_NAMES("E"),  STRANDEL_CHORD_NAMES("F"),  STRANDEL_CHORD_NAMES("F#"), STRANDEL_CHORD_NAMES("G"),
    STRANDEL_CHORD_NAMES("G#"), STRANDEL_CHORD_NAMES("A"),  STRANDEL_CHORD_NAMES("A#"), STRANDEL_CHORD_NAMES("B"),
};
#undef STRANDEL_CHORD_NAMES

namespace chord_recognition
{
// Indexed by ChordQuality as well, so it has to change together with the name table.
constexpr const char* kQualityTexts[kChordQualities] = { "",   "7",  "maj7", "9",   "6",   "6-9",  "add9", "sus2", "sus4",
                                                         "7sus", "m", "m7",  "m6",  "dim", "aug", "m7b5", "m9" };
constexpr int kMajorScale[7] = { 0, 2, 4, 5, 7, 9, 11 };
// Each position is five semitones above the one before, modulo 12, and the second row is three
// semitones above the first: position 4 gives 0 or 3.
constexpr int kKeyRows[2][12] = { { 4, 9, 2, 7, 0, 5, 10, 3, 8, 1, 6, 11 }, { 7, 0, 5, 10, 3, 8, 1, 6, 11, 4, 9, 2 } };
constexpr float kStaffSteps[12] = { 0, 0.5f, 1, 1.5f, 2, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6 };

// The shared scoring's codes in this namer's table.
uint8_t QualityOf(uint8_t scored) noexcept
{
    using namespace chord_scoring;
    // Codes without a case pass through unchanged, so they have to agree with ChordQuality
    // already.
    switch (scored)
    {
    case kMinorNinth: return kChordMinor9;
    case kDiminished: return kChordDim;
    case kAugmented: return kChordAug;
    case kHalfDiminished: return kChordMinor7b5;
    default: return scored;
    }
}

// The two root votes differ only in the size of their circle and the intervals they test.
struct VoteRules
{
    // At most 12, the length of the presence array in Vote.
    int size;
    int fifth;
    int thirds[2];     // intervals of a third (one of them unused in the diatonic vote: -1)
    int fourth;
    int second;        // the step whose presence keeps the first entry from a fifth's vote
    int excluded[3];   // distances from the first entry that take no fifth's vote
};
constexpr VoteRules kChromatic { 12, 7, { 4, 3 }, 5, 2, { 2, 5, 8 } };
constexpr VoteRules kDiatonic { 7, 4, { 2, -1 }, 3, 1, { 1, 3, 5 } };

// Votes in three passes: a base vote, a correction for fourths, then additions for fifths and full
// triads. For classes 0, 4, 7 the first entry starts with 2 and gains 1 for its triad, while 9
// gets 1 because its fifth, 4, is present; 0 wins with 3. With no entries the result is 0 and
// every vote is zero.
int Vote(int count, const int* items, int* votes, const VoteRules& r) noexcept
{
    std::fill(votes, votes + r.size, 0);
    if (count <= 0 || items == nullptr)
        return 0;
    bool present[12] = {};
    const auto wrap = [&r](int v) { return ((v % r.size) + r.size) % r.size; };
    for (int i = 0; i < count; ++i)
        present[wrap(items[i])] = true;
    const int first = wrap(items[0]);
    const auto at = [&](int c, int i) { return present[wrap(c + i)]; };
    // True when the first entry is a third above c: with 7 first on the chromatic circle, that
    // holds for 3 and 4.
    const auto firstIsThirdBelow = [&](int c) {
        for (int t : r.thirds)
            if (t >= 0 && first == wrap(c + t))
                return true;
        return false;
    };
    const auto hasThird = [&](int c) {
        for (int t : r.thirds)
            if (t >= 0 && at(c, t))
                return true;
        return false;
    };
    for (int c = 0; c < r.size; ++c)
        votes[c] = c == first ? 2 : present[c] && (at(c, r.fifth) || firstIsThirdBelow(c)) ? 1 : 0;
    for (int c = 0; c < r.size; ++c)
        if (votes[c] > 0 && at(c, r.fourth))
        {
            // A fourth above suggests an inverted fifth, so the first entry hands a vote to it.
            // For 7, 0, 4 the vote of 7 drops from 2 to 1 and that of 0 rises from 1 to 2, then to
            // 3 for its triad.
            --votes[c];
            if (c == first)
                ++votes[wrap(c + r.fourth)];
        }
    for (int c = 0; c < r.size; ++c)
    {
        int v = votes[c];
        // Lets a class win a vote through its fifth even when it is not sounding itself, unless
        // the class just below it is present.
        if (v == 0 && at(c, r.fifth) && !(c == first && at(c, r.second)))
        {
            const int distance = wrap(c - first);
            if (std::find(std::begin(r.excluded), std::end(r.excluded), distance) == std::end(r.excluded)
                && !at(c, -1))
                votes[c] = v = 1;
        }
        // Adds to v, which already includes a vote given just above.
        if (present[c] && at(c, r.fifth) && hasThird(c))
            votes[c] = v + 1;
    }
    return int(std::max_element(votes, votes + r.size) - votes);
}
} // namespace chord_recognition

int PitchClassOf(int n) noexcept { return ((n % 12) + 12) % 12; }
int ScaleStepOf(int n) noexcept { return ((n % 7) + 7) % 7; }

float StaffPosition(int note) noexcept
{
    if (note % 12 < 0)
        return -1.0f;
    // Whole octaves count seven steps each: note 61 is 5 × 7 + 0.5 = 35.5.
    return float(7 * (note / 12)) + chord_recognition::kStaffSteps[note % 12];
}

int DegreePitchClass(int degree) noexcept { return degree % 7 < 0 ? -1 : chord_recognition::kMajorScale[degree % 7]; }

int KeyOfPosition(int position, bool minor) noexcept
{
    return position >= 0 && position < 12 ? chord_recognition::kKeyRows[minor ? 1 : 0][position] : 0;
}

const char* PitchClassName(int root) noexcept { return root >= 0 && root < 12 ? ChordNameTable[root][0] : "?"; }

const char* ChordQualityText(int quality) noexcept
{
    return quality >= 0 && quality < kChordQualities ? chord_recognition::kQualityTexts[quality] : "";
}

int ChromaticRootVote(int count, const int* classes, int votes[12]) noexcept
{
    return chord_recognition::Vote(count, classes, votes, chord_recognition::kChromatic);
}

int DiatonicRootVote(int count, const int* degrees, int votes[7]) noexcept
{
    return chord_recognition::Vote(count, degrees, votes, chord_recognition::kDiatonic);
}

// Returns a pointer into the static name table, so the caller has nothing to free.
const char* RecognizeChord(TrackEvent& event, bool extended) noexcept
{
    chord_scoring::PitchClasses classes = 0;
    int lowest = -1;
    for (const TrackNote& note : event.notes)
    {
        const int midi = event.NoteOf(note);
        // Octave doublings set the same bit, so only the distinct classes reach the scoring.
        classes = chord_scoring::PitchClasses(classes | (1u << PitchClassOf(midi)));
        if (lowest < 0 || midi < lowest)
            lowest = midi;
    }
    // An event without notes is passed on as an empty set with bass class 0.
    const auto choice = chord_scoring::ChooseChord(classes, lowest < 0 ? 0 : PitchClassOf(lowest), extended);
    event.root = choice.root;
    // An unscored choice keeps its quality code untranslated, and the returned name does not
    // reflect it.
    event.quality = choice.scored ? chord_recognition::QualityOf(choice.quality) : choice.quality;
    // A chord no root scores is named by its root alone.
    return choice.scored ? ChordNameTable[event.root][event.quality] : ChordNameTable[event.root][0];
}
