/*
 * Splits a track into grip segments by a cheapest-path search and writes the segment numbers into
 * its events. From the end of one segment, AddSuccessors grows a single grid event by event
 * through TryAddEvent and offers every length reached as a candidate. Cost charges at least 1 a
 * segment, so long segments win unless their strings need many positions.
 * GlobalGripAnnotator::Annotate numbers the events along the path, and the events change only once
 * the search has succeeded.
 */
#include "modules/looper/track/Track.h"
#include "modules/looper/track/TrackAnnotators.h"

#include <algorithm>
#include <vector>

namespace grip_annotator
{
constexpr int kReach = 31;      // events a segment may reach past the previous one's end
constexpr int kNumbers = 254;   // segment numbers 1..254; 0 and 255 mean none

// Whether the grid already holds the note and nothing else on its string: placing it again
// would change nothing and answer yes.
bool Holds(const FingerGrid& grid, const TrackNote& note) noexcept
{
    if (note.string >= FingerGrid::kStrings)
        return false;
    // Column 0 is the open string and columns 1 to 4 are the four frets from the base fret: base
    // 5, fret 7 is column 3.
    int column = -1;
    if (note.fret == 0)
        column = 0;
    else if (grid.baseFret != 0 && note.fret >= grid.baseFret && note.fret <= grid.baseFret + 3)
        column = note.fret - grid.baseFret + 1;
    if (column < 0 || !grid.InUse(note.string, column))
        return false;
    for (int c = 0; c < FingerGrid::kColumns; ++c)
        if (c != column && grid.InUse(note.string, c))
            return false;
    return true;
}

// Takes the grid by value, so the caller's grid is not touched by the fingering attempt.
bool Fingered(FingerGrid grid)
{
    std::vector<FingerGrid> assignments;
    grid.AssignFingers(assignments, true);
    return !assignments.empty();
}

} // namespace grip_annotator

int GripSegmentState::ExtraPositions(const FingerGrid& grid) noexcept
{
    int extra = 0;
    for (int s = 0; s < FingerGrid::kStrings; ++s)
    {
        int used = 0;
        for (int c = 0; c < FingerGrid::kColumns; ++c)
            used += grid.InUse(s, c) ? 1 : 0;
        // An unused string adds 0 rather than -1; a string with three used cells adds 2.
        extra += used > 0 ? used - 1 : 0;
    }
    return extra;
}

float GripSegmentState::Cost() const noexcept
{
    // One extra position makes 1.5, cheaper than two segments at 2.0; two extra positions make
    // 2.0, a tie with splitting in two.
    return singleNotes ? 1.0f : 1.0f + 0.5f * float(ExtraPositions(grid));
}

bool GripSegmentState::TryAddEvent(FingerGrid& grid, bool& singleNotes, const TrackEvent& event)
{
    if (event.notes.empty())
        return true;
    FingerGrid trial = grid;
    if (event.notes.size() == 1 && singleNotes)
    {
        // While there are only single notes, the grid may spread over any number of positions as
        // long as a fingering exists.
        if (!trial.Place(event.notes[0].string, event.notes[0].fret) || !grip_annotator::Fingered(trial))
            return false;
        grid = trial;
        return true;
    }
    // Tested before the event is added: a grid already two positions over takes no more chords,
    // nor single notes once a chord is in it.
    if (ExtraPositions(grid) > 1)
        return false;
    for (const TrackNote& n : event.notes)
        if (!grip_annotator::Holds(trial, n) && !trial.TryPlace(n.string, n.fret))
            return false;
    grid = trial;
    singleNotes = false;
    return true;
}

void GripSegmentState::AddSuccessors(Search& search) const
{
    const std::vector<TrackEvent>& events = search.GetContext()->events;
    const int count = int(events.size());
    FingerGrid g;
    bool single = true;
    bool emitted = false;
    // The grid and flag carry over between rounds, so each candidate extends the one before; the
    // first refused event ends them all.
    for (int i = last; i + 1 < count && i < last + grip_annotator::kReach && TryAddEvent(g, single, events[size_t(i + 1)]);)
    {
        // Events without notes go with the chord before them.
        int end = i + 1;
        // With a chord at 4, no notes at 5 and a chord at 6, the candidates from 4 end at 5 and 6,
        // never at 4.
        while (end + 1 < count && events[size_t(end + 1)].notes.empty())
            ++end;
        AddSuccessor(search, GripSegmentState { last + 1, end, g, single });
        emitted = true;
        i = end;
    }
    if (!emitted)
        AddSuccessor(search, GripSegmentState { last + 1, last + 2, FingerGrid(), true });
}

bool GlobalGripAnnotator::Annotate(Track& track, bool keepExisting)
{
    if (track.tuning.count > 6)
        return false;
    std::vector<TrackEvent>& events = track.events;
    if (keepExisting
        && std::any_of(events.begin(), events.end(), [](const TrackEvent& e) { return e.segment != 0 && e.segment != 255; }))
    {
        // Kept numbers still need their summaries brought in line with the events.
        track.RebuildSegments();
        return true;
    }
    const int count = int(events.size());
    GripSegmentState::Search search(&track);
    if (!SearchSegments<GripSegmentState>(search, count))
        return false;
    int k = 0;
    for (auto* node = search.StartNode(); node != nullptr; node = node->child, ++k)
    {
        if (k > 0)
        {
            // Node 0 is the start and takes no number. Node 254 gets 254 and node 255 gets 1, so
            // neighbouring segments always differ, as code that finds runs by equal number
            // requires.
            const uint8_t number = uint8_t((k - 1) % grip_annotator::kNumbers + 1);
            for (int e = std::max(node->state.first, 0); e <= node->state.last && e < count; ++e)
                events[size_t(e)].segment = number;
        }
        if (node == search.GoalNode())
            break;
    }
    search.FreeSolution();
    track.RebuildSegments();
    return true;
}
