#pragma once
#include <cstdint>

// The one scoring scheme behind every chord namer: each sounding pitch class is tried as the
// root, the intervals above it give a quality and a score, the highest score wins (the lowest
// pitch class among equals), and a set no root scores names its lowest note.
//
// Quality codes, each namer's own table turning them into texts:
//  0 major or bare fifth, 1 "7", 2 "maj7", 3 "9", 4 "6", 5 "6-9", 6 "add9", 7 "sus2", 8 "sus4",
//  10 "m", 11 "m7", 12 "m6", 13 "m9", 14 "dim", 15 "aug", 16 "m7b5".
namespace chord_scoring
{
enum Quality : uint8_t
{
    kMajor = 0, kSeventh = 1, kMajorSeventh = 2, kNinth = 3, kSixth = 4, kSixNine = 5, kAddNine = 6,
    kSus2 = 7, kSus4 = 8, kMinor = 10, kMinorSeventh = 11, kMinorSixth = 12, kMinorNinth = 13,
    kDiminished = 14, kAugmented = 15, kHalfDiminished = 16,
};
constexpr int kQualities = 17;

// Pitch classes as bits: bit p for pitch class p (C = 0 ... B = 11).
using PitchClasses = uint16_t;

struct Score
{
    int score = 0;
    uint8_t quality = kMajor;
};

// The intervals above the root, as pitch-class bits (bit i for interval i).
PitchClasses IntervalsAbove(PitchClasses classes, int root) noexcept;
// The score and quality of a root with these intervals; extended tells the full qualities apart,
// otherwise only major and minor triads.
Score ScoreRoot(PitchClasses intervals, bool extended) noexcept;

struct Choice
{
    bool named = false;
    uint8_t root = 0;
    uint8_t quality = kMajor;
    bool scored = false; // false: no root scored and the lowest note was taken
};
// The chord of the pitch classes; lowestClass is that of the lowest sounding note.
Choice ChooseChord(PitchClasses classes, int lowestClass, bool extended) noexcept;
}
