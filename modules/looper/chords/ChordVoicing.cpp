/*
 * Converts six signed frets to and from the forms other code works on: an event's fret bytes, a
 * note set for naming, packed position codes, and the grips of the fingering searches. A negative
 * fret means an unplayed string throughout, and the loops test for it before working out a pitch.
 * ChordMapVoicing instead starts from a root and quality, and either places a single note or looks
 * up a stored voicing.
 */
#include "modules/looper/chords/ChordVoicing.h"
#include "modules/looper/chords/ChordNameOfNoteSet.h"
#include "modules/looper/track/TrackEvent.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace chord_voicing
{
// Indexed by DictionaryQuality, so the order must match that enum; the texts are also part of the
// chord map's keys.
constexpr const char* kSuffixes[kDictionaryQualities] = { "",     "m", "dim", "aug", "5",    "7",    "m7",   "maj7",
                                                          "dim7", "aug7", "9", "m9",  "maj9", "sus2", "sus4", "add2" };
// The spelling matters because ChordMapVoicing builds its lookup key from it: index 9 searches for
// "Gb", and a map entry under "F#" would not be found.
constexpr const char* kMapRoots[12] = { "A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "G#" };
constexpr int kStrings = 6;
}

ChordVoicing::ChordVoicing(const TrackEvent* event)
{
    if (event == nullptr)
        return;
    uint8_t f[chord_voicing::kStrings];
    event->StringFrets(f, chord_voicing::kStrings);
    // The signed cast turns a byte of 255 into -1, which the other methods read as not played.
    for (int s = 0; s < chord_voicing::kStrings; ++s)
        frets[size_t(s)] = int8_t(f[s]);
}

const char* ChordVoicing::NameOfFrets(const Frets& frets) noexcept
{
    const GuitarTuning tuning = GuitarTuning::Standard();
    NoteSet set = 0;
    for (int s = 0; s < chord_voicing::kStrings; ++s)
    {
        if (frets[size_t(s)] < 0)
            continue;
        const int note = tuning.NoteAt(s, frets[size_t(s)]) - GuitarTuning::kFirstSetNote;
        // Notes outside the set's 64 bits are left out of the naming; the check also keeps the
        // shift within the type's width.
        if (note >= 0 && note < 64)
            set |= NoteSet(1) << note;
    }
    uint8_t root = 0, quality = 0;
    return ChordNameOfNoteSet(set, true, root, quality);
}

uint64_t ChordVoicing::PositionCodes() const noexcept
{
    uint64_t codes = 0;
    for (int s = 0; s < chord_voicing::kStrings; ++s)
        codes |= uint64_t(PositionCode(s, frets[size_t(s)] < 0 ? -1 : frets[size_t(s)])) << (8 * s);
    return codes;
}

uint8_t ChordVoicing::SinglePositionCode() const noexcept
{
    int played = -1;
    for (int s = 0; s < chord_voicing::kStrings; ++s)
        if (frets[size_t(s)] >= 0)
        {
            // Zero can stand for "not a single note" because the smallest code of a played string
            // is 2, the open string 0.
            if (played >= 0)
                return 0;
            played = s;
        }
    return played < 0 ? 0 : PositionCode(played, frets[size_t(played)]);
}

bool ChordVoicing::IsPlayed() const noexcept
{
    return std::any_of(frets.begin(), frets.end(), [](int8_t f) { return f >= 0; });
}

// An open string counts as fret 0, so a shape with one returns 0; -1 means that nothing is played.
int ChordVoicing::LowestFret() const noexcept
{
    int lowest = -1;
    for (int8_t f : frets)
        if (f >= 0 && (lowest < 0 || f < lowest))
            lowest = f;
    return lowest;
}

int ChordVoicing::LowestNote(const GuitarTuning& tuning) const noexcept
{
    int lowest = -1;
    for (int s = 0; s < chord_voicing::kStrings; ++s)
        if (frets[size_t(s)] >= 0)
        {
            // Pitches are compared across all strings because a high fret on a low string can
            // sound above the next string.
            const int note = tuning.NoteAt(s, frets[size_t(s)]);
            if (lowest < 0 || note < lowest)
                lowest = note;
        }
    return lowest;
}

// Example: frets 0, 2, 2 against 3, 2, -1, with the other strings unplayed in both, give 3 + 0 + 1
// = 4.
int ChordVoicing::DistanceTo(const ChordVoicing& other) const noexcept
{
    int distance = 0;
    for (size_t s = 0; s < frets.size(); ++s)
    {
        const bool a = frets[s] >= 0, b = other.frets[s] >= 0;
        distance += a && b ? std::abs(frets[s] - other.frets[s]) : a != b ? 1 : 0;
    }
    return distance;
}

// The frets are rebuilt as a track event so that FindGrips can do the search. The results share
// this voicing's name pointer but carry no label and a tag of 0.
std::vector<ChordVoicing> ChordVoicing::AlternativeVoicings() const
{
    TrackEvent event;
    for (int s = 0; s < chord_voicing::kStrings; ++s)
        if (frets[size_t(s)] >= 0)
        {
            TrackNote note(uint8_t(s), uint8_t(frets[size_t(s)]));
            note.velocity = 100;
            note.length = 8;
            event.AddNote(std::move(note));
        }
    std::vector<Grip> grips;
    event.FindGrips(grips);
    std::vector<ChordVoicing> alternatives;
    for (const Grip& grip : grips)
    {
        ChordVoicing v(name, kUnplayed);
        for (int s = 0; s < chord_voicing::kStrings; ++s)
            v.frets[size_t(s)] = grip.Plays(s) ? int8_t(grip[s]) : int8_t(-1);
        alternatives.push_back(v);
    }
    return alternatives;
}

ChordVoicing ChordVoicing::NearestFingering(ChordVoicing reference) const
{
    const GuitarTuning tuning = GuitarTuning::Standard();
    uint8_t notes[chord_voicing::kStrings];
    int n = 0;
    Grip wanted;
    for (int s = 0; s < chord_voicing::kStrings; ++s)
    {
        // Only the pitches are passed on, packed without gaps, so the search is not told which
        // string each note came from.
        if (frets[size_t(s)] >= 0)
            notes[n++] = tuning.NoteAt(s, frets[size_t(s)]);
        wanted[s] = reference.frets[size_t(s)] < 0 ? Grip::kNotPlayed : uint8_t(reference.frets[size_t(s)]);
    }
    const Grip nearest = GuitarTuning::NearestGrip(tuning, notes, n, wanted);
    // Starting from a copy keeps the name, label and tag; only the frets are replaced.
    ChordVoicing result = *this;
    for (int s = 0; s < chord_voicing::kStrings; ++s)
        result.frets[size_t(s)] = nearest.Plays(s) ? int8_t(nearest[s]) : int8_t(-1);
    return result;
}

const char* DictionaryQualitySuffix(int quality) noexcept
{
    return quality >= 0 && quality < kDictionaryQualities ? chord_voicing::kSuffixes[quality] : "";
}

std::pair<std::string, std::string> SplitChordName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return { "X", "Y" };
    // For a one-letter name, name[1] is the terminator and the root length is 1. "Bbm7" splits
    // into "Bb" and "m7".
    const size_t rootLength = name[1] == '#' || name[1] == 'b' ? 2 : 1;
    return { std::string(name, rootLength), std::string(name + rootLength) };
}

ChordVoicing ChordMapVoicing(const ChordMap& map, int root, int quality, int number)
{
    if (quality == -1)
    {
        ChordVoicing single;
        if (root < 0 || root > 11)
            return single;
        // Roots 0 to 4 (A to Db) lie on string 1 at frets 0 to 4, 5 and 6 (D, Eb) on string 2 at
        // frets 0 and 1, and 7 to 11 (E to G#) on string 0. Root 10, G, becomes string 0, fret 3.
        const int string = root <= 4 ? 1 : root <= 6 ? 2 : 0;
        const int fret = root <= 4 ? root : root <= 6 ? root - 5 : root - 7;
        single.frets[size_t(string)] = int8_t(fret);
        // This name comes from the note-set table, which spells with sharps, so root 1 is "A#"
        // here but "Bb" in a map key.
        single.name = ChordVoicing::NameOfFrets(single.frets);
        return single;
    }
    if (quality < 0 || quality >= kDictionaryQualities)
        return {};
    // A root outside 0 to 11 is looked up as "A", whereas the single-note branch returns an
    // unplayed voicing for it.
    const std::string name = std::string(root >= 0 && root < 12 ? chord_voicing::kMapRoots[root] : "A")
                             + chord_voicing::kSuffixes[quality];
    const auto found = map.find(name);
    const size_t at = size_t(std::max(number, 0));
    // The end test must come first, as found may be dereferenced only when the name exists.
    if (found == map.end() || at >= found->second.size())
        return {};
    return found->second[at];
}
