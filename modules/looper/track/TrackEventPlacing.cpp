/*
 * Finds strings and frets for notes known by their pitch. FitNotes searches with backtracking for
 * places that one hand can hold together, while PlaceNear and PlaceNoteNear move a note by itself,
 * without looking at the strings its neighbours use. FoldHighNotes drops or lowers notes above a
 * limit. Pitch is computed from string and fret, so these methods read it before they overwrite
 * either field.
 */
#include "modules/looper/track/TrackEvent.h"

#include <algorithm>
#include <cstdlib>

namespace track_event_placing
{
constexpr int kFitFrets = 24;
constexpr int kFitStrings = 6;
constexpr int kHighestNearFret = 22;

// Places the first note and leaves the rest to a call of itself with the pointers moved on by one;
// a count of 0 ends the chain with success. Notes already in the event stay and keep their strings
// occupied.
bool Fit(TrackEvent& event, const int* midiNotes, const int* velocities, int count)
{
    if (count <= 0)
        return true;
    for (int f = 0; f < kFitFrets; ++f)
        for (int s = 0; s < kFitStrings; ++s)
        {
            if (event.tuning.NoteAt(s, f) != midiNotes[0])
                continue;
            // IsPlayable would refuse a shared string too; asking here spares a copy of the whole
            // event.
            if (std::any_of(event.notes.begin(), event.notes.end(), [s](const TrackNote& n) { return n.string == s; }))
                continue;
            // The trial runs on a copy, so a dead end further down leaves the event unchanged for
            // the next string or fret.
            TrackEvent copy = event;
            TrackNote note { uint8_t(s), uint8_t(f) };
            note.velocity = uint8_t(std::clamp(velocities[0], 0, 255));
            note.length = 4;
            copy.AddNote(std::move(note));
            if (!copy.IsPlayable() || !Fit(copy, midiNotes + 1, velocities + 1, count - 1))
                continue;
            // By now the inner call has put the remaining notes into copy as well, so one move
            // hands back the complete fit.
            event = std::move(copy);
            return true;
        }
    return false;
}

// The position the tuning gives a note by default: the highest string whose open note is not
// above it; string 0 fret 0 below the lowest string.
NotePosition DefaultPosition(const GuitarTuning& tuning, int midiNote) noexcept
{
    if (midiNote < tuning.LowestNote())
        return { 0, 0 };
    return { tuning.DefaultString(midiNote), tuning.DefaultFret(midiNote) };
}
} // namespace track_event_placing

bool FitNotes(TrackEvent& event, const int* midiNotes, const int* velocities, int count)
{
    // Tested before the pointers, so null arrays are accepted when there is nothing to place.
    if (count <= 0)
        return true;
    if (midiNotes == nullptr || velocities == nullptr)
        return false;
    return track_event_placing::Fit(event, midiNotes, velocities, count);
}

bool TrackEvent::FitNotesOf(const TrackEvent& source)
{
    // Pitches are read in the source's tuning and placed in this event's. They are gathered before
    // anything changes, so the source may be this event.
    int midi[6], velocities[6];
    const int n = int(std::min<size_t>(source.notes.size(), 6));
    for (int i = 0; i < n; ++i)
    {
        midi[i] = source.NoteOf(source.notes[size_t(i)]);
        velocities[i] = source.notes[size_t(i)].velocity;
    }
    return FitNotes(*this, midi, velocities, n);
}

NotePosition NearestPosition(const TrackEvent& reference, int midiNote) noexcept
{
    NotePosition best;
    int bestDistance = 0;
    const GuitarTuning& tuning = reference.tuning;
    for (int s = 0; s < 6; ++s)
    {
        // The fret that sounds the note on this string: note 64 on an open 55 with offset 0 is
        // fret 9.
        const int fret = midiNote - int(tuning.open[s]) - int(tuning.offset);
        if (fret < 0 || fret > track_event_placing::kHighestNearFret)
            continue;
        for (const TrackNote& n : reference.notes)
        {
            // Fret 9 on string 3 against a reference note at fret 7 on string 4 gives 2 + 1 = 3.
            // On a tie the position found first stays, the one on the lower string number.
            // bestDistance counts only once best.string is set.
            const int distance = std::abs(fret - int(n.fret)) + std::abs(s - int(n.string));
            if (best.string < 0 || distance < bestDistance)
            {
                best = { s, fret };
                bestDistance = distance;
            }
        }
    }
    return best;
}

void TrackEvent::PlaceNear(const TrackEvent* reference)
{
    for (TrackNote& note : notes)
    {
        // The pitch comes from this event's tuning, even when the position is then looked up in
        // the reference's.
        const int midi = NoteOf(note);
        NotePosition at = reference != nullptr ? NearestPosition(*reference, midi)
                                               : track_event_placing::DefaultPosition(tuning, midi);
        // Without this, string -1 would be stored as 255.
        if (at.string < 0)
            at = { 0, 0 };
        note.string = uint8_t(at.string);
        note.fret = uint8_t(at.fret);
    }
}

void TrackEvent::PlaceNoteNear(const TrackEvent* reference, TrackNote& note) const
{
    const int midi = NoteOf(note);
    const NotePosition at = reference != nullptr ? NearestPosition(*reference, midi)
                                                 : track_event_placing::DefaultPosition(tuning, midi);
    if (at.string < 0)
        return;
    note.string = uint8_t(at.string);
    note.fret = uint8_t(at.fret);
}

void TrackEvent::FoldHighNotes(int limit)
{
    bool removed = true;
    // A removal can take several notes and shift the indices, so the scan starts over after it. It
    // ends because a restart follows only when the list has become shorter.
    while (removed)
    {
        removed = false;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            const int midi = NoteOf(notes[i]);
            if (midi <= limit)
                continue;
            // With a limit of 76 and a 67 sounding, a 79 is dropped, together with any other 79.
            if (ContainsNote(midi - 12, true))
            {
                RemoveNotesOf(midi);
                removed = true;
                break;
            }
            // Down an octave on string 0, where that octave lies on it.
            const int fret = midi - 12 - int(tuning.NoteAt(0, 0));
            // The range keeps the cast to a byte from wrapping. A note whose lower octave lies
            // below open string 0 stays where it is.
            if (fret >= 0 && fret <= 255)
            {
                notes[i].string = 0;
                notes[i].fret = uint8_t(fret);
            }
        }
    }
}
