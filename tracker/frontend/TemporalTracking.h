#pragma once

#include "tracker/frontend/FixedList.h"
#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

constexpr int kPitchHistoryHops = 20;
constexpr int kTrackedPitches = kHighestAnalysedPitch - kLowestAnalysedPitch + 1;

// The values of pitches 28..91 over the last 20 analysed hops.
struct PitchHistory
{
    float values[kTrackedPitches][kPitchHistoryHops] = {};
    int32_t position = 0;

    // Advances the ring and writes one column; byMidiNote has 92 entries, 28..91 are read.
    void Push(const float* byMidiNote);
    void PushZeros();
    // The value of a MIDI note pushed `back` hops before the newest one (0 = newest); notes
    // outside 28..91 read 0. Inline: the onset tests read it millions of times a second.
    float At(int32_t pitch, int32_t back) const
    {
        if (pitch < kLowestAnalysedPitch || pitch > kHighestAnalysedPitch)
            return 0.0f;
        const int slot = ((position - back) % kPitchHistoryHops + kPitchHistoryHops) % kPitchHistoryHops;
        return values[pitch - kLowestAnalysedPitch][slot];
    }
};

// A pitch whose harmonic energy rose in the current hop, and by how much.
struct RisingNote
{
    float rise = 0.0f;
    int32_t pitch = 0;
};

// Greatest rise first.
inline bool ByRiseGreater(const RisingNote& a, const RisingNote& b) { return a.rise > b.rise; }

// The hops a rise or onset countdown runs from the hop its test fires.
constexpr int32_t kOnsetCountdownHops = 10;

// Short per-pitch histories of harmonic energy that the onset tests read; a base part of both
// guitar recognizers (only the polyphonic one fills it).
struct TemporalTracking
{
    PitchHistory logSumRing;
    PitchHistory rootSumRing;
    PitchHistory harmonicPowerRing;
    PitchHistory sharpSumRing;
    PitchHistory valleySumRing;
    PitchHistory onsetWeightRing;
    int32_t riseCountdown[kSaliencePitches] = {};
    int32_t onsetCountdown[kSaliencePitches] = {};
    FixedList<RisingNote, kTrackedPitches> risingNotes;
};

// Onset weights of one hop (weights has 92 entries by MIDI note): 0.75, 0.5 or 0.25 for a
// candidate pitch whose rise and onset countdowns both run, by how many stronger pitches of
// the sorted list lie above it. Also counts both countdowns down and rebuilds risingNotes.
void ComputeOnsetWeights(TemporalTracking& tracking, const SalienceRecord& record, float* weights);

// Both the root and the log sums rose by more than 5 % in at least two of four steps.
bool RoseTwice(const TemporalTracking& tracking, int32_t pitch, int32_t back);

// Three steady steps up in both the root and the log sums, 10 % overall in the root sum.
bool RoseSteadily(const TemporalTracking& tracking, int32_t pitch, int32_t back);

// RoseSteadily ending at any of the last 14 hops.
bool RoseSteadilyRecently(const TemporalTracking& tracking, int32_t pitch);

// Growth of the sharp sum over three hops, or 0 when it or the root sum fell.
float RiseOverThreeHops(const TemporalTracking& tracking, int32_t pitch, int32_t back);

// The pitch is that of an entry of the record's candidate list.
bool IsCandidatePitch(int32_t pitch, const SalienceRecord& record);
