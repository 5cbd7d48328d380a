// The live track's queues under load: a thread standing in for the audio thread pushes a million
// finished notes while the track's own thread drains them slowly and a third thread edits and
// undoes; every note that reaches the list arrives whole. Also built under ThreadSanitizer.
#include "modules/looper/livetrack/LiveTrack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

namespace live_track_concurrency
{
constexpr int kNotes = 1000000;

// A value every field of the recorded note contributes to, kept in its reserved field.
int32_t CheckOf(const LiveTrackNote& n)
{
    uint32_t h = 2166136261u;
    for (int32_t v : { n.onset, n.gridTime, n.note, n.level, n.length, n.group, n.chordSegment, n.line })
        h = (h ^ uint32_t(v)) * 16777619u;
    return int32_t(h | 1u); // never 0: pasted notes carry 0
}

LiveTrackNote Recorded(int i)
{
    LiveTrackNote n;
    n.onset = n.gridTime = i;
    n.note = 28 + i % 64;
    n.level = 1 + i % 100;
    n.length = 2 + i % 50;
    n.group = i;
    n.chordSegment = ~i;
    n.line = i * 7;
    n.reserved = CheckOf(n);
    return n;
}

bool Same(const LiveTrackNote& a, const LiveTrackNote& b)
{
    return a.onset == b.onset && a.gridTime == b.gridTime && a.note == b.note && a.string == b.string
           && a.fixedString == b.fixedString && a.reserved == b.reserved && a.group == b.group
           && a.chordSegment == b.chordSegment && a.dropped == b.dropped && a.line == b.line && a.fixed == b.fixed
           && a.level == b.level && a.length == b.length;
}
} // namespace live_track_concurrency

using namespace live_track_concurrency;

TEST(LiveTrackConcurrency, AMillionNotesAgainstASlowReaderArriveWholeWhileAnEditorEditsAndUndoes)
{
    auto track = std::make_unique<LiveTrack>();
    track->StartThread();
    std::atomic<bool> pushing { true };

    std::thread editor([&] {
        int k = 0;
        while (pushing.load())
        {
            track->PasteChord(ChordVoicing(nullptr, -1, 3, 2, 0, 1, 0), 2000000 + (k++ % 50) * 10);
            {
                const juce::ScopedLock sl(track->GetLock()); // holds the reader up
                track->SelectGroupAt(2000000);
                track->IdentifySelectionChord();
            }
            track->RequestUndo();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    int written = 0;
    for (int i = 0; i < kNotes; ++i)
        written += track->QueueNote(Recorded(i)) ? 1 : 0;
    pushing.store(false);
    editor.join();
    EXPECT_EQ(written, kNotes); // a full queue makes room by dropping its oldest

    // The thread drains what is left: the last note pushed stays queued until it does.
    const LiveTrackNote last = Recorded(kNotes - 1);
    for (int i = 0; i < 1000; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const juce::ScopedLock sl(track->GetLock());
        if (track->FindNote(last.onset, last.note) != nullptr)
            break;
    }
    const juce::ScopedLock sl(track->GetLock());
    EXPECT_NE(track->FindNote(last.onset, last.note), nullptr);
    int recorded = 0;
    for (const auto& n : track->Notes())
    {
        if (n.reserved == 0)
            continue; // a pasted note
        ++recorded;
        LiveTrackNote expected = Recorded(n.onset);
        expected.fixed = 0;
        ASSERT_TRUE(Same(expected, n)) << "note " << n.onset << " arrived torn";
    }
    EXPECT_GE(recorded, int(LiveTrackNoteQueue::kCapacity));
}
