#pragma once
// The undoable edits of a live track. Factories on the editor side build them under the note lock
// and push them into the command queue; Do and Undo run on the annotation thread under the lock.
// Notes are found again by onset and MIDI note; a note that has gone is passed over.
#include "modules/looper/livetrack/LiveTrack.h"

#include <vector>

class LiveTrack::Command
{
public:
    explicit Command(LiveTrack& t) : track(t) {}
    virtual void Undo() = 0;
    virtual ~Command() = default;
    virtual void Do() = 0;

protected:
    LiveTrack& track;
};

class LiveTrack::EraseCommand : public Command
{
public:
    EraseCommand(LiveTrack& t, std::vector<LiveTrackNote> saved) : Command(t), savedNotes(std::move(saved)) {}
    void Undo() override;
    void Do() override;

private:
    std::vector<LiveTrackNote> savedNotes;
};

class LiveTrack::MoveBeatCommand : public Command
{
public:
    MoveBeatCommand(LiveTrack& t, int32_t by) : Command(t), offset(by) {}
    void Undo() override;
    void Do() override;

private:
    int32_t offset;
    std::vector<LiveTrackNote> savedNotes, insertedNotes;
};

class LiveTrack::ClearPinCommand : public Command
{
public:
    ClearPinCommand(LiveTrack& t, int32_t time, int32_t value) : Command(t), gridTime(time), fixedValue(value) {}
    void Undo() override;
    void Do() override;

private:
    int32_t gridTime, fixedValue;
    std::vector<LiveTrackNote> savedNotes;
};

class LiveTrack::PasteChordCommand : public Command
{
public:
    PasteChordCommand(LiveTrack& t, int32_t time, const ChordVoicing& v) : Command(t), gridTime(time), voicing(v) {}
    void Undo() override;
    void Do() override;

private:
    int32_t gridTime;
    ChordVoicing voicing;
};

class LiveTrack::PasteSelectionCommand : public Command
{
public:
    PasteSelectionCommand(LiveTrack& t, int32_t time, int first, int end, std::vector<LiveTrackNote> replaced)
        : Command(t), gridTime(time), selectionFirst(first), selectionEnd(end), replacedNotes(std::move(replaced))
    {
    }
    // Erases the pasted copies and puts the replaced notes back.
    void Undo() override;
    void Do() override;

private:
    int32_t gridTime;
    int selectionFirst, selectionEnd;
    std::vector<LiveTrackNote> replacedNotes, pastedNotes;
};

class LiveTrack::TransposeCommand : public Command
{
public:
    TransposeCommand(LiveTrack& t, std::vector<LiveTrackNote> selected, const ChordVoicing& v)
        : Command(t), selectedNotes(std::move(selected)), voicing(v)
    {
    }
    void Undo() override;
    void Do() override;

private:
    std::vector<LiveTrackNote> selectedNotes, savedNotes;
    ChordVoicing voicing;
};

// The queue's entry that asks for an undo (the queue holds no null entries); never executed.
class LiveTrackUndoRequest final : public LiveTrack::Command
{
public:
    using Command::Command;
    void Undo() override {}
    void Do() override {}
};
