#pragma once
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/chords/SegmentSearch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <utility>

class LiveTrack;

// Cuts a live track's note list into consecutive segments with the best-first segment search,
// the live track reached through the search's context for as long as one call runs. A new
// annotator serves each pass. The caller holds the live track's note lock.
class LiveTrackAnnotator
{
public:
    static constexpr int kPoolNodes = 100000;
    // Dense clusters make the searches' estimates overshoot, and a node reached again cheaper
    // is searched again with all it led to: a search that has taken as many steps as its pool
    // has nodes gives up, as one whose pool runs out does, so that no pass holds the take for
    // minutes.
    static constexpr int kMostSteps = kPoolNodes;

    LiveTrackAnnotator() = default;
    // The search stops, unfinished, between two steps once this answers true.
    explicit LiveTrackAnnotator(std::function<bool()> stop) : stopping(std::move(stop)) {}
    virtual ~LiveTrackAnnotator() = default;
    // True when the search succeeded and every note's field was numbered; otherwise (a failed or
    // stopped search, or one past its steps) the notes keep the numbers they had.
    virtual bool Annotate(LiveTrack& track) = 0;

protected:
    std::function<bool()> stopping;
};

// The onsets a segment's notes span, past any time a take reaches. A segment without notes (the
// search's start, the step past the last note) counts its spread from 9,999,999 ms, so those steps
// cost what they always did and the searches keep their results.
struct SegmentOnsets
{
    int32_t latest = 0, earliest = INT32_MAX;

    void Widen(int32_t onset) noexcept
    {
        latest = std::max(latest, onset);
        earliest = std::min(earliest, onset);
    }
    int64_t Spread() const noexcept { return int64_t(latest) - (earliest == INT32_MAX ? int64_t(9999999) : int64_t(earliest)); }
};

// An onset cluster: notes start..end, struck within 100 ms of each other, at most 24.
struct GripSearchState
{
    using Search = SegmentSearch<GripSearchState, LiveTrack>;
    static constexpr int kMostNotes = 24;

    int32_t start = -2, end = -1;
    SegmentOnsets onsets;
    int32_t noteCount = 0;

    float GoalEstimate(const GripSearchState& goal, const Search&) const { return float(goal.end - end) / 6.0f; }
    bool IsGoal(const GripSearchState& goal, const Search&) const { return start == goal.start; }
    bool IsSameState(const GripSearchState& other) const { return start == other.start && end == other.end; }
    std::pair<int32_t, int32_t> Key() const { return { start, end }; }
    // The successor's own spread: 1 + (latest - earliest) / 100.
    float StepCost(const GripSearchState& successor, const Search&) const;
    void AddSuccessors(Search& search) const;
};

// A chord segment: notes start..end whose notes (dropped ones left out) one hand shape holds.
struct ChordSearchState
{
    using Search = SegmentSearch<ChordSearchState, LiveTrack>;

    int32_t start = -2, end = -1;
    NoteSet notes = 0;
    SegmentOnsets onsets;

    float GoalEstimate(const ChordSearchState& goal, const Search&) const { return float(goal.end - end) / 6.0f; }
    bool IsGoal(const ChordSearchState& goal, const Search&) const { return start == goal.start; }
    bool IsSameState(const ChordSearchState& other) const { return start == other.start && end == other.end; }
    std::pair<int32_t, int32_t> Key() const { return { start, end }; }
    // This segment's cost, charged on the step out of it: 1 + notes past six / 2.5 + spread / 50,000.
    float StepCost(const ChordSearchState& successor, const Search&) const;
    void AddSuccessors(Search& search) const;
};

// Numbers onset clusters into every note's group.
class GripAnnotator : public LiveTrackAnnotator
{
public:
    using LiveTrackAnnotator::LiveTrackAnnotator;
    bool Annotate(LiveTrack& track) override;
};

// Numbers chord segments into every note's chord segment: neighbouring onset groups join while
// their notes stay playable together, and a position pin starts a segment.
class ChordAnnotator : public LiveTrackAnnotator
{
public:
    using LiveTrackAnnotator::LiveTrackAnnotator;
    bool Annotate(LiveTrack& track) override;
};
