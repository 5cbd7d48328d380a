/*
 * Fingers a track by a cheapest-path search over the runs of events that share a segment number.
 * The notes of a run are placed in one grid, AssignFingers supplies its fingerings, and each
 * fingering becomes a successor whose step cost is the hand movement from the grid before it.
 * Annotate then walks the found path and reads each note's finger out of the chosen grid. Runs are
 * told apart by segment number alone, so the numbers must be set before this runs.
 */
#include "modules/looper/track/Track.h"
#include "modules/looper/track/TrackAnnotators.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace finger_annotator
{
struct Position
{
    bool present = false;
    float fret = 0.0f;
    float string = 0.0f;
};

// Where each finger 1..4 presses: the last cell holding it, strings then columns.
void FingerPositions(const FingerGrid& grid, Position (&out)[FingerGrid::kFingers + 1])
{
    for (int s = 0; s < FingerGrid::kStrings; ++s)
        for (int c = 1; c < FingerGrid::kColumns; ++c)
        {
            const uint8_t k = grid.cells[s][c];
            if (k >= 1 && k <= FingerGrid::kFingers)
                out[k] = { true, float(grid.baseFret + c - 1), float(s) };
        }
}

// The fret the first finger would be at, judged from the lowest-numbered finger present: finger 3
// at fret 7 gives 5.
float HandOf(const Position (&p)[FingerGrid::kFingers + 1]) noexcept
{
    for (int k = 1; k <= FingerGrid::kFingers; ++k)
        if (p[k].present)
            return p[k].fret - float(k - 1);
    // Far from any real hand, so a grid with fingers against one without costs the full 1.1, while
    // two grids without fingers are 0 apart.
    return -10.0f;
}

bool Near(float a, float b) noexcept { return std::fabs(a - b) <= 0.1f; }

uint8_t FingerOf(const FingerGrid& grid, const TrackNote& note) noexcept
{
    if (note.fret == 0 || note.string >= FingerGrid::kStrings || grid.baseFret < 1)
        return 0;
    if (note.fret < grid.baseFret || note.fret > grid.baseFret + 3)
        return 0;
    // Column 1 is the base fret: with base fret 5, fret 7 reads column 3.
    const uint8_t cell = grid.cells[note.string][note.fret - grid.baseFret + 1];
    return cell < 5 ? cell : 0;
}
} // namespace finger_annotator

bool FingerGrid::PlaceEventNotes(const TrackEvent& event)
{
    // An event is placed whole or not at all: if a later note fails, the notes already placed are
    // taken back with this copy.
    const FingerGrid before = *this;
    for (const TrackNote& n : event.notes)
    {
        std::vector<FingerGrid> assignments;
        if (Place(n.string, n.fret))
        {
            // Fingering is tried on a copy, so that this grid holds only the placement when the
            // next note comes.
            FingerGrid probe = *this;
            probe.AssignFingers(assignments, true);
        }
        if (assignments.empty())
        {
            *this = before;
            return false;
        }
    }
    return true;
}

float FingerTransitionCost(const FingerGrid& a, const FingerGrid& b) noexcept
{
    using namespace finger_annotator;
    Position pa[FingerGrid::kFingers + 1], pb[FingerGrid::kFingers + 1];
    FingerPositions(a, pa);
    FingerPositions(b, pb);
    const float d = std::fabs(HandOf(pa) - HandOf(pb));
    // Grows with the distance up to 1.1 at one fret, then stays there: a jump of two frets costs
    // as much as one of seven.
    float cost = d > 1.0f ? 1.1f : 0.1f + d;
    for (int k = 1; k <= FingerGrid::kFingers; ++k)
        if (!(pa[k].present && pb[k].present && Near(pa[k].fret, pb[k].fret) && Near(pa[k].string, pb[k].string)))
            cost += 2.0f;
    const auto barreFret = [](const FingerGrid& g) { return float(g.barreColumn + g.baseFret - 1); };
    if (a.barreColumn != 0 && b.barreColumn != 0)
    {
        // Compares where the hand sits for each barre. Column 1 at base fret 5 with finger 1 gives
        // 5, at base fret 7 gives 7, so that move adds 1.0; equal positions add nothing.
        if (a.barreColumn + a.baseFret - a.barreFinger != b.barreColumn + b.baseFret - b.barreFinger)
            cost += a.barreFinger == b.barreFinger ? 1.0f : 2.0f;
    }
    else if (a.barreColumn != 0)
    {
        // Slot 0 is never filled by FingerPositions, so a finger number above 4 reads as absent
        // and costs 2.0.
        const Position& p = pb[a.barreFinger <= FingerGrid::kFingers ? a.barreFinger : 0];
        cost += p.present && Near(p.fret, barreFret(a)) ? 1.0f : 2.0f;
    }
    else if (b.barreFinger != 0)
    {
        const Position& p = pa[b.barreFinger <= FingerGrid::kFingers ? b.barreFinger : 0];
        cost += p.present && Near(p.fret, barreFret(b)) ? 1.0f : 2.0f;
    }
    return cost;
}

float FingerSegmentState::StepCost(const FingerSegmentState& successor, const Search&) const
{
    return FingerTransitionCost(grid, successor.grid);
}

void FingerSegmentState::AddSuccessors(Search& search) const
{
    const std::vector<TrackEvent>& events = search.GetContext()->events;
    const int count = int(events.size());
    const int from = last + 1;
    if (from >= count)
    {
        // Past the last event the state's first equals count, which is what the goal test waits
        // for.
        AddSuccessor(search, FingerSegmentState { from, from + 1, FingerGrid(), 0 });
        return;
    }
    int to = from;
    while (to + 1 < count && events[size_t(to + 1)].segment == events[size_t(from)].segment)
        ++to;
    FingerGrid placed;
    for (int e = from; e <= to; ++e)
        placed.PlaceEventNotes(events[size_t(e)]); // an event that does not fit is left out
    std::vector<FingerGrid> assignments;
    // Works on a copy because placed is still needed as the fallback below.
    FingerGrid(placed).AssignFingers(assignments, false);
    if (assignments.empty())
        assignments.push_back(placed); // the run without fingers rather than a dead end
    for (size_t j = 0; j < assignments.size(); ++j)
        AddSuccessor(search, FingerSegmentState { from, to, assignments[j], int(j) });
}

bool FingerAnnotator::Annotate(Track& track, bool keepExisting)
{
    if (track.tuning.count > 6)
        return false;
    std::vector<TrackEvent>& events = track.events;
    // One note with a finger of 1 to 4 anywhere is enough to keep the whole track as it is.
    if (keepExisting && std::any_of(events.begin(), events.end(), [](const TrackEvent& e) {
            return std::any_of(e.notes.begin(), e.notes.end(), [](const TrackNote& n) { return n.finger >= 1 && n.finger <= 4; });
        }))
        return true;
    const int count = int(events.size());
    FingerSegmentState::Search search(&track);
    if (!SearchSegments<FingerSegmentState>(search, count))
        return false;
    for (auto* node = search.StartNode(); node != nullptr; node = node->child)
    {
        const int last = node->state.last;
        // The start state (last -1) and the end state (last count + 1) stand for no events and are
        // skipped here.
        if (last >= 0 && last < count)
        {
            const uint8_t segment = events[size_t(last)].segment;
            for (int e = last; e >= 0 && events[size_t(e)].segment == segment; --e)
                for (TrackNote& n : events[size_t(e)].notes)
                    n.finger = finger_annotator::FingerOf(node->state.grid, n);
        }
        if (node == search.GoalNode())
            break;
    }
    // Only after the walk, which reads the grids from the solution's nodes.
    search.FreeSolution();
    // The summaries hold notes of the events, so they are rebuilt to carry the new fingers.
    track.RebuildSegments();
    return true;
}
