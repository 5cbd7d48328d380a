// The live track's note list: queries by onset or grid time, and the changes the commands make.
// The caller holds the note lock.
#include "modules/looper/livetrack/LiveTrack.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Ranges of up to ten notes are scanned directly instead of being split.
constexpr int kLinearScan = 11;
constexpr int32_t kPastedLevel = 64;
constexpr int32_t kPastedLength = 50; // frames
} // namespace

// Finds the lowest index in first..last whose time is at least the given one, -1 if none. The list
// is sorted by onset, so grid times may be out of order; a miss in the lower half therefore cannot
// rule out the upper half, nor can one comparison rule out either. For 30 notes it tries 0..14,
// then 15..29.
int LiveTrack::LowerBound(int32_t time, int first, int last, bool byGrid) const noexcept
{
    first = std::max(first, 0);
    last = std::min(last, NumNotes() - 1);
    if (first > last)
        return -1;
    if (last - first + 1 < kLinearScan)
    {
        for (int i = first; i <= last; ++i)
            if (TimeOf(notes[size_t(i)], byGrid) >= time)
                return i;
        return -1;
    }
    // The lower half first; the upper half only when the lower one has no hit.
    const int middle = first + (last - first) / 2;
    const int lower = LowerBound(time, first, middle, byGrid);
    return lower >= 0 ? lower : LowerBound(time, middle + 1, last, byGrid);
}

// Returns the note count when nothing qualifies, which for an empty list is 0; callers must
// compare the result with the count before indexing.
int LiveTrack::FirstNoteAtOrAfter(int32_t time, bool includeDropped, bool byGrid) const noexcept
{
    const int count = NumNotes();
    if (count == 0)
        return 0;
    int i = byGrid ? LowerBound(time, 0, count - 1, true)
                   : int(std::lower_bound(notes.begin(), notes.end(), time,
                                          [](const LiveTrackNote& n, int32_t t) { return n.onset < t; })
                         - notes.begin());
    if (i < 0)
        return count;
    while (i < count && !includeDropped && notes[size_t(i)].dropped != 0)
        ++i;
    return i;
}

int LiveTrack::LastNoteAtOrBefore(int32_t time, bool includeDropped, bool byGrid) const noexcept
{
    const int count = NumNotes();
    if (count == 0)
        return -1;
    time = std::min(time, TimeOf(notes.back(), byGrid));
    int i = count - 1;
    // Stepping back from upper_bound gives the last of several notes with the same onset. By grid
    // time the walk starts at the end of the list instead.
    if (!byGrid) // the list is sorted by onset
        i = int(std::upper_bound(notes.begin(), notes.end(), time,
                                 [](int32_t t, const LiveTrackNote& n) { return t < n.onset; })
                - notes.begin())
            - 1;
    for (; i >= 0; --i)
    {
        const LiveTrackNote& n = notes[size_t(i)];
        if (TimeOf(n, byGrid) <= time && (includeDropped || n.dropped == 0))
            return i;
    }
    return -1;
}

const LiveTrackNote* LiveTrack::NoteAtOrAfter(int32_t time, bool includeDropped, bool byGrid) const noexcept
{
    const int i = FirstNoteAtOrAfter(time, includeDropped, byGrid);
    return i < NumNotes() ? &notes[size_t(i)] : nullptr;
}

int LiveTrack::LastNoteBeforePosition(bool byGrid) const noexcept
{
    // The position is floored, and a note at that very millisecond still counts: 1000.9 finds a
    // note at 1000.
    const double at = std::floor(position.load());
    const int32_t time = at <= double(INT32_MIN) ? INT32_MIN : at >= double(INT32_MAX) ? INT32_MAX : int32_t(at);
    return LastNoteAtOrBefore(time, false, byGrid);
}

int LiveTrack::NearestNote(int32_t time, bool atOrAfterOnly, bool includeDropped, bool byGrid) const noexcept
{
    const int count = NumNotes();
    if (count == 0)
        return -1;
    const int next = FirstNoteAtOrAfter(time, includeDropped, byGrid);
    // Looks for the nearest earlier index that qualifies, skipping dropped notes unless they were
    // asked for.
    int before = -1;
    for (int i = std::min(next, count) - 1; i >= 0 && before < 0; --i)
        if (includeDropped || notes[size_t(i)].dropped == 0)
            before = i;
    if (next >= count)
        return atOrAfterOnly ? -1 : before;
    if (!atOrAfterOnly && before >= 0)
    {
        const int64_t toBefore = std::llabs(int64_t(time) - TimeOf(notes[size_t(before)], byGrid));
        const int64_t toNext = std::llabs(int64_t(time) - TimeOf(notes[size_t(next)], byGrid));
        // A tie goes to the later note: between 900 and 1100, time 1000 picks 1100.
        if (toBefore < toNext)
            return before;
    }
    return next;
}

// Takes times from "from" up to but not including "to", and appends to what out already holds. The
// pointers lead into the list and hold only until a note is inserted or erased.
void LiveTrack::CollectNotesInRange(int32_t from, int32_t to, bool byGrid, std::vector<LiveTrackNote*>& out)
{
    for (auto& n : notes)
    {
        const int32_t t = TimeOf(n, byGrid);
        if (from <= t && t < to)
            out.push_back(&n);
    }
}

// Collects neighbouring notes with the same field value and returns the index after them, so that
// a caller can go on with the next run. An index out of range comes back unchanged with nothing
// collected. The same value further on, after a different one, is not part of the run.
int LiveTrack::CollectRun(int index, int32_t LiveTrackNote::*field, std::vector<LiveTrackNote*>& out)
{
    const int count = NumNotes();
    if (index < 0 || index >= count)
        return index;
    const int32_t value = notes[size_t(index)].*field;
    for (; index < count && notes[size_t(index)].*field == value; ++index)
        out.push_back(&notes[size_t(index)]);
    return index;
}

int LiveTrack::CollectOnsetGroup(int index, std::vector<LiveTrackNote*>& out)
{
    // Goes by equal grid time, not by the group number that CollectGripGroup uses.
    return CollectRun(index, &LiveTrackNote::gridTime, out);
}

int LiveTrack::CollectGripGroup(int index, std::vector<LiveTrackNote*>& out)
{
    return CollectRun(index, &LiveTrackNote::group, out);
}

LiveTrackNote& LiveTrack::InsertNote(const LiveTrackNote& note)
{
    // upper_bound keeps the list sorted by onset and places the note after those with an equal
    // onset, so notes inserted at one time keep their order.
    const auto at = std::upper_bound(notes.begin(), notes.end(), note.onset,
                                     [](int32_t t, const LiveTrackNote& n) { return t < n.onset; });
    // longestNote only grows here; erasing a note does not lower it.
    if (note.length > longestNote.load())
        longestNote.store(note.length);
    return *notes.insert(at, note);
}

void LiveTrack::InsertVoicing(int32_t time, const uint8_t (&frets)[Grip::kStrings])
{
    for (int s = 0; s < Grip::kStrings; ++s)
    {
        if (frets[s] == Grip::kNotPlayed)
            continue;
        LiveTrackNote n = LiveTrackNote::AtStringAndFret(time, s, frets[s], kPastedLevel, kPastedLength);
        // Both marks are set so that the pasted string counts as the user's choice.
        n.fixedString = s;
        n.fixed = -1;
        InsertNote(n);
    }
}

void LiveTrack::InsertCopies(int32_t time, int first, int end)
{
    first = std::max(first, 0);
    end = std::min(end, NumNotes());
    if (first >= end)
        return;
    // Copied first, because inserting into the list while reading from it would shift the range
    // and could invalidate its iterators.
    std::vector<LiveTrackNote> copies(notes.begin() + first, notes.begin() + end);
    for (auto& copy : copies)
    {
        copy.onset = copy.gridTime = time;
        InsertNote(copy);
    }
}

void LiveTrack::EraseNoteAt(int index)
{
    if (index >= 0 && index < NumNotes())
        notes.erase(notes.begin() + index);
}

// Of several notes with the same onset and pitch, the first is returned. The pointer is valid
// until the list next changes.
LiveTrackNote* LiveTrack::FindNote(int32_t onset, int32_t midiNote) noexcept
{
    auto i = std::lower_bound(notes.begin(), notes.end(), onset,
                              [](const LiveTrackNote& n, int32_t t) { return n.onset < t; });
    for (; i != notes.end() && i->onset == onset; ++i)
        if (i->note == midiNote)
            return &*i;
    return nullptr;
}

bool LiveTrack::EraseNote(const LiveTrackNote& note)
{
    LiveTrackNote* found = FindNote(note.onset, note.note);
    if (found == nullptr)
        return false;
    notes.erase(notes.begin() + (found - notes.data()));
    return true;
}

std::vector<Grip>& LiveTrack::GripList(int group) noexcept
{
    // A group number out of range gets the nearest list: below 0 the first, past the end the last.
    return gripLists[size_t(std::clamp(group, 0, int(gripLists.size()) - 1))];
}

// Takes the lock itself and replaces a pin already at that time. The chord search begins a segment
// at a pin of 0 or more; a negative one does not break a segment.
void LiveTrack::SetPositionPin(int32_t gridTime, int32_t handPosition)
{
    const juce::ScopedLock sl(lock);
    positionPins[gridTime] = handPosition;
}

void LiveTrack::SetSelection(int first, int end)
{
    const juce::ScopedLock sl(lock);
    const int count = NumNotes();
    // A start outside the list clears the selection.
    if (first < 0 || first >= count)
    {
        selectionFirst = selectionEnd = -1;
        return;
    }
    selectionFirst = first;
    // The end is exclusive and kept within first..count: with ten notes, 8 and 20 select 8 and 9,
    // while an end at or before first selects nothing.
    selectionEnd = std::clamp(end, first, count);
}
