#pragma once
#include "modules/looper/chords/SegmentSearch.h"
#include "modules/looper/livetrack/FingerGrid.h"

#include <cstdint>
#include <tuple>
#include <utility>

class Track;
struct TrackEvent;

// Turns a track into a playable part: grip segments played from one hand position each,
// fingers for the fretted notes, and the chord of each segment.
class TrackAnnotator
{
public:
    virtual ~TrackAnnotator() = default;
    virtual bool Annotate(Track& track, bool keepExisting) = 0;
};

// Splits the events into grip segments at the lowest total cost and numbers them 1..254 (then
// 1 again), every event included.
class GlobalGripAnnotator : public TrackAnnotator
{
public:
    bool Annotate(Track& track, bool keepExisting) override;
};

// Chooses a finger for every fretted note at the lowest total cost of hand movement.
class FingerAnnotator : public TrackAnnotator
{
public:
    bool Annotate(Track& track, bool keepExisting) override;
};

// Names the chord of each segment into its events' roots and qualities.
class RootAnnotator : public TrackAnnotator
{
public:
    bool Annotate(Track& track, bool keepExisting) override;
};

// A grip segment: events first..last held in one grid.
struct GripSegmentState
{
    using Search = SegmentSearch<GripSegmentState, const Track>;

    int32_t first = -1;
    int32_t last = -1;
    FingerGrid grid;
    bool singleNotes = true; // only one-note events so far

    float GoalEstimate(const GripSegmentState&, const Search&) const { return 0.0f; }
    bool IsGoal(const GripSegmentState& goal, const Search&) const { return first >= goal.first; }
    bool IsSameState(const GripSegmentState& other) const { return first == other.first && last == other.last; }
    std::pair<int32_t, int32_t> Key() const { return { first, last }; }
    float StepCost(const GripSegmentState& successor, const Search&) const { return successor.Cost(); }
    void AddSuccessors(Search& search) const;

    // 1 for single notes, else 1 + 0.5 for every position a string holds past its first.
    float Cost() const noexcept;
    // Takes the event into the grid when one hand still holds it; a refused event leaves the
    // grid and flag as they were.
    static bool TryAddEvent(FingerGrid& grid, bool& singleNotes, const TrackEvent& event);
    // For each string with used cells, their count less one, summed.
    static int ExtraPositions(const FingerGrid& grid) noexcept;
};

// A finger segment: the run of events of one grip segment, fingered by one assignment.
struct FingerSegmentState
{
    using Search = SegmentSearch<FingerSegmentState, const Track>;

    int32_t first = -1;
    int32_t last = -1;
    FingerGrid grid;
    int32_t assignment = 0; // which of the segment's finger assignments

    float GoalEstimate(const FingerSegmentState&, const Search&) const { return 0.0f; }
    bool IsGoal(const FingerSegmentState& goal, const Search&) const { return first >= goal.first; }
    bool IsSameState(const FingerSegmentState& other) const
    {
        return first == other.first && last == other.last && assignment == other.assignment;
    }
    std::tuple<int32_t, int32_t, int32_t> Key() const { return { first, last, assignment }; }
    float StepCost(const FingerSegmentState& successor, const Search&) const;
    void AddSuccessors(Search& search) const;
};

// Hands the state to the search as a successor; dropped when the pool has no node left.
template <typename State>
void AddSuccessor(typename State::Search& search, const State& state)
{
    if (auto* node = search.AllocateNode())
    {
        node->state = state;
        search.AddSuccessor(node);
    }
}

// Runs the search from before the first event (-2, -1) to past the last (count, count + 1) until
// it ends; true when it found the cheapest split. Ending at first >= count keeps the last event
// in its segment, and no event is numbered by the start.
template <typename State>
bool SearchSegments(typename State::Search& search, int count)
{
    State start, goal;
    start.first = -2;
    start.last = -1;
    goal.first = count;
    goal.last = count + 1;
    search.Start(start, goal);
    uint32_t state = kSearching;
    while (state == kSearching)
        state = search.Step();
    return state == kSearchSucceeded;
}

// How much the hand moves from grid a to grid b: its position, each finger that moves and the
// barre.
float FingerTransitionCost(const FingerGrid& a, const FingerGrid& b) noexcept;

// Grip segments (kept when asked and present), then fingers unless the track's annotation mode
// leaves them out (kept when asked and present), then roots. The root annotator's answer.
bool AnnotateTrack(Track& track, bool keepGrips, bool keepFingers, bool unused);
