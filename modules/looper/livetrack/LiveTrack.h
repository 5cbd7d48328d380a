#pragma once
#include "app/CommandFifo.h"
#include "modules/looper/Grip.h"
#include "modules/looper/GuitarTuning.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/looper/chords/ChordVoicing.h"
#include "modules/looper/livetrack/LiveTrackNote.h"
#include "modules/looper/livetrack/LiveTrackNoteQueue.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Records what the player plays as notes while a tempo grid runs, plays a take back, and lets an
// editor change the take through undoable commands that its own thread "LiveTrack" runs.
//
// Threads: the audio thread runs Update (the block step try-locks the control lock and skips the
// step while it is busy); the player's operations (SetTempo, Stop, StartRecording, Play, Seek) run
// under the control lock on their caller's thread; the annotation thread drains the note and
// command queues and makes every change of the note list under the note lock, which the audio
// thread only try-locks. Flags, speed, position, requests and the command count are atomics.
class ChordChooser;
class MelodyLineFinder;
class OnsetQuantiser;

class LiveTrack : private juce::Thread
{
public:
    class Command;
    class EraseCommand;
    class MoveBeatCommand;
    class ClearPinCommand;
    class PasteChordCommand;
    class PasteSelectionCommand;
    class TransposeCommand;

    static constexpr int kOpenNotes = 128;
    static constexpr int kReservedNotes = 100000;
    static constexpr int kSegments = 1000;
    static constexpr int kGripLists = 1000;
    static constexpr int kCommandSlots = 129; // 128 held
    static constexpr int kCountInSixteenths = 16;

    LiveTrack();
    ~LiveTrack() override;
    LiveTrack(const LiveTrack&) = delete;
    LiveTrack& operator=(const LiveTrack&) = delete;

    // Starts the annotation thread; without it no note reaches the list and no command runs.
    void StartThread() { startThread(); }

    // The lock the player's live-track operations hold; the block step only try-locks it.
    juce::CriticalSection& GetControlLock() noexcept { return controlLock; }
    // Guards the note list, the pins, the selection and the grip lists.
    juce::CriticalSection& GetLock() noexcept { return lock; }

    // --- Recorder (the player's operations, under the control lock) ---
    // Stops, clears the take, both pin maps and the segment positions, stores the tempo (below 1
    // counts as 1) with its sixteenth and moves to 0.
    void SetTempo(int32_t bpm);
    // Clears the output voices and the running flag; a recording flushes its open notes into the
    // note queue, asks for a purging pass, ends and moves to 0.
    void Stop();
    // The same from the block step (a stop another thread asked for): it waits for no lock, and
    // leaves the play index to the next seek or play when the note lock is busy.
    void StopOnAudioThread() noexcept;
    // A new take: output voices cleared, running and recording, no open note, an empty list and an
    // empty note queue, speed 100 % and a bar of count-in before 0.
    void StartRecording();
    // Running without recording, from the current position: the take plays back.
    void Play();
    // Recording armed without running (the player's rearm).
    void Rearm() noexcept { recording.store(true); }
    // The position and the play index: the last note, not dropped, starting at or before it.
    void Seek(int32_t milliseconds);

    // The audio-thread step of one rack block: records the frame's voices while recording, moves
    // the position while running, and while playing back writes the take's sounding notes into
    // the frame (whose voices the player emptied). Never allocates, locks or waits.
    void Update(VoderirFrame& frame) noexcept;
    // A copy into the note queue; a full queue drops its oldest note and tries once more.
    bool QueueNote(const LiveTrackNote& note) noexcept { return noteQueue.Push(note); }

    bool IsRunning() const noexcept { return running.load(); }
    bool IsRecording() const noexcept { return recording.load(); }
    int32_t GetTempo() const noexcept { return tempo.load(); }
    float GetSixteenth() const noexcept { return sixteenth.load(); }
    double GetPosition() const noexcept { return position.load(); }
    int32_t GetSpeed() const noexcept { return speed.load(); }
    void SetSpeed(int32_t percent) noexcept { speed.store(percent); }
    float GetFrameLength() const noexcept { return frameLength.load(); }
    int32_t GetPlayIndex() const noexcept { return playIndex.load(); }
    int32_t GetExecutedCommands() const noexcept { return executedCommands.load(); }
    bool IsAnnotationRequested() const noexcept { return annotationRequest.load(); }
    bool IsPurgeRequested() const noexcept { return purgeRequest.load(); }
    // The active open note of a MIDI note; none for an inactive one or a note outside 0..127.
    const LiveTrackNote* OpenNote(int midiNote) const noexcept;
    // The voices the take is playing (the audio thread writes them).
    const VoderirFrame& GetOutputFrame() const noexcept { return *outputFrame; }

    // --- The annotation thread's steps (also for callers that run the track without it) ---
    // Every queued note into the list (fixed cleared), unless its level is not above 0.
    void DrainNotes();
    // Every queued command through the undo stack, each counted.
    void DrainCommands();
    // The annotation pass over the whole note list under the note lock: onset groups, the melodic
    // line, grid times, dropped notes and grip lists, chord segments, hand positions and strings;
    // with purge, the dropped notes are then removed. Between its steps it stops when the thread
    // is asked to exit, and then answers false.
    bool RunAnnotationPass(bool purge);
    // Groups not wholly on the melodic line leave it, and so does a line note with no line
    // neighbour; groups are renumbered from 1 (each line note a group of its own) and the line's
    // runs numbered.
    void NumberGroupsAndRuns();
    // Onset groups by grid time, numbered from 0: of equal MIDI notes in a group the longest
    // stays, then notes are dropped one at a time until one hand can play the rest, whose grips
    // fill the group's grip list.
    void GroupAndPrune();

    // --- Note queries and changes (under the note lock) ---
    // The time of a note is its onset, or its grid time where asked for; dropped notes are passed
    // over unless included.
    const std::vector<LiveTrackNote>& Notes() const noexcept { return notes; }
    // The list for the annotation pass and its annotators, which write the notes' annotations.
    std::vector<LiveTrackNote>& EditNotes() noexcept { return notes; }
    int NumNotes() const noexcept { return int(notes.size()); }
    // First index in first..last (both included) whose time is at least the time; -1 if none.
    int LowerBound(int32_t time, int first, int last, bool byGrid) const noexcept;
    // First note whose time is at least the time: 0 for an empty list, the count when none.
    int FirstNoteAtOrAfter(int32_t time, bool includeDropped, bool byGrid) const noexcept;
    // Last note whose time is at most the time (limited to the last note's time); -1 if none.
    int LastNoteAtOrBefore(int32_t time, bool includeDropped, bool byGrid) const noexcept;
    const LiveTrackNote* NoteAtOrAfter(int32_t time, bool includeDropped, bool byGrid) const noexcept;
    int LastNoteBeforePosition(bool byGrid) const noexcept;
    // The note nearest the time (a later one wins ties), or only one at or after it; -1 for none.
    int NearestNote(int32_t time, bool atOrAfterOnly, bool includeDropped, bool byGrid) const noexcept;
    // Every note, dropped or not, with from <= time < to.
    void CollectNotesInRange(int32_t from, int32_t to, bool byGrid, std::vector<LiveTrackNote*>& out);
    // The note at index and the following notes with the same grid time (or group); the index after.
    int CollectOnsetGroup(int index, std::vector<LiveTrackNote*>& out);
    int CollectGripGroup(int index, std::vector<LiveTrackNote*>& out);

    // After the last note whose onset is at most the new one's (equal onsets keep arrival order).
    LiveTrackNote& InsertNote(const LiveTrackNote& note);
    // A note at the time on every string whose fret is not Grip::kNotPlayed, its string fixed.
    void InsertVoicing(int32_t time, const uint8_t (&frets)[Grip::kStrings]);
    // Copies of the notes first..end at the time.
    void InsertCopies(int32_t time, int first, int end);
    void EraseNoteAt(int index);
    // The first note with the same onset and MIDI note; whether one was found.
    bool EraseNote(const LiveTrackNote& note);
    // The first note with the same onset and MIDI note; none when it has gone.
    LiveTrackNote* FindNote(int32_t onset, int32_t midiNote) noexcept;

    // --- Edits: the editor side builds commands; the annotation thread runs them ---
    bool EraseAtPosition();
    bool EraseSelection();
    bool MoveSelectionBack();
    bool MoveSelectionForward();
    bool ClearPin(int32_t gridTime, int32_t fixedValue);
    bool PasteChord(const ChordVoicing& voicing, int32_t gridTime);
    bool PasteSelection(int32_t gridTime);
    bool ApplyVoicing(const ChordVoicing& voicing);
    // Asks the annotation thread to undo the last executed command.
    bool RequestUndo();
    // Takes the command into the command queue; a full queue lets its oldest command go unrun.
    bool QueueCommand(Command* command);
    // The undo stack's step for one entry of the command queue; null undoes. Takes the command.
    void ExecuteCommand(Command* command);
    int GetUndoPosition() const noexcept { return undoPosition; }
    int GetUndoStackSize() const noexcept { return int(undoStack.size()); }

    // Direct operations under the note lock.
    bool NextGrip();
    bool PreviousGrip();
    void SelectGroupAt(int32_t time);
    void IdentifySelectionChord();
    // A hand position pinned at a grid time (no command adds one).
    void SetPositionPin(int32_t gridTime, int32_t handPosition);
    void SetSelection(int first, int end);
    int GetSelectionFirst() const noexcept { return selectionFirst; }
    int GetSelectionEnd() const noexcept { return selectionEnd; }
    int GetSelectionRoot() const noexcept { return selectionRoot; }
    int GetSelectionQuality() const noexcept { return selectionQuality; }
    int GetSelectionVoicing() const noexcept { return selectionVoicing; }
    std::map<int32_t, int32_t>& PositionPins() noexcept { return positionPins; }
    std::map<int32_t, int32_t>& GripPins() noexcept { return gripPins; }
    // One list of grips per onset group (a group past the lists gets the last); the annotation
    // pass fills them, with as many lists as the take has groups (at least 1000).
    std::vector<Grip>& GripList(int group) noexcept;
    int NumGripLists() const noexcept { return int(gripLists.size()); }
    // The hand position of each chord segment, by segment number (at least 1000 entries).
    std::vector<int32_t>& SegmentPositions() noexcept { return segmentPositions; }
    const ChordMap& GetChordMap() const noexcept { return chordMap; }
    const GuitarTuning& GetTuning() const noexcept { return tuning; }

private:
    void run() override;
    void BuildChordMap();
    bool StepGrip(int step);
    // The note at index and the following notes with the same value of the field.
    int CollectRun(int index, int32_t LiveTrackNote::*field, std::vector<LiveTrackNote*>& out);
    void Halt(bool mayWait) noexcept;
    int PlayIndexAt(double time) const noexcept;
    void RecordVoices(const VoderirFrame& frame) noexcept;
    void PlayBack() noexcept;
    void ClearOutputVoices() noexcept;
    int32_t TimeOf(const LiveTrackNote& n, bool byGrid) const noexcept { return byGrid ? n.gridTime : n.onset; }

    std::vector<std::unique_ptr<Command>> undoStack;
    int undoPosition = -1;
    juce::CriticalSection lock;
    juce::CriticalSection controlLock;
    std::atomic<double> position { 0.0 };
    int selectionRoot = -1, selectionQuality = -1, selectionVoicing = -1;
    GuitarTuning tuning = GuitarTuning::Standard();
    ChordMap chordMap;
    std::vector<LiveTrackNote> notes;
    LiveTrackNote openNotes[kOpenNotes];
    LiveTrackNoteQueue noteQueue;
    PointerFifo<Command, kCommandSlots> commandQueue;
    std::unique_ptr<VoderirFrame> followerFrame, outputFrame;
    std::atomic<int32_t> playIndex { 0 };
    std::atomic<int32_t> tempo { 100 };
    std::atomic<float> sixteenth { 150.0f };
    std::atomic<float> frameLength { 5.8f };
    std::atomic<bool> running { false }, recording { false };
    std::atomic<int32_t> executedCommands { 0 };
    std::atomic<int32_t> speed { 100 };
    std::atomic<bool> annotationRequest { false }, purgeRequest { false };
    int selectionFirst = 0, selectionEnd = 0;
    std::vector<int32_t> segmentPositions;
    std::map<int32_t, int32_t> positionPins, gripPins;
    std::vector<std::vector<Grip>> gripLists;
    // The annotation pass's working tables, kept from pass to pass.
    std::unique_ptr<MelodyLineFinder> lineFinder;
    std::unique_ptr<OnsetQuantiser> quantiser;
    std::unique_ptr<ChordChooser> chordChooser;

    // Playback bookkeeping of the audio thread: onsets up to this position have started; the
    // longest note of the take bounds how far back a sounding note can have begun.
    double startedUpTo = -1.0;
    std::atomic<int32_t> longestNote { 0 }; // frames
    std::unique_ptr<VoderirFrame::VoiceVector> endedVoices;
};
