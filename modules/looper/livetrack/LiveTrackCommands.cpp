/*
 * Carries out the edits of a live track as commands that can be undone. The editor side builds a
 * command, often with copies of the notes it concerns, and queues it; ExecuteCommand later runs it
 * under the note lock and keeps it on the undo stack. Commands hold copies of notes rather than
 * pointers or indices, because the list shifts with each insertion and erasure. What Undo needs
 * beyond the constructor's arguments is recorded by Do, so Do has to run first.
 */
#include "modules/looper/livetrack/LiveTrackCommands.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kPasteReach = 100; // ms either side of a paste's time that it replaces

std::vector<LiveTrackNote> CopiesOfRange(const std::vector<LiveTrackNote>& notes, int first, int end)
{
    // Clamping lets a caller pass a selection of -1..-1, which yields no notes.
    first = std::max(first, 0);
    end = std::min(end, int(notes.size()));
    if (first >= end)
        return {};
    return { notes.begin() + first, notes.begin() + end };
}

// The moved grid time on the sixteenth grid, in single precision.
int32_t SnappedGridTime(int32_t gridTime, int32_t offset, float sixteenth)
{
    const float moved = float(int64_t(offset) + gridTime);
    // Rounds to the nearest sixteenth, then to whole milliseconds: with a sixteenth of 125, 1010
    // moved by 125 is 1135, or 9.08 steps, and lands on 1125.
    const float snapped = std::floor(std::floor(moved / sixteenth + 0.5f) * sixteenth + 0.5f);
    // 2147483520 is the largest float below 2^31; the limits are handled apart because casting a
    // float outside the int32_t range is undefined.
    return snapped >= 2147483520.0f ? INT32_MAX : snapped <= -2147483648.0f ? INT32_MIN : int32_t(snapped);
}

int32_t Offset(int32_t onset, int32_t by)
{
    // Summed in 64 bits, since a signed 32-bit overflow would be undefined.
    const int64_t t = int64_t(onset) + by;
    return int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}
} // namespace

// --- The undo stack ---

bool LiveTrack::QueueCommand(Command* command)
{
    // The entry is in the queue before notify runs; notify runs even when the push is refused.
    const bool written = commandQueue.Push(command);
    notify();
    return written;
}

bool LiveTrack::RequestUndo() { return QueueCommand(new LiveTrackUndoRequest(*this)); }

void LiveTrack::ExecuteCommand(Command* command)
{
    const juce::ScopedLock sl(lock);
    // An undo request carries no work of its own: it is deleted here and turned into the null that
    // means "undo" below.
    if (dynamic_cast<LiveTrackUndoRequest*>(command) != nullptr)
    {
        delete command;
        command = nullptr;
    }
    if (command == nullptr)
    {
        // undoPosition is the index of the last command still in effect, -1 when there is none.
        // The undone command stays on the stack until a new one is executed.
        if (undoPosition >= 0)
            undoStack[size_t(undoPosition--)]->Undo();
        return;
    }
    std::unique_ptr<Command> owned(command);
    // A new command discards the undone ones above the position: with commands 0..2 and one undo,
    // the position is 1, so index 2 is popped and the new command takes its place.
    while (int(undoStack.size()) > undoPosition + 1)
        undoStack.pop_back();
    owned->Do();
    undoStack.push_back(std::move(owned));
    ++undoPosition;
}

// --- Factories (editor side) ---

bool LiveTrack::EraseAtPosition()
{
    std::vector<LiveTrackNote> saved;
    {
        const juce::ScopedLock sl(lock);
        const double at = std::floor(position.load() + 0.5);
        // The limits are tested before the cast, as converting a double outside the int32_t range
        // is undefined.
        const int32_t time = at <= double(INT32_MIN) ? INT32_MIN : at >= double(INT32_MAX) ? INT32_MAX : int32_t(at);
        for (const auto& n : notes)
            if (n.gridTime == time)
                saved.push_back(n);
    }
    return QueueCommand(new EraseCommand(*this, std::move(saved)));
}

bool LiveTrack::EraseSelection()
{
    const juce::ScopedLock sl(lock);
    return QueueCommand(new EraseCommand(*this, CopiesOfRange(notes, selectionFirst, selectionEnd)));
}

// The cast drops the fraction of the step; Do snaps the grid times again. With a sixteenth of
// 187.5 the offset is 187, and a note at 188 still lands on 375.
bool LiveTrack::MoveSelectionBack() { return QueueCommand(new MoveBeatCommand(*this, -int32_t(sixteenth.load()))); }

bool LiveTrack::MoveSelectionForward() { return QueueCommand(new MoveBeatCommand(*this, int32_t(sixteenth.load()))); }

bool LiveTrack::ClearPin(int32_t gridTime, int32_t fixedValue)
{
    return QueueCommand(new ClearPinCommand(*this, gridTime, fixedValue));
}

bool LiveTrack::PasteChord(const ChordVoicing& voicing, int32_t gridTime)
{
    return QueueCommand(new PasteChordCommand(*this, gridTime, voicing));
}

bool LiveTrack::PasteSelection(int32_t gridTime)
{
    const juce::ScopedLock sl(lock);
    std::vector<LiveTrackNote> replaced;
    // The window is half open and computed in 64 bits: a paste at 1000 replaces grid times 900 to
    // 1099.
    const int64_t from = int64_t(gridTime) - kPasteReach, to = int64_t(gridTime) + kPasteReach;
    for (const auto& n : notes)
        if (from <= n.gridTime && n.gridTime < to)
            replaced.push_back(n);
    return QueueCommand(new PasteSelectionCommand(*this, gridTime, selectionFirst, selectionEnd, std::move(replaced)));
}

bool LiveTrack::ApplyVoicing(const ChordVoicing& voicing)
{
    const juce::ScopedLock sl(lock);
    std::vector<LiveTrackNote> selected;
    for (const auto& n : CopiesOfRange(notes, selectionFirst, selectionEnd))
        if (n.dropped == 0)
            selected.push_back(n);
    return QueueCommand(new TransposeCommand(*this, std::move(selected), voicing));
}

// --- The commands (annotation thread, note lock held) ---

void LiveTrack::EraseCommand::Do()
{
    // Only the last note's result counts. An empty list leaves this false, so the
    // savedNotes.front() below is not reached without a note.
    bool lastErased = false;
    for (const auto& n : savedNotes)
        lastErased = track.EraseNote(n);
    if (!lastErased)
        return;
    // The selection moves to the group before the erased notes.
    const auto& notes = track.Notes();
    int found = -1;
    if (!notes.empty())
    {
        // The search bound is one millisecond before the first erased onset, or the last remaining
        // note's grid time if that is earlier.
        const int32_t e = std::min(notes.back().gridTime, Offset(savedNotes.front().onset, -1));
        for (int i = int(notes.size()) - 1; i >= 0 && found < 0; --i)
            if (notes[size_t(i)].dropped == 0 && notes[size_t(i)].gridTime <= e)
                found = i;
    }
    if (found < 0)
    {
        track.selectionFirst = -1;
        return;
    }
    track.SelectGroupAt(notes[size_t(found)].onset);
    track.IdentifySelectionChord();
}

void LiveTrack::EraseCommand::Undo()
{
    for (const auto& n : savedNotes)
        track.InsertNote(n);
}

void LiveTrack::MoveBeatCommand::Do()
{
    // The selection is read when the command runs, not when it was queued, so commands executed in
    // between are taken into account.
    savedNotes = CopiesOfRange(track.Notes(), track.selectionFirst, track.selectionEnd);
    insertedNotes.clear();
    if (savedNotes.empty())
        return;
    // All originals leave before any moved note enters. Otherwise a moved note could share onset
    // and pitch with one still waiting to be erased, and EraseNote might take the wrong one.
    for (const auto& n : savedNotes)
        track.EraseNote(n);
    const float step = track.sixteenth.load();
    for (auto moved : savedNotes)
    {
        moved.gridTime = SnappedGridTime(moved.gridTime, offset, step);
        moved.onset = Offset(moved.onset, offset);
        // InsertNote returns a reference into the list, which the next insertion may invalidate;
        // push_back keeps a copy.
        insertedNotes.push_back(track.InsertNote(moved));
    }
    track.SelectGroupAt(insertedNotes.front().onset);
    track.IdentifySelectionChord();
}

void LiveTrack::MoveBeatCommand::Undo()
{
    if (savedNotes.empty())
        return;
    for (const auto& n : insertedNotes)
        track.EraseNote(n);
    for (const auto& n : savedNotes)
        track.InsertNote(n);
    track.SelectGroupAt(savedNotes.front().onset);
    track.IdentifySelectionChord();
}

void LiveTrack::ClearPinCommand::Do()
{
    savedNotes.clear();
    for (auto& n : track.notes)
        if (n.gridTime == gridTime)
        {
            // The copy is taken before fixed is overwritten, so it holds the old value.
            savedNotes.push_back(n);
            n.fixed = fixedValue;
        }
    track.positionPins.erase(gridTime);
    track.gripPins.erase(gridTime);
    track.IdentifySelectionChord();
}

void LiveTrack::ClearPinCommand::Undo()
{
    for (auto& n : track.notes)
    {
        if (n.gridTime != gridTime)
            continue;
        // Within one grid time the MIDI note identifies the record. The whole saved note is
        // written back, not just its fixed value; a note without a saved counterpart stays as it
        // is.
        const auto saved = std::find_if(savedNotes.begin(), savedNotes.end(),
                                        [&n](const LiveTrackNote& s) { return s.note == n.note; });
        if (saved != savedNotes.end())
            n = *saved;
    }
    track.IdentifySelectionChord();
}

void LiveTrack::PasteChordCommand::Do()
{
    uint8_t frets[Grip::kStrings];
    // A negative fret in the voicing means a silent string; it becomes kNotPlayed, which
    // InsertVoicing skips.
    for (int s = 0; s < Grip::kStrings; ++s)
        frets[s] = voicing.frets[size_t(s)] < 0 ? Grip::kNotPlayed : uint8_t(voicing.frets[size_t(s)]);
    track.InsertVoicing(gridTime, frets);
    track.SelectGroupAt(gridTime);
    track.IdentifySelectionChord();
}

void LiveTrack::PasteChordCommand::Undo()
{
    for (int s = 0; s < Grip::kStrings; ++s)
    {
        const int fret = voicing.frets[size_t(s)];
        if (fret < 0)
            continue;
        LiveTrackNote n;
        // Onset and MIDI note are all EraseNote compares, so the other fields can keep their
        // defaults.
        n.onset = gridTime;
        n.note = GuitarTuning::Standard().NoteAt(s, fret);
        track.EraseNote(n);
    }
}

void LiveTrack::PasteSelectionCommand::Do()
{
    // Copied before the erasures, which may remove selected notes and would shift the indices of
    // the rest.
    std::vector<LiveTrackNote> copies = CopiesOfRange(track.Notes(), selectionFirst, selectionEnd);
    for (const auto& n : replacedNotes)
        track.EraseNote(n);
    pastedNotes.clear();
    for (auto copy : copies)
    {
        // Every copy gets the same time, so a selection spread over time is pasted as one
        // simultaneous chord.
        copy.onset = copy.gridTime = gridTime;
        pastedNotes.push_back(track.InsertNote(copy));
    }
    track.IdentifySelectionChord();
}

void LiveTrack::PasteSelectionCommand::Undo()
{
    for (const auto& n : pastedNotes)
        track.EraseNote(n);
    for (const auto& n : replacedNotes)
        track.InsertNote(n);
    track.IdentifySelectionChord();
}

// Changes strings, not pitches: each note moves to the first string on which the voicing sounds
// its MIDI note. A note the voicing lacks keeps its string.
void LiveTrack::TransposeCommand::Do()
{
    savedNotes.clear();
    for (const auto& selected : selectedNotes)
    {
        LiveTrackNote* n = track.FindNote(selected.onset, selected.note);
        if (n == nullptr)
            continue;
        savedNotes.push_back(*n);
        for (int s = 0; s < Grip::kStrings; ++s)
        {
            const int fret = voicing.frets[size_t(s)];
            if (fret >= 0 && track.tuning.NoteAt(s, fret) == n->note)
            {
                n->string = s;
                n->fixed = -1;
                break;
            }
        }
    }
}

void LiveTrack::TransposeCommand::Undo()
{
    // Do leaves onset and pitch alone, so the saved values still find the note.
    for (const auto& saved : savedNotes)
        if (LiveTrackNote* n = track.FindNote(saved.onset, saved.note))
            *n = saved;
    track.IdentifySelectionChord();
}
