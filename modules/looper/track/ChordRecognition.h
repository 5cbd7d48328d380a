#pragma once
#include <cstdint>

struct TrackEvent;

// The qualities a track event's chord is named with.
enum ChordQuality : uint8_t
{
    kChordMajor = 0, kChord7 = 1, kChordMaj7 = 2, kChord9 = 3, kChord6 = 4, kChord69 = 5, kChordAdd9 = 6,
    kChordSus2 = 7, kChordSus4 = 8, kChord7Sus = 9, kChordMinor = 10, kChordMinor7 = 11, kChordMinor6 = 12,
    kChordDim = 13, kChordAug = 14, kChordMinor7b5 = 15, kChordMinor9 = 16,
};
constexpr int kChordQualities = 17;

// Root name (sharps) followed by the quality's text, by root pitch class and quality.
extern const char* const ChordNameTable[12][kChordQualities];

int PitchClassOf(int n) noexcept;
int ScaleStepOf(int n) noexcept;
// Seven staff steps an octave, sharps half a step above their note; -1 below note 0.
float StaffPosition(int note) noexcept;
// The major scale's pitch class of a degree; -1 below degree 0.
int DegreePitchClass(int degree) noexcept;
// The key at a position of the cycle of fourths, 0 outside 0..11.
int KeyOfPosition(int position, bool minor) noexcept;
const char* PitchClassName(int root) noexcept;
const char* ChordQualityText(int quality) noexcept;

// Votes a root among pitch classes (or scale degrees); the first entry is the reference note.
// Fills the votes and returns the winner, the lowest class among equal votes.
int ChromaticRootVote(int count, const int* classes, int votes[12]) noexcept;
int DiatonicRootVote(int count, const int* degrees, int votes[7]) noexcept;

// The chord sounding in the event ("C#m7"); sets the event's root and quality.
const char* RecognizeChord(TrackEvent& event, bool extended) noexcept;
