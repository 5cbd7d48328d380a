#pragma once
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

struct VoderirFrame;

// One recorded note of a live track; crosses threads by value.
struct LiveTrackNote
{
    int32_t onset = 0;    // ms of play position when the note began
    int32_t gridTime = 0; // quantised onset
    int32_t note = 0;     // MIDI note; a held slot is active while this is above 0
    int32_t string = -1;
    int32_t fixedString = -1;
    int32_t reserved = 0;
    int32_t group = 0;
    int32_t chordSegment = 0;
    uint8_t dropped = 0;
    int32_t line = 0;
    int32_t fixed = 0;
    int32_t level = 0;  // loudness at the note's second frame, at least 1
    int32_t length = 0; // frames the note sounded
};

// Records what the player plays as notes on a tempo grid and keeps a play position. The player
// owns it and steps it once per block; finished notes leave the audio thread through a lock-free
// queue that the track's own thread drains into its event list.
class LiveTrack : private juce::Thread
{
public:
    static constexpr int kHeldNotes = 32;
    static constexpr int kQueueSize = 128;

    LiveTrack();
    ~LiveTrack() override;

    // Ends held notes and stops playback, rewinds, stores the tempo and a sixteenth of 15000 / tempo ms.
    void SetTempo(int tempo);
    // The audio-thread step for one block: records onsets and releases of the frame's voices while
    // recording and advances the position while playing.
    void Update(const VoderirFrame& frame) noexcept;
    // Sets the position and the play index (the last stored note starting at or before it, else -1).
    void Seek(int milliseconds);
    // A copy into the note queue; a full queue drops its oldest note first.
    bool QueueNote(const LiveTrackNote& note) noexcept;
    // Moves queued notes into the event list (the track's thread does this while it runs).
    void DrainQueue();

    void StartThread() { startThread(); }

    uint8_t recording = 0;
    uint8_t playing = 0;
    int32_t tempo = 100;
    float sixteenthMs = 150.0f;
    double position = 0.0;
    int32_t length = 0;
    LiveTrackNote heldNotes[kHeldNotes];
    std::vector<LiveTrackNote> events;
    int32_t countIn = 0;
    int32_t playIndex = 0;
    float frameMs = 5.8f;
    juce::CriticalSection lock; // guards the event list

private:
    void run() override;
    LiveTrackNote* HeldNoteFor(int note) noexcept;

    juce::AbstractFifo queueIndex { kQueueSize };
    LiveTrackNote queue[kQueueSize];
};
