#pragma once

#include "modules/looper/GuitarTuning.h"
#include "tracker/frontend/FixedList.h"
#include "tracker/frontend/Hypothesis.h"
#include "tracker/frontend/SalienceRecord.h"
#include "tracker/frontend/TemporalTracking.h"

#include <cstdint>

constexpr int kBlockHypotheses = 25;
constexpr int kMaxSurvivors = 6;
constexpr int kMaxHopCandidates = 8;

// The note-set hypotheses that the polyphonic recognizer keeps from hop to hop.
struct HypothesisBlock
{
    Hypothesis hypotheses[kBlockHypotheses];
    int32_t count = 0;
};

// The polyphonic recognizer's chord matching: every hop the best hypotheses of the last hop
// propose silence, their continuation, a semitone slide of a single note and themselves plus
// one candidate pitch; proposals of more than one note must be playable on the tuning.
class NonRealTimeFilter
{
public:
    NonRealTimeFilter(const TemporalTracking& tracking, const GuitarTuning& tuning);

    // One hop. candidates: the hop's first (up to 8) salience candidates; growth: 92 entries by
    // MIDI note; maxNotes: the largest note set (at most 6); changeGate: how much the spectrum
    // changed, which opens the way for new notes. The record must stay valid for the hop.
    void Update(SalienceRecord& record, const PitchSum* candidates, int candidateCount, const float* growth,
                int32_t maxNotes, float changeGate);

    // The first best hypothesis' note set and its ages (92 entries by MIDI note, 28..91 written).
    void BestHypothesis(uint64_t& noteMask, uint8_t* ages) const;

    // Raises the hold counters (92 by MIDI note) of notes new in noteSet that look implausible:
    // little explained energy, a notch, poor peak shapes, weak contrast to neighbouring regions
    // (not on a continuation), or harmonics barely above the noise floor.
    void HoldNewNotes(uint64_t noteSet, uint64_t previousSet, int32_t* holdCounters, bool continuation) const;

    // The survivors of a block: hypotheses whose young notes still pass the candidate check, best
    // 6 by score (equal scores in block order), each lowered by half the lowest survivor score.
    // Writes at most 6 pointers into the block and returns how many.
    int SelectSurvivors(HypothesisBlock& from, int32_t limit, Hypothesis** survivors);

    // Every note of at most limit hops still passes the candidate check (always true for 0).
    bool KeepsYoungNotes(const Hypothesis& hypothesis, int32_t limit);

    // The proposals of one survivor, added to the block being built.
    void ExpandSurvivor(const Hypothesis& survivor);

    // Adds the child of parent for a note set to the block being built (retriggerPitch 0 or a
    // note re-attacked with age 3).
    void AddHypothesis(const Hypothesis& parent, uint64_t noteSet, int32_t retriggerPitch);

    // The current block; the recognizer may narrow its note sets after BestHypothesis.
    HypothesisBlock& Block() { return blocks[current]; }
    const HypothesisBlock& Block() const { return blocks[current]; }
    // The block being built during Update (for tests of the single steps).
    HypothesisBlock& NextBlock() { return blocks[1 - current]; }
    void SetRecord(SalienceRecord& hopRecord) { record = &hopRecord; }
    int32_t Hop() const { return hop; }

    static constexpr int32_t ageLimit = 2;
    static constexpr float neighbourFactor = 2.0f;
    static constexpr bool retrigger = true;

private:
    const TemporalTracking& tracking;
    GuitarTuning tuning;
    HypothesisBlock blocks[2];
    int current = 0;
    int32_t hop = 0;
    SalienceRecord* record = nullptr;

    // Per-hop inputs of Update.
    uint64_t excludedPitches = 0;
    FixedList<PitchSum, kMaxHopCandidates> hopCandidates;
    int32_t hopMaxNotes = kHypothesisNotes;
    float hopChangeGate = 0.0f;
};
