// The annotation thread "LiveTrack": drains the note queue into the list, runs the edit
// commands and annotates the list afresh, sleeping while there is nothing to do.
#include "modules/looper/livetrack/LiveTrack.h"
#include "modules/looper/livetrack/LiveTrackCommands.h"

namespace
{
constexpr int kIdleSleepMs = 10;
} // namespace

void LiveTrack::DrainNotes()
{
    for (LiveTrackNote note; noteQueue.Pop(note);)
    {
        note.fixed = 0;
        if (note.level > 0)
        {
            const juce::ScopedLock sl(lock);
            InsertNote(note);
        }
    }
}

void LiveTrack::DrainCommands()
{
    while (Command* command = commandQueue.Pop())
    {
        ExecuteCommand(command);
        executedCommands.fetch_add(1);
    }
    commandQueue.TakeDropped(); // commands a full queue let go, destroyed here
}

void LiveTrack::run()
{
    for (;;)
    {
        while (!annotationRequest.load() && noteQueue.IsEmpty() && commandQueue.GetNumReady() == 0
               && !threadShouldExit())
            wait(kIdleSleepMs);
        if (threadShouldExit())
            return;
        annotationRequest.store(false);
        const bool purge = purgeRequest.load();

        DrainNotes();
        DrainCommands();
        RunAnnotationPass(purge); // does nothing on an empty list

        if (threadShouldExit())
            return;
    }
}
