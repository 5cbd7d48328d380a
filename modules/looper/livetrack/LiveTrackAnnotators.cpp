#include "modules/looper/livetrack/LiveTrackAnnotators.h"
#include "modules/looper/livetrack/LiveTrack.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace live_track_annotators
{
constexpr int kMostTried = 31;
constexpr int32_t kClusterMs = 100;
constexpr float kChordSpreadScale = 50000.0f;

template <typename State>
void Offer(typename State::Search& search, const State& state)
{
    if (auto* node = search.AllocateNode()) // a full pool skips the successor
    {
        node->state = state;
        search.AddSuccessor(node);
    }
}

// The note's bit in a note set; none for a note the set cannot hold.
bool NoteBit(int32_t note, NoteSet& bit) noexcept
{
    const int32_t k = note - GuitarTuning::kFirstSetNote;
    if (k < 0 || k >= 64)
        return false;
    bit = NoteSet(1) << k;
    return true;
}

// Adds the note to the set when it is not dropped; false when the set is then unplayable (a note
// the set cannot hold is unplayable too).
bool AddPlayable(NoteSet& set, const LiveTrackNote& n, const GuitarTuning& tuning) noexcept
{
    if (n.dropped != 0)
        return true;
    NoteSet bit = 0;
    if (!NoteBit(n.note, bit))
        return false;
    set |= bit;
    return tuning.CanPlay(set);
}

// Runs the search from before the first note to past the last; on success state n of the path
// writes n into the field of every note it covers, the start covering none.
template <typename State>
bool Number(LiveTrack& track, int32_t LiveTrackNote::*field, const std::function<bool()>& stopping)
{
    std::vector<LiveTrackNote>& notes = track.EditNotes();
    const int count = int(notes.size());
    typename State::Search search(&track, LiveTrackAnnotator::kPoolNodes);
    State start, goal;
    goal.start = count;
    goal.end = count + 1;
    search.Start(start, goal);
    uint32_t result = kSearching;
    // A long dense take makes a long search: an exit request ends it between two steps.
    for (int steps = 0; result == kSearching && steps < LiveTrackAnnotator::kMostSteps; ++steps)
    {
        if (stopping && stopping())
            break;
        result = search.Step();
    }
    if (result != kSearchSucceeded)
        return false;
    int32_t number = 0;
    for (auto* node = search.StartNode(); node != nullptr; node = node->child, ++number)
    {
        for (int i = std::max(node->state.start, 0); i <= node->state.end && i < count; ++i)
            notes[size_t(i)].*field = number;
        if (node == search.GoalNode())
            break;
    }
    search.FreeSolution();
    return true;
}
} // namespace live_track_annotators

float GripSearchState::StepCost(const GripSearchState& successor, const Search&) const
{
    return 1.0f + float(successor.onsets.Spread()) / 100.0f;
}

void GripSearchState::AddSuccessors(Search& search) const
{
    using namespace live_track_annotators;
    const std::vector<LiveTrackNote>& notes = search.GetContext()->Notes();
    const int count = int(notes.size());
    if (end + 1 >= count)
    {
        GripSearchState last;
        last.start = end + 1;
        last.end = end + 2;
        Offer(search, last);
        return;
    }
    GripSearchState s;
    s.start = end + 1;
    for (int i = end + 1, tried = 0; i < count && s.noteCount < kMostNotes && tried < kMostTried; ++i, ++tried)
    {
        s.onsets.Widen(notes[size_t(i)].onset);
        if (s.onsets.Spread() > kClusterMs)
            break;
        s.end = i;
        ++s.noteCount;
        Offer(search, s);
    }
}

float ChordSearchState::StepCost(const ChordSearchState&, const Search&) const
{
    const int extra = std::max(0, __builtin_popcountll(notes) - 6);
    return 1.0f + float(extra) / 2.5f + float(onsets.Spread()) / live_track_annotators::kChordSpreadScale;
}

void ChordSearchState::AddSuccessors(Search& search) const
{
    using namespace live_track_annotators;
    LiveTrack& track = *search.GetContext();
    const std::vector<LiveTrackNote>& notes = track.Notes();
    const std::map<int32_t, int32_t>& pins = track.PositionPins();
    const GuitarTuning tuning = GuitarTuning::Standard();
    const int count = int(notes.size());
    const int first = end + 1;

    ChordSearchState s;
    s.start = first;
    bool offered = false;
    for (int b = first; b < count;)
    {
        const int32_t time = notes[size_t(b)].gridTime;
        if (b != first && (b == 0 || time != notes[size_t(b - 1)].gridTime))
        {
            const auto pin = pins.find(time);
            if (pin != pins.end() && pin->second >= 0)
                break; // a pinned time only starts a segment
        }
        ChordSearchState extended = s;
        const int32_t group = notes[size_t(b)].group;
        int after = b;
        bool playable = true;
        // An unplayable group ends the segment: the rest of a long one is not walked.
        for (; playable && after < count && notes[size_t(after)].group == group; ++after)
        {
            playable = AddPlayable(extended.notes, notes[size_t(after)], tuning);
            extended.onsets.Widen(notes[size_t(after)].onset);
        }
        if (!playable)
            break;
        s = extended;
        s.end = after - 1;
        Offer(search, s);
        offered = true;
        b = after;
    }
    if (!offered && first < count)
    {
        ChordSearchState single;
        single.start = single.end = first;
        const LiveTrackNote& n = notes[size_t(first)];
        if (AddPlayable(single.notes, n, tuning))
        {
            single.onsets.Widen(n.onset);
            Offer(search, single);
        }
    }
    if (first == count)
    {
        s.start = s.end = count;
        Offer(search, s);
    }
}

bool GripAnnotator::Annotate(LiveTrack& track)
{
    return live_track_annotators::Number<GripSearchState>(track, &LiveTrackNote::group, stopping);
}

bool ChordAnnotator::Annotate(LiveTrack& track)
{
    return live_track_annotators::Number<ChordSearchState>(track, &LiveTrackNote::chordSegment, stopping);
}
