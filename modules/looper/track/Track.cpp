/*
 * Holds a track's event list and the edits that keep it in time order, along with the beat map
 * that leads from a beat's time to its event index. Strum patterns and damped strokes are turned
 * into events and all go through InsertEvent, which either replaces an event or inserts one and
 * shifts the map. Lookups by time rely on that order, and indices or references taken earlier may
 * be stale after an insertion.
 */
#include "modules/looper/track/Track.h"
#include "modules/looper/track/TrackDocument.h"

#include <algorithm>
#include <limits>

namespace track_events
{
constexpr uint8_t kStrokeDuration = 16;
constexpr int32_t kDampedFlag = 1 << 7;

// Linear below 11 indices, else left half first: the earliest qualifying index wins either way.
int Find(const std::vector<TrackEvent>& events, int32_t time, int first, int last, bool beats, bool chords, bool steps)
{
    // Relies on time order: if the last event is too early, so is the whole range. This also lets
    // the recursion drop a half at once.
    if (events[size_t(last)].time < time)
        return -1;
    if (last - first + 1 >= 11)
    {
        const int middle = first + (last - first) / 2;
        const int left = Find(events, time, first, middle, beats, chords, steps);
        return left >= 0 ? left : Find(events, time, middle + 1, last, beats, chords, steps);
    }
    for (int i = first; i <= last; ++i)
    {
        const TrackEvent& e = events[size_t(i)];
        const bool wanted = (beats && e.kind == TrackEvent::kBeat) || (chords && e.kind == TrackEvent::kChord)
                            || (steps && e.kind == TrackEvent::kEmptyStep);
        if (wanted && e.time >= time)
            return i;
    }
    return -1;
}
} // namespace track_events

Track::~Track() = default;

void TrackDocument::AddTrack(Track::Ptr track)
{
    if (track == nullptr)
        return;
    // A plain pointer back: the document keeps the track alive, not the other way round.
    track->document = this;
    tracks.push_back(std::move(track));
}

TrackEvent& Track::InsertEvent(TrackEvent&& event)
{
    const bool beat = event.kind == TrackEvent::kBeat;
    // A beat never replaces a chord: both would be wanted where they are.
    if (!events.empty() && events.back().time >= event.time && !beat)
    {
        // Looked for only when the new event is not later than all others; a plain append skips
        // the search.
        const int at = FindEventAtOrAfter(event.time, 0, int(events.size()) - 1, false, true, true);
        if (at >= 0 && events[size_t(at)].time == event.time)
        {
            // Replacing moves no other event and touches no beat, so the beat map stays right as
            // it is.
            events[size_t(at)] = std::move(event);
            return events[size_t(at)];
        }
    }
    const auto place = std::upper_bound(events.begin(), events.end(), event.time,
                                        [](int32_t t, const TrackEvent& e) { return t < e.time; });
    // Index and time are taken now because the insertion invalidates the iterator and moves the
    // event away.
    const int index = int(place - events.begin());
    const int32_t time = event.time;
    events.insert(place, std::move(event));
    // Must come before the new beat is entered, or its own index would be moved up too. Inserting
    // at 3 turns a beat index of 3 into 4 and leaves 2 alone.
    for (auto& [t, i] : beatMap)
        if (i >= index)
            ++i;
    if (beat)
        beatMap[time] = index;
    return events[size_t(index)];
}

void Track::AddDampedStroke(const TrackEvent& event)
{
    TrackEvent stroke;
    stroke.time = event.time;
    stroke.tuning = event.tuning;
    // Only time, tuning and notes are taken over; the rest of the stroke keeps its defaults. The
    // flag is set on the copies, beside the flags they already have.
    stroke.AddNoteCopies(event);
    for (TrackNote& n : stroke.notes)
        n.flags |= track_events::kDampedFlag;
    InsertEvent(std::move(stroke));
}

void Track::AddStrumPattern(const TrackEvent& pattern, const char* letters, int length)
{
    if (pattern.kind == TrackEvent::kBeat)
    {
        AddEvent(pattern);
        return;
    }
    if (letters == nullptr)
        return;
    // Whole milliseconds: a length of 1003 gives steps of 250, and a length below 4 puts all
    // letters at the same time.
    const int64_t step = length > 0 ? length / 4 : 0;
    int64_t t = pattern.time;
    for (const char* c = letters; *c != '\0'; ++c)
    {
        // The running time is 64 bits wide, so a long pattern stops at the limit of the event time
        // instead of wrapping.
        const int32_t at = int32_t(std::clamp<int64_t>(t, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        if (*c == 'D' || *c == 'U')
        {
            TrackEvent stroke = pattern;
            stroke.time = at;
            stroke.duration = track_events::kStrokeDuration;
            InsertEvent(std::move(stroke));
        }
        else if (*c == 'O')
        {
            TrackEvent open;
            open.time = at;
            open.duration = track_events::kStrokeDuration;
            open.tuning = pattern.tuning;
            for (int s = 0; s < 3; ++s)
            {
                TrackNote n { uint8_t(s), 0 };
                n.velocity = 100;
                n.length = 16;
                open.AddNote(std::move(n));
            }
            InsertEvent(std::move(open));
        }
        else if (*c == 'X' || *c == 'Y')
        {
            TrackEvent damped = pattern;
            damped.time = at;
            AddDampedStroke(damped);
        }
        // Unknown letters advance the time as well and so act as rests: "D-DU" from 0 with length
        // 1000 strikes at 0, 500 and 750.
        t += step;
    }
}

void Track::RebuildBeatMap()
{
    beatMap.clear();
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == TrackEvent::kBeat)
            beatMap[events[i].time] = int(i);
}

int Track::FindEventAtOrAfter(int32_t time, int first, int last, bool beats, bool chords, bool steps) const
{
    if (events.empty())
        return -1;
    first = std::clamp(first, 0, int(events.size()) - 1);
    last = std::clamp(last, 0, int(events.size()) - 1);
    if (first > last)
        return -1;
    return track_events::Find(events, time, first, last, beats, chords, steps);
}

int Track::IndexOf(const TrackEvent& event) const noexcept
{
    // Goes by address, not content: an equal copy of an event is not found.
    if (events.empty() || &event < events.data() || &event >= events.data() + events.size())
        return -1;
    return int(&event - events.data());
}

std::vector<int> Track::BeatIndices() const
{
    // Read from the events, not the beat map, so beats that share a time are all listed.
    std::vector<int> beats;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == TrackEvent::kBeat)
            beats.push_back(int(i));
    return beats;
}
