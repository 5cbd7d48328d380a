#pragma once

#include <cstdint>

constexpr int kHypothesisNotes = 6;
constexpr int kHypothesisHarmonics = 11;
constexpr int kNoteSetBits = 64;
constexpr int kFrameHypotheses = 6;

// One note-set hypothesis: its set, the set it grew from, its score and per-note ages (by bit,
// MIDI note 28 + b) and, per note in ascending order, the levels of harmonics 1..11.
struct Hypothesis
{
    int32_t createdHop = 0;
    uint64_t parentMask = 0;
    uint64_t noteMask = 0;
    double score = 0.0;
    uint8_t age[kNoteSetBits] = {};
    float harmonics[kHypothesisNotes][kHypothesisHarmonics] = {};

    // Stores the stamp, masks and score and carries the ages over from the parent: a kept note
    // ages by one hop, a new note starts at 1, ages stop at 255, and a single note gliding by a
    // semitone keeps its age. Without parent ages every age is 0. Harmonic levels are cleared.
    static void Init(Hypothesis& hypothesis, int32_t createdHop, uint64_t parentMask, uint64_t noteMask,
                     double score, const uint8_t* parentAges);
    // Keeps only the notes of keep: a removed note's age is cleared, so it comes back as a new
    // note, and the harmonic rows move up to follow the notes that stay.
    void Narrow(uint64_t keep);
};

// The hypotheses of one hop.
struct HypothesisFrame
{
    Hypothesis hypotheses[kFrameHypotheses];
    int32_t count = 0;
};

inline int NoteCount(uint64_t noteSet)
{
    return __builtin_popcountll(noteSet);
}
