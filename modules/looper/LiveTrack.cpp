/*
 * Turns the voices of successive frames into recorded notes. Update keeps sounding notes in held
 * slots and copies each to a queue once its voice disappears; DrainQueue then inserts the queued
 * notes into the event list by onset. Seek and DrainQueue share that list under the lock.
 */
#include "modules/looper/LiveTrack.h"
#include "modules/framework/VoderirFrame.h"

#include <cmath>

LiveTrack::LiveTrack() : juce::Thread("LiveTrack") { events.reserve(100000); }

// The thread uses the queue and event list, so it is asked to stop before those members are
// destroyed.
LiveTrack::~LiveTrack() { stopThread(1000); }

void LiveTrack::SetTempo(int newTempo)
{
    for (auto& held : heldNotes)
    {
        if (held.note > 0)
        {
            QueueNote(held);
            held = {};
        }
    }
    playing = 0;
    position = 0.0;
    tempo = newTempo;
    // Tempo 120 gives 125 ms; zero or a negative tempo falls back to 150 ms, the value for tempo
    // 100.
    sixteenthMs = newTempo > 0 ? 15000.0f / float(newTempo) : 150.0f;
}

LiveTrackNote* LiveTrack::HeldNoteFor(int note) noexcept
{
    LiveTrackNote* freeSlot = nullptr;
    for (auto& held : heldNotes)
    {
        // A slot already holding the note wins over a free one. Null means that all slots are
        // taken by other notes.
        if (held.note == note)
            return &held;
        if (held.note <= 0 && freeSlot == nullptr)
            freeSlot = &held;
    }
    return freeSlot;
}

void LiveTrack::Update(const VoderirFrame& frame) noexcept
{
    frameMs = frame.durationInMs;
    const int n = frame.voices.numVoices;
    if (recording != 0)
    {
        // Releases run before onsets, so slots freed in this frame can be reused by its new notes.
        for (auto& held : heldNotes)
        {
            if (held.note <= 0)
                continue;
            bool sounding = false;
            for (int i = 0; i < n && !sounding; ++i)
                sounding = frame.voices.voices[i].note == held.note;
            if (!sounding)
            {
                if (held.onset >= 0) // notes begun during the count-in are dropped
                    QueueNote(held);
                held = {};
            }
        }
        for (int i = 0; i < n; ++i)
        {
            const auto& v = frame.voices.voices[i];
            if (v.note <= 0)
                continue;
            LiveTrackNote* held = HeldNoteFor(v.note);
            if (held == nullptr)
                continue;
            if (v.age == 1)
            {
                *held = {};
                held->onset = held->gridTime = int32_t(std::floor(position + 0.5));
                // A voice is picked up just at age 1; one already sounding when recording starts
                // finds a slot without its note and is skipped below.
                held->note = v.note;
            }
            else if (held->note != v.note)
                continue;
            if (held->length == 1)
            {
                const float level = v.Level();
                held->level = level > 1.0f ? int32_t(std::floor(level + 0.5f)) : 1;
            }
            ++held->length;
        }
    }
    // Advancing last gives onsets the position at the start of the block.
    if (playing != 0)
        position += frameMs;
}

void LiveTrack::Seek(int milliseconds)
{
    position = milliseconds;
    const juce::ScopedLock sl(lock);
    playIndex = -1;
    for (int i = 0; i < int(events.size()); ++i)
        if (events[size_t(i)].dropped == 0 && events[size_t(i)].onset <= milliseconds)
            playIndex = i;
}

bool LiveTrack::QueueNote(const LiveTrackNote& note) noexcept
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto w = queueIndex.write(1);
        if (w.blockSize1 + w.blockSize2 == 1)
        {
            // The scoped write publishes the slot when it is destroyed, after this copy is
            // complete.
            queue[w.blockSize1 == 1 ? w.startIndex1 : w.startIndex2] = note;
            return true;
        }
        queueIndex.read(1); // full: the oldest note goes
    }
    return false;
}

void LiveTrack::DrainQueue()
{
    const juce::ScopedLock sl(lock);
    for (;;)
    {
        const auto r = queueIndex.read(1);
        if (r.blockSize1 + r.blockSize2 != 1)
            return;
        const auto& note = queue[r.blockSize1 == 1 ? r.startIndex1 : r.startIndex2];
        // Level is still 0 when a note lasted a single frame, so such blips are discarded here.
        if (note.level > 0)
        {
            auto at = events.end();
            // Searching from the end is short when notes arrive nearly in order; equal onsets keep
            // their arrival order.
            while (at != events.begin() && (at - 1)->onset > note.onset)
                --at;
            events.insert(at, note);
        }
    }
}

void LiveTrack::run()
{
    while (!threadShouldExit())
    {
        DrainQueue();
        wait(10);
    }
}
