/*
 * Names a chord in two steps: the note set is folded into twelve pitch-class bits and its lowest
 * class, then chord_scoring::ChooseChord picks the root and quality that index the name table. The
 * returned text is a string literal, so callers own nothing.
 */
#include "modules/looper/chords/ChordNameOfNoteSet.h"
#include "modules/looper/chords/ChordScoring.h"

// The order must follow the quality codes, since the scoring's result is used directly as the
// column. Root has to be a string literal because the names are joined by literal concatenation,
// as "C#" "m7" gives "C#m7".
#define STRANDEL_NOTE_SET_NAMES(root)                                                                              \
    {                                                                                                              \
        root, root "7", root "maj7", root "9", root "6", root "6-9", root "add9", root "sus2", root "sus4", root "?", \
            root "m", root "m7", root "m6", root "m9", root "dim", root "aug", root "m7b5"                         \
    }

const char* const NoteSetChordNames[12][kNoteSetChordQualities] = {
    STRANDEL_NOTE_SET_NAMES("C"),  STRANDEL_NOTE_SET_NAMES("C#"), STRANDEL_NOTE_SET_NAMES("D"),
    STRANDEL_NOTE_SET_NAMES("D#"), STRANDEL_NOTE_SET_NAMES("E"),  STRANDEL_NOTE_SET_NAMES("F"),
    STRANDEL_NOTE_SET_NAMES("F#"), STRANDEL_NOTE_SET_NAMES("G"),  STRANDEL_NOTE_SET_NAMES("G#"),
    STRANDEL_NOTE_SET_NAMES("A"),  STRANDEL_NOTE_SET_NAMES("A#"), STRANDEL_NOTE_SET_NAMES("B"),
};
#undef STRANDEL_NOTE_SET_NAMES

// The scoring's codes are this table's indices.
static_assert(int(chord_scoring::kHalfDiminished) == int(kNoteSetMinor7b5)
              && int(chord_scoring::kMinorNinth) == int(kNoteSetMinor9) && chord_scoring::kQualities == kNoteSetChordQualities);

const char* ChordNameOfNoteSet(NoteSet notes, bool extended, uint8_t& root, uint8_t& quality) noexcept
{
    quality = 0;
    if (notes == 0)
        return nullptr;
    chord_scoring::PitchClasses classes = 0;
    int lowest = -1;
    for (int k = 0; k < 64; ++k)
        if ((notes >> k) & 1u)
        {
            // Notes an octave apart, such as bits k and k + 12, fall on the same class, so
            // doublings do not affect the choice.
            const int pitchClass = (GuitarTuning::kFirstSetNote + k) % 12;
            classes = chord_scoring::PitchClasses(classes | (1u << pitchClass));
            // Bits are visited upwards, so the first one found is the lowest note.
            if (lowest < 0)
                lowest = pitchClass;
        }
    const chord_scoring::Choice choice = chord_scoring::ChooseChord(classes, lowest, extended);
    root = choice.root;
    quality = choice.quality;
    return NoteSetChordNames[choice.root][choice.quality];
}
