#pragma once

#include "tracker/frontend/Hypothesis.h"
#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>
#include <utility>

constexpr int kMonophonicFrames = 100;

// The monophonic recognizer's hypothesis tracker: every hop the best hypothesis of the last hop
// proposes silence, its continuation and the strongest salience pitch; the children form the
// hop's frame in a ring of 100 frames, each holding at least one hypothesis.
class MonophonicFilter
{
public:
    MonophonicFilter();
    virtual ~MonophonicFilter() = default;

    // One hop: growth has 92 entries by MIDI note; quiet when no candidate reaches the
    // sensitivity threshold. The record must stay valid for the rest of the hop.
    void Update(SalienceRecord& record, const float* growth, bool quiet);

    // The children of one surviving hypothesis, appended to newFrame.
    void ExtendBest(Hypothesis& survivor, HypothesisFrame& newFrame, uint64_t excludedPitches, bool quiet);

    // The best hypothesis of the newest frame, walked back lag frames (below 51) along its
    // parents; where an older frame holds no parent the walk stops at the best so far. ages has
    // 92 entries by MIDI note; 28..91 are written.
    void BestHypothesis(int32_t lag, uint64_t& noteMask, uint8_t* ages) const;

    // Holds back (sets holdCounters[n], 92 by MIDI note, to at least 1) the notes new in notes
    // against previousNotes that the hop's record does not back: little explained energy, a
    // notch, or harmonics that mostly do not sit on a falling slope of the sharpened spectrum.
    void HoldNewNotes(uint64_t notes, uint64_t previousNotes, int32_t* holdCounters) const;
    // The new notes of notes (against previousNotes) that HoldNewNotes held and whose harmonic
    // evidence is still too weak to take them as played: they stay new, so the next hop tests
    // them again instead of letting them in.
    uint64_t UnconfirmedNotes(uint64_t notes, uint64_t previousNotes, const int32_t* holdCounters) const;

    // The frame `back` hops before the newest one (0 = newest).
    const HypothesisFrame& Frame(int32_t back) const;
    HypothesisFrame& Frame(int32_t back) { return const_cast<HypothesisFrame&>(std::as_const(*this).Frame(back)); }
    int32_t HopCount() const { return hopCount; }
    SalienceRecord* CurrentRecord() const { return record; }

private:
    HypothesisFrame frames[kMonophonicFrames];
    int32_t position = 0;
    int32_t hopCount = 0;
    SalienceRecord* record = nullptr;
};

// Comparator of hypotheses: higher score first.
inline bool ByScoreDescending(const Hypothesis& a, const Hypothesis& b)
{
    return a.score > b.score;
}

// Pitches 28..91 that lost support this hop: growth below growthLimit, or a raw sum below a
// semitone neighbour's divided by neighbourFactor (neighbours outside 28..91 count as 0). A NaN
// growth does not exclude.
uint64_t LosingPitches(const SalienceRecord& record, const float* growth, float growthLimit, float neighbourFactor);

// Index of the first hypothesis with the highest score among hypotheses[0..count).
int FirstBestIndex(const Hypothesis* hypotheses, int count);
