/*
 * Adds, removes and compares the notes of one event. AddNoteIfStringFree and PlaceNote check the
 * neck range and the string before appending, and AddNoteAtPosition and TryPlaceNote build on
 * them; the copying methods append without these checks. TryPlaceNote also asks IsPlayable and
 * takes the note back when the hand could not hold the result. The queries work on the notes in
 * whatever state they are and change nothing.
 */
#include "modules/looper/track/TrackEvent.h"

#include <algorithm>
#include <cmath>

namespace track_event_notes
{
bool StringUsed(const TrackEvent& event, int string) noexcept
{
    return std::any_of(event.notes.begin(), event.notes.end(), [string](const TrackNote& n) { return n.string == string; });
}

bool OnTheNeck(int string, int fret) noexcept
{
    return string >= 0 && string < TrackEvent::kStringLimit && fret >= 0 && fret <= TrackEvent::kHighestFret;
}

// Frets 0-4 of the first position for the 48 chromatic steps: the first string of each step
// range and its first step.
constexpr int kStepRanges[][2] = { { 0, 0 }, { 1, 5 }, { 2, 10 }, { 3, 15 }, { 4, 19 }, { 5, 24 } };
} // namespace track_event_notes

int TrackEvent::AddNoteCopy(const TrackNote& note)
{
    notes.push_back(note);
    return int(notes.size()) - 1;
}

void TrackEvent::AddNoteCopies(const TrackEvent& other)
{
    if (&other == this)
    {
        // A vector must not insert a range of its own elements, because growing it would move what
        // is being read, so the notes are copied first.
        const std::vector<TrackNote> own = notes;
        notes.insert(notes.end(), own.begin(), own.end());
        return;
    }
    notes.insert(notes.end(), other.notes.begin(), other.notes.end());
}

void TrackEvent::CopyNotesFrom(const TrackEvent& other, int start, int count)
{
    const std::vector<TrackNote> source = other.notes; // the other may be this event
    const int size = int(source.size());
    const int from = std::clamp(start, 0, size);
    // The sum is made in long long because start plus a very large count would overflow an int; it
    // is then cut to the list's size.
    const int to = count < 0 ? size : int(std::min<long long>(size, (long long)from + count));
    for (int i = from; i < to; ++i)
        notes.push_back(source[size_t(i)]);
}

bool TrackEvent::AddNoteIfStringFree(const TrackNote& note)
{
    if (!track_event_notes::OnTheNeck(note.string, note.fret) || track_event_notes::StringUsed(*this, note.string))
        return false;
    notes.push_back(note);
    return true;
}

bool TrackEvent::PlaceNote(int string, int fret)
{
    if (!track_event_notes::OnTheNeck(string, fret) || track_event_notes::StringUsed(*this, string))
        return false;
    notes.emplace_back(uint8_t(string), uint8_t(fret));
    return true;
}

bool TrackEvent::AddNoteAtPosition(int step, float level)
{
    if (step < 0 || step > 47)
        return false;
    int string = 0, first = 0;
    // The ranges ascend, so the last one starting at or below step wins: step 17 ends as string 3,
    // fret 2. The top step 47 gives string 5, fret 23, still on the neck.
    for (const auto& [s, f] : track_event_notes::kStepRanges)
        if (step >= f)
        {
            string = s;
            first = f;
        }
    TrackNote note { uint8_t(string), uint8_t(step - first) };
    // std::clamp lets a NaN through, and converting that to a byte is undefined, so non-finite
    // levels become 0, infinity included. A level of 0.5 gives 63.5 + 0.5, hence velocity 64.
    const float clamped = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    note.velocity = uint8_t(std::floor(clamped * 127.0f + 0.5f));
    return AddNoteIfStringFree(note);
}

bool TrackEvent::TryPlaceNote(int string, int fret)
{
    if (!PlaceNote(string, fret))
        return false;
    if (IsPlayable())
        return true;
    // PlaceNote appended at the back, so this removes exactly the note just placed.
    notes.pop_back();
    return false;
}

bool TrackEvent::RemoveNotesOf(int midiNote)
{
    const size_t before = notes.size();
    // remove_if moves the kept notes forward in their old order, and erase cuts off the rest.
    notes.erase(std::remove_if(notes.begin(), notes.end(), [&](const TrackNote& n) { return NoteOf(n) == midiNote; }),
                notes.end());
    return notes.size() != before;
}

bool TrackEvent::IsPlayable() const noexcept
{
    int low = 256, high = -1;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        for (size_t j = i + 1; j < notes.size(); ++j)
            if (notes[i].string == notes[j].string)
                return false;
        if (notes[i].fret > 0)
        {
            low = std::min<int>(low, notes[i].fret);
            high = std::max<int>(high, notes[i].fret);
        }
    }
    // high stays -1 when no fret is pressed, and such an event passes. Frets 5 to 8 differ by 3
    // and pass, 5 to 9 do not.
    return high < 0 || high - low <= 3;
}

int TrackEvent::HandPosition() const noexcept
{
    // A lowest of 0 means that no pressed fret has been met yet.
    int lowest = 0, highest = 0;
    bool open = false;
    for (const TrackNote& n : notes)
    {
        if (n.fret == 0)
            open = true;
        else if (lowest == 0 || n.fret < lowest)
            lowest = n.fret;
        highest = std::max<int>(highest, n.fret);
    }
    // Frets 0, 2 and 3 give 0, since the open string belongs to a low grip. Frets 0, 5 and 7 give
    // 5, and 2 and 3 without an open string give 2.
    return open && highest <= 3 ? 0 : lowest;
}

bool TrackEvent::HasNoteAt(int string, int fret) const noexcept
{
    return std::any_of(notes.begin(), notes.end(), [&](const TrackNote& n) { return n.string == string && n.fret == fret; });
}

bool TrackEvent::HasNoteLike(const TrackNote& note) const noexcept
{
    return std::any_of(notes.begin(), notes.end(), [&](const TrackNote& n) {
        // Velocities 96 and 111 both shift to 6 and count as alike; 112 shifts to 7 and does not.
        return n.string == note.string && n.fret == note.fret && n.length == note.length
               && (n.velocity >> 4) == (note.velocity >> 4);
    });
}

bool TrackEvent::SameNotes(const TrackEvent& other) const noexcept
{
    if (notes.size() != other.notes.size())
        return false;
    // The order of the notes does not matter. With equal counts one direction is enough as long as
    // no two notes of this event are alike.
    return std::all_of(notes.begin(), notes.end(), [&](const TrackNote& n) { return other.HasNoteLike(n); });
}

bool TrackEvent::HasTaggedNote() const noexcept
{
    return notes.empty() || std::any_of(notes.begin(), notes.end(), [](const TrackNote& n) { return n.tag == 1; });
}
