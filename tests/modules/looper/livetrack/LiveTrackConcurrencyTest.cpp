// The live track's queues under load: a thread standing in for the audio thread pushes a million
// finished notes while the track's own thread drains them slowly and a third thread edits and
// undoes; every note that reaches the list arrives whole. Annotation passes after every note meet
// the block step and an editor, and a track destroyed mid-pass stops it. Also built under
// ThreadSanitizer.
#include "modules/looper/livetrack/LiveTrack.h"
#include "LiveTrackFrames.h"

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
    n.onset = n.gridTime = 40 * i; // a fast player's pace: the passes between drains stay short
    n.note = 28 + i % 64;
    n.level = 1 + i % 100;
    n.length = 2 + i % 50;
    n.group = i;
    n.chordSegment = ~i;
    n.line = i * 7;
    n.reserved = CheckOf(n);
    return n;
}

// The fields the recorder wrote; the annotation pass rewrites the others after every change.
bool Same(const LiveTrackNote& a, const LiveTrackNote& b)
{
    return a.onset == b.onset && a.note == b.note && a.fixedString == b.fixedString && a.reserved == b.reserved
           && a.fixed == b.fixed && a.level == b.level && a.length == b.length;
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
        LiveTrackNote expected = Recorded(n.onset / 40);
        expected.fixed = 0;
        ASSERT_TRUE(Same(expected, n)) << "note " << n.onset << " arrived torn";
    }
    EXPECT_GE(recorded, int(LiveTrackNoteQueue::kCapacity));
}

TEST(LiveTrackConcurrency, PassesAfterEveryNoteMeetTheAudioThreadsTryLockAndAnEditorAndEndWithTheTrack)
{
    auto track = std::make_unique<LiveTrack>();
    track->StartThread();
    {
        const juce::ScopedLock control(track->GetControlLock());
        track->SetTempo(100);
        track->StartRecording();
    }
    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 };

    // The block step as the player runs it: skipped while the control lock is busy; a note ends
    // every six blocks, so a pass follows nearly every block's note. Only blocks that stepped
    // count: while a stop waits for a pass to let go of the take, blocks go by unstepped.
    std::thread audio([&] {
        live_track_frames::FrameFeed feed(*track);
        for (int b = 0; playing.load(); ++b)
        {
            {
                const juce::ScopedTryLock control(track->GetControlLock());
                if (control.isLocked())
                {
                    const int k = b / 6;
                    if (b % 6 < 4)
                        feed.Step({ { 1000 + k, 40 + k % 30 } });
                    else
                        feed.Step({});
                    blocks.fetch_add(1);
                }
            }
            if (b % 32 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread editor([&] {
        for (int k = 0; playing.load(); ++k)
        {
            track->PasteChord(ChordVoicing(nullptr, -1, 3, 2, 0, 1, 0), 150 * (k % 40));
            track->SelectGroupAt(150 * (k % 40));
            track->IdentifySelectionChord();
            track->NextGrip();
            track->SetPositionPin(600 * (k % 7), k % 5);
            track->RequestUndo();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    // Recording, then playing the take back, then recording again, while the passes run.
    const auto waitBlocks = [&](int n) {
        const int until = blocks.load() + n;
        while (blocks.load() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    waitBlocks(1500);
    {
        const juce::ScopedLock control(track->GetControlLock());
        track->Stop();
        track->Play();
    }
    waitBlocks(1000);
    {
        const juce::ScopedLock control(track->GetControlLock());
        track->Stop();
        track->StartRecording();
    }
    // From the first stop on every pass removes the notes it drops, and of the notes struck
    // within one sixteenth it may keep only one: this take runs 1000 blocks past its count-in
    // (2.9 s, 19 sixteenths at 100 bpm).
    const int countInBlocks = int(float(LiveTrack::kCountInSixteenths) * 150.0f / live_track_frames::kFrameMs) + 1;
    waitBlocks(countInBlocks + 1000);
    playing.store(false);
    audio.join();
    editor.join();
    // The track's thread drains the notes the last blocks queued between its passes: on a loaded
    // machine that can come a while after the blocks.
    for (int i = 0; i < 3000; ++i)
    {
        {
            const juce::ScopedLock sl(track->GetLock());
            if (track->NumNotes() > 10)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        const juce::ScopedLock sl(track->GetLock());
        EXPECT_GT(track->NumNotes(), 10);
        for (const auto& n : track->Notes())
            EXPECT_LT(n.group, track->NumGripLists());
    }

    // A long take in the list, a note queued to start a pass over it, and the track destroyed
    // while the pass runs: the destructor's wait ends within one step of it.
    {
        const juce::ScopedLock sl(track->GetLock());
        for (int i = 0; i < 4000; ++i)
        {
            LiveTrackNote n = Recorded(i);
            n.onset = 60 * i;
            track->InsertNote(n);
        }
    }
    track->QueueNote(Recorded(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const auto before = std::chrono::steady_clock::now();
    track.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}
