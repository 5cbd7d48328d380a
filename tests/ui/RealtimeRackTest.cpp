// Sixty seconds of audio time through the real standalone processor, with the editor's frames
// running on another thread, the rack page open, a thread saving the rack every 200 ms, a MIDI
// port flooding a learning MIDI Device that another thread reloads 200 times, and a busy thread
// on every core: the audio thread never allocates, takes a blocking lock or waits, the sampler
// never sends a silent block, the Looper records and closes eight tracks a take, and the MIDI
// Output's port gets every note-on with its note-off, in order, never from the audio thread. The
// counter itself is checked first: it sees a mutex, a failed try-lock, a futex wait and a yield.
#include "FirstRunFolders.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeRack.h"
#include "support/UniqueTempFolder.h"
#include "modules/framework/ModulationDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <linux/futex.h>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The thread-sanitizer run of the same rack, many times slower, runs half a second of it and
// reloads the MIDI Device as fast as the reloads go, the blocks running on until they are done.
// Either way half the run's blocks follow the last reload: the last MIDI Device learns and plays.
#ifndef STRANDEL_REALTIME_RACK_SECONDS
#define STRANDEL_REALTIME_RACK_SECONDS 60.0
#define STRANDEL_REALTIME_RACK_BLOCKS_PER_RELOAD 40
#endif
constexpr double kRackSeconds = STRANDEL_REALTIME_RACK_SECONDS;
constexpr int kMidiDeviceReloads = 200;
constexpr int kRackBlocks = int(kRackSeconds * FrameDriver::audioRate / FrameDriver::audioBlock);

TEST(AudioThreadWaitCounter, CountsLocksFailedTryLocksWaitsAndYieldsOnTheWatchedThreadOnly)
{
    std::mutex m;
    std::timed_mutex held;
    held.lock();
    int word = 0;
    long locks = 0, failed = 0, waits = 0;
    {
        allocation_counter::ScopedAllocationWatch watch;
        { const std::lock_guard<std::mutex> guard(m); }
        EXPECT_FALSE(held.try_lock());
        syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0); // returns at once: word is 0
        std::this_thread::yield();
        locks = watch.Locks(), failed = watch.FailedTryLocks(), waits = watch.Waits();
        std::thread other([&] { const std::lock_guard<std::mutex> guard(m); });
        other.join();
        EXPECT_EQ(watch.Locks(), locks) << "another thread's lock";
    }
    held.unlock();
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(waits, 2);
}

TEST(RealtimeRack, SixtySecondsOfBlocksNeverAllocateLockOrWaitOnTheAudioThread)
{
    AcceptAgreement();
    const juce::File folder = UniqueTempFolder("realtime-rack");
    ASSERT_TRUE(folder.createDirectory());
    // The standalone program's rack: its MIDI Output sends to ports.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    FrameDriver driver;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    driver.AwaitStartupPatch();
    RealtimeRack rack(driver);
    ASSERT_TRUE(rack.Load(folder));
    const uint64_t commitsBefore = rack.Player().GetCommitCount();
    const int samplerBlocksBefore = RealtimeRack::SamplerBlocks().load();
    const int silentBefore = RealtimeRack::SilentSamplerBlocks().load();

    // Other work on every core, so that any thread may be descheduled at any point, inside a lock
    // the audio thread would wait on too. At the lowest priority, it slows the tests running
    // beside this one little.
    std::atomic<bool> busy { true };
    std::vector<std::thread> spinners;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        spinners.emplace_back([&busy] {
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
            volatile uint64_t work = 0;
            while (busy.load(std::memory_order_relaxed))
                work = work + 1;
        });

    std::optional<allocation_counter::ScopedAllocationWatch> watch;
    long allocations = -1, locks = -1, failedTryLocks = -1, waits = -1;
    rack.Run(kRackSeconds, [&] { watch.emplace(); },
             [&] {
                 allocations = watch->Count();
                 locks = watch->Locks();
                 failedTryLocks = watch->FailedTryLocks();
                 waits = watch->Waits();
                 watch.reset();
             },
             kMidiDeviceReloads, STRANDEL_REALTIME_RACK_BLOCKS_PER_RELOAD);
    busy = false;
    for (auto& t : spinners)
        t.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(waits, 0);
    // The try-locks the audio thread is meant to take (the table refresh against a commit, a
    // module's after-block step against its panel) skip their work when busy instead of waiting:
    // how often depends on the machine, so it is reported, not checked.
    RecordProperty("audio_thread_failed_try_locks", int(failedTryLocks));

    // The editor ran alongside, with the rack page open, and its edits reached the audio side.
    EXPECT_GT(rack.Frames(), 4 * RealtimeRack::kFramesPerSustainChange);
    EXPECT_TRUE(rack.RackPageOpen());
    EXPECT_GE(rack.Player().GetCommitCount(), commitsBefore + 2);
    // Each reload is an edit, and so is what the new MIDI Device learns.
    const int edits = rack.Frames() / RealtimeRack::kFramesPerSustainChange + rack.Frames() / RealtimeRack::kFramesPerRecordChange
                      + rack.TempoChoices() + 2 * rack.Reloads();
    EXPECT_LE(rack.Player().GetCommitCount(), commitsBefore + uint64_t(edits) + 2) << "the rack page commits only after an edit";
    EXPECT_GE(rack.Saves(), 5);
    EXPECT_GE(rack.TempoChoices(), 10);
    EXPECT_EQ(rack.Reloads(), kMidiDeviceReloads);
    RecordProperty("last_midi_device_reload_block", rack.LastReloadBlock());

    // The sampler held its notes through every block, and the Looper took them as eight tracks
    // that each stop closed.
    EXPECT_GE(RealtimeRack::SamplerBlocks().load() - samplerBlocksBefore, kRackBlocks);
    EXPECT_EQ(RealtimeRack::SilentSamplerBlocks().load() - silentBefore, 0);
    EXPECT_EQ(rack.MostTracksRecording(), LiveTracks::LiveTracksModule::kTracks);
    EXPECT_GE(rack.TakesOfAllTracksClosed(), 2);

    // The MIDI Device learned from the flood; what it learned reached the edit table.
    EXPECT_GT(RealtimeRack::Ports().floodCalls.load(), 1000);
    EXPECT_EQ(rack.Player().GetRenderModulations(RealtimeRack::kMidiDevice)[0].kind, ModulationDesc::CONTROLLER);
    // Every note-on reached the port before its note-off, and nothing was sent on the audio thread.
    auto* output = rack.ModuleIn<MIDIOutputModule>(RealtimeRack::kMidiOutput);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->WaitUntilSent(5000));
    EXPECT_EQ(output->GetDroppedForFullQueue(), 0);
    {
        auto& received = RealtimeRack::Ports().received;
        EXPECT_EQ(received.sentOnAudioThread.load(), 0);
        const std::lock_guard<std::mutex> hold(received.lock);
        std::vector<bool> sounding(16 * 128, false);
        int ons = 0, outOfOrder = 0;
        for (const juce::MidiMessage& m : received.notes)
        {
            const size_t key = size_t((m.getChannel() - 1) * 128 + m.getNoteNumber());
            if (m.isNoteOn())
                ++ons;
            outOfOrder += sounding[key] == m.isNoteOn() ? 1 : 0;
            sounding[key] = m.isNoteOn();
        }
        EXPECT_GT(ons, 100);
        EXPECT_EQ(outOfOrder, 0);
        EXPECT_LE(std::count(sounding.begin(), sounding.end(), true), 16) << "notes still sounding at the end";
    }

    ASSERT_NE(rack.Sustain(), nullptr);
    driver.Frame(); // commits the last change
    driver.ProcessBlock();
    EXPECT_EQ(rack.Sustain()->GetProcessKind(), rack.Sustain()->GetKind());
    driver.main.CollectClosedViews();
    driver.main.ReleaseStackedViews();
    folder.deleteRecursively();
}
