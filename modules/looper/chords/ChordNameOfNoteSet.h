#pragma once
#include "modules/looper/GuitarTuning.h"

#include <cstdint>

// The qualities a note set is named with, as indices into the name table.
enum NoteSetChordQuality : uint8_t
{
    kNoteSetMajor = 0, kNoteSet7 = 1, kNoteSetMaj7 = 2, kNoteSet9 = 3, kNoteSet6 = 4, kNoteSet69 = 5,
    kNoteSetAdd9 = 6, kNoteSetSus2 = 7, kNoteSetSus4 = 8, kNoteSetUnknown = 9, kNoteSetMinor = 10,
    kNoteSetMinor7 = 11, kNoteSetMinor6 = 12, kNoteSetMinor9 = 13, kNoteSetDim = 14, kNoteSetAug = 15,
    kNoteSetMinor7b5 = 16,
};
constexpr int kNoteSetChordQualities = 17;

// Root name (sharps) followed by the quality's suffix, by root pitch class and quality.
extern const char* const NoteSetChordNames[12][kNoteSetChordQualities];

// The chord the notes form ("C#m7"), a text that is never freed, or none for an empty set.
// Quality is set to 0 first; root is written only when there is a name. Without extended only
// major and minor triads are told apart.
const char* ChordNameOfNoteSet(NoteSet notes, bool extended, uint8_t& root, uint8_t& quality) noexcept;
