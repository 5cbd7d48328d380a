#pragma once
// The seven-note scale that fits a note in a key: of the major, the minor and a third scale (each
// built on the note), the one that shares the most of the key's pitch classes, the pitch classes
// near the note weighing most.

namespace notes
{
struct ChordScale
{
    enum Kind { major = 0, minor = 1, third = 2 };
    int steps[7]; // semitones above the note
    int kind;
};

constexpr int majorScale[7] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int minorScale[7] = { 0, 2, 3, 5, 7, 8, 10 };
constexpr int thirdScale[7] = { 0, 2, 3, 5, 6, 9, 11 };

// The key scale of a grid mode: minor for mode 1, major for every other.
inline const int* KeyScaleOfMode(int mode)
{
    return mode == 1 ? minorScale : majorScale;
}

// The score of each candidate (major, minor, third) for note n in the key of root with keyScale:
// the sum of 12 - d over the candidate's pitch classes that the key holds, d being the pitch
// class's interval above n.
void ChordScaleScores(int n, int root, const int* keyScale, int scores[3]);
}

notes::ChordScale ChooseChordScale(int n, int root, const int* keyScale);
