/*
 * Feeds single blocks to the player's block step and checks what reaches the tracker, the voice
 * list, the output stage and the output. Each test puts processors into slots, usually installs a
 * recording stage, and calls Run, which builds the arguments and returns 1 if the block ran and 0
 * if it was refused. A new stage is swapped in and prepared by the next block, so checks on it
 * need a Run first. Voices, controllers and tone settings are read back from the player's own
 * frame. The last tests cover the live track, including a block that meets its lock held by
 * another thread.
 */
#include "support/TestRackProcessor.h"

#include "engine/ScopedLoadMeter.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "modules/looper/livetrack/LiveTrack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
struct PlayerFixture : ::testing::Test
{
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };
    // A plain view of the stage for reading its records; ownership goes to the player with
    // SetOutputProcessing.
    TestOutputStage* stage = nullptr;
    StereoBlock output {};
    ControllerPairs controllers;

    std::shared_ptr<TestRackProcessor> Put(int slot)
    {
        auto p = std::make_shared<TestRackProcessor>();
        player.GetPluginManager(slot)->Install(p);
        return p;
    }
    std::shared_ptr<TestRackProcessor> PutTracker(std::vector<VoderirFrame::Voice> voices)
    {
        // Voices only reach the player while emits is set; tests switch it off to play a tracker
        // without a frame.
        auto t = Put(VoderirPlayer::kTrackerSlot);
        t->emits = true;
        SetVoices(*t, voices);
        return t;
    }
    static void SetVoices(TestRackProcessor& t, const std::vector<VoderirFrame::Voice>& voices)
    {
        // Clears first, so a second call replaces the emitted voices and a voice left out counts
        // as ended.
        t.emitted.voices.Clear();
        for (const auto& v : voices)
            t.emitted.voices.AddVoice(v);
    }
    // The default range from 2 to 1 is empty, so the stage passes its input on without running a
    // slot. Processing has to be enabled as well, or blocks run without ever calling the stage.
    void InstallStage(int first = 2, int last = 1)
    {
        stage = new TestOutputStage(first, last);
        player.SetOutputProcessing(stage);
        player.SetProcessingEnabled(true);
    }

    // One block of constant mono input.
    int Run(int rate = 44100, int count = 128, float value = 0.5f, int outputCount = 128)
    {
        SignalBuffer signal(count);
        auto* m = signal.AsMono();
        // Fills the whole array whatever the count, since count may be set above what the buffer
        // holds just to be refused.
        std::fill(m->samples, m->samples + kMaxSignalSamples, value);
        signal.count = count; // the constructor limits counts; a caller's buffer may not be
        return Run(signal, rate, outputCount);
    }
    int Run(SignalBuffer& signal, int rate = 44100, int outputCount = 128)
    {
        // Cleared before each block, so anything found in it afterwards was written by this block,
        // and a refused block reads as silence.
        output = {};
        output.count = outputCount;
        FrameArguments a;
        a.signal = &signal;
        a.output = &output;
        a.programNumber = 7;
        a.controllers = &controllers;
        a.sampleRate = rate;
        const int r = player.ProcessBlock(a);
        signal.Clear();
        return r;
    }
};

TEST_F(PlayerFixture, RunsOnlyBetween44100And48000HzAndUpTo256Samples)
{
    auto tracker = PutTracker({});
    InstallStage();
    struct Case
    {
        int rate, count, outputCount, ran;
    };
    // The limits from both sides: 44100 and 48000 run, 43999 and 48001 do not; 256 samples run,
    // and 257 is refused whether the input or the output claims it.
    const Case cases[] = { { 44100, 128, 128, 1 }, { 48000, 128, 128, 1 }, { 43999, 128, 128, 0 },
                           { 48001, 128, 128, 0 }, { 96000, 128, 128, 0 }, { 22050, 128, 128, 0 },
                           { 44100, 256, 256, 1 }, { 44100, 257, 128, 0 }, { 44100, 128, 257, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + " count " + std::to_string(c.count) + "/"
                     + std::to_string(c.outputCount));
        const int trackerCalls = tracker->audioCalls, stageCalls = stage != nullptr ? stage->calls : 0;
        // Slot 50 is empty, so its meter can only decay. It tells a block that ran (0.99) from a
        // refused one (1.0), while the block counter goes up in both cases.
        player.GetSlotLoadMeters()[50] = 1.0f;
        const int blocks = player.GetBlockCount();
        EXPECT_EQ(Run(c.rate, c.count, 0.5f, c.outputCount), c.ran);
        EXPECT_EQ(player.GetBlockCount(), blocks + 1);
        EXPECT_EQ(tracker->audioCalls - trackerCalls, c.ran);
        EXPECT_EQ(stage->calls - stageCalls, c.ran);
        EXPECT_FLOAT_EQ(player.GetSlotLoadMeters()[50], c.ran ? 0.99f : 1.0f);
        if (!c.ran)
            EXPECT_EQ(output.left[0], 0.0f);
        else
            EXPECT_FLOAT_EQ(output.left[0], 0.5f);
    }
}

TEST_F(PlayerFixture, StringLanesReachTheTrackerButTheRackHearsTheirMonoSumOverThree)
{
    auto tracker = PutTracker({});
    InstallStage();
    SignalBuffer signal(128);
    auto* lanes = signal.AsLanes();
    for (auto& b : lanes->blocks)
    {
        std::fill(b.left, b.left + 128, 0.3f);
        std::fill(b.right, b.right + 128, 0.3f);
    }
    ASSERT_EQ(Run(signal), 1);
    EXPECT_EQ(tracker->seenKind, Lanes);
    EXPECT_FLOAT_EQ(tracker->seenLanes.blocks[2].right[5], 0.3f);
    EXPECT_EQ(stage->inputKind, Mono);
    // Four lanes with two channels of 0.3 sum to 2.4, and a third of that is 0.8.
    EXPECT_NEAR(stage->inputLeft[0], 0.8f, 1e-6f);
    EXPECT_NEAR(stage->inputLeft[127], 0.8f, 1e-6f);
    EXPECT_NEAR(output.right[64], 0.8f, 1e-6f);
}

TEST_F(PlayerFixture, VoiceListFollowsTheTrackerWithinItsLimits)
{
    std::vector<VoderirFrame::Voice> voices;
    // Ids 2000 to 2016 at pitches 40 to 56, one voice more than the list takes. The level of 0.3
    // lies below the minimum of 1 on purpose.
    for (int i = 0; i < 17; ++i)
        voices.push_back(TrackerVoice(2000 + i, 40.0f + float(i), 0.3f));
    auto tracker = PutTracker(voices);
    tracker->emitted.flags = 2;
    tracker->emitted.lowestPitch = 30;
    InstallStage();
    ASSERT_EQ(Run(), 1);

    // A reference into the player's frame, so after the second block it shows the new list without
    // being fetched again.
    auto& list = player.GetFrame().voices;
    ASSERT_EQ(list.numVoices, 16); // the 17th is not taken in
    EXPECT_EQ(list.voices[15].id, 2015);
    EXPECT_EQ(player.GetFrame().lowestPitch, 30);
    EXPECT_EQ(stage->flagsSeen, 2);
    EXPECT_EQ(stage->numVoices, 16);
    const auto& first = list.voices[0];
    EXPECT_EQ(first.age, 1);
    EXPECT_EQ(first.note, 40);
    EXPECT_FLOAT_EQ(first.strike, 1.0f); // levels below 1 count as 1
    EXPECT_FLOAT_EQ(first.Level(), 1.0f);
    EXPECT_FLOAT_EQ(player.GetFrame().durationInMs, 128.0f / 44100.0f * 1000.0f);
    EXPECT_EQ(player.GetFrame().programChange, 7);

    // Voice 2003 ends: it leaves in the same block, the later voices keep their order, and the
    // voice that could not be taken in before now finds room.
    voices.erase(voices.begin() + 3);
    // Moves the remaining 16 voices a quarter tone up and to level 60. Known ids must take over
    // the new values and grow older, without being entered a second time.
    for (auto& v : voices)
        v.Update(v.Pitch() + 0.25f, 60.0f, 0.5f, 2.9f);
    SetVoices(*tracker, voices);
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(list.numVoices, 16);
    EXPECT_EQ(list.voices[2].id, 2002);
    EXPECT_EQ(list.voices[3].id, 2004);
    EXPECT_EQ(list.voices[15].id, 2016);
    // Age 1 marks 2016 as new in this block although the tracker had already sent it in the one
    // before; voices that were in the list are at 2.
    EXPECT_EQ(list.voices[15].age, 1);
    EXPECT_EQ(list.voices[0].age, 2);
    EXPECT_FLOAT_EQ(list.voices[0].Pitch(), 40.25f);
    EXPECT_FLOAT_EQ(list.voices[0].Level(), 60.0f);
    EXPECT_EQ(list.voices[0].note, 40); // the note of its start
}

TEST_F(PlayerFixture, NotesOutsideElevenToOneTwentySevenAreNotTakenIn)
{
    // The limits apply to the rounded note: 10.4 becomes 10 and 127.6 becomes 128, both outside,
    // while 10.6 becomes 11 and 127.4 becomes 127, both inside.
    auto tracker = PutTracker({ TrackerVoice(1, 10.4f), TrackerVoice(2, 127.6f), TrackerVoice(3, 10.6f),
                                TrackerVoice(4, 127.4f) });
    ASSERT_EQ(Run(), 1);
    auto& list = player.GetFrame().voices;
    ASSERT_EQ(list.numVoices, 2);
    EXPECT_EQ(list.voices[0].id, 3);
    EXPECT_EQ(list.voices[0].note, 11);
    EXPECT_EQ(list.voices[1].note, 127);
}

TEST_F(PlayerFixture, NoTrackerFrameEmptiesTheVoiceListAndTheBlockStillRuns)
{
    auto tracker = PutTracker({ TrackerVoice(1, 60.0f) });
    InstallStage();
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(player.GetFrame().voices.numVoices, 1);
    tracker->emits = false;
    // From here the tracker returns no frame at all. The voice from the first block must not stay
    // in the list, or it would sound on with nothing to end it.
    tracker->answersFrame = false;
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(player.GetFrame().voices.numVoices, 0);
    // Now the slot itself is empty. The local pointer keeps the processor alive, but the player no
    // longer asks it for voices.
    player.ClearSlot(VoderirPlayer::kTrackerSlot, false);
    tracker->emits = true;
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(player.GetFrame().voices.numVoices, 0);
    EXPECT_EQ(stage->calls, 3);
}

TEST_F(PlayerFixture, LoadMetersDecayByNinetyNinePercentPerBlock)
{
    PutTracker({});
    auto* meters = player.GetSlotLoadMeters();
    meters[7] = 0.8f;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Run(), 1);
    float expected = 0.8f;
    // Multiplied step by step as the player does it, so float rounding matches; ten blocks take
    // 0.8 down to about 0.7235.
    for (int i = 0; i < 10; ++i)
        expected *= 0.99f;
    EXPECT_FLOAT_EQ(meters[7], expected);
    EXPECT_GT(meters[VoderirPlayer::kTrackerSlot], 0.0f); // the tracker's work was measured
}

TEST(ScopedLoadMeter, FoldsTheShareOfTheBlockIntoTheMeter)
{
    // 1 ms of work in a 2.9 ms block: 0.9 × meter + 0.1 × (1 / 2.9).
    EXPECT_NEAR(ScopedLoadMeter::Fold(0.5f, 0.001, 2.9f), 0.45 + 0.1 / 2.9, 1e-7);
    // Work is given in seconds and the block length in milliseconds: 0.0029 s fills a 2.9 ms block
    // completely, and one full block adds 0.1 to an empty meter.
    EXPECT_NEAR(ScopedLoadMeter::Fold(0.0f, 0.0029, 2.9f), 0.1, 1e-7);
    EXPECT_EQ(ScopedLoadMeter::Fold(0.5f, 0.001, 1.0f), 0.5f); // blocks of 1 ms or less leave it
    float meter = 0.0f;
    {
        // With the last argument false the meter is not touched when the scope ends.
        ScopedLoadMeter m(&meter, 2.9f, false);
    }
    EXPECT_EQ(meter, 0.0f);
    {
        ScopedLoadMeter m(&meter, 2.9f);
        // Sleeps a little longer than the block, so the share is at least 1 and the meter gets at
        // least about 0.1. Only a lower bound is checked, as a sleep may last longer than asked.
        juce::Thread::sleep(3);
    }
    EXPECT_GT(meter, 0.09f); // at least one whole block's share
}

TEST_F(PlayerFixture, FadesTheFirstUnmutedBlockInOnlyAfterAMutedOne)
{
    InstallStage();
    struct Case
    {
        uint8_t requested, muted;
        bool fades;
    };
    // All four combinations; only "was muted, no longer requested" fades. Both flags are set anew
    // for each case, so no case depends on the one before.
    for (const Case c : { Case { 0, 1, true }, Case { 1, 1, false }, Case { 0, 0, false }, Case { 1, 0, false } })
    {
        player.muteRequested = c.requested;
        player.muted = c.muted;
        ASSERT_EQ(Run(44100, 128, 1.0f), 1);
        if (c.fades)
        {
            // With an input of 1.0 the samples are the gain itself. The ramp starts at 0.0001 and
            // is still below 0.02 halfway, where a linear one would be near 0.5.
            EXPECT_NEAR(stage->inputLeft[0], 1e-4f, 1e-6f);
            EXPECT_LT(stage->inputLeft[64], 0.02f);
            EXPECT_GT(stage->inputLeft[127], 0.9f);
        }
        else
            EXPECT_FLOAT_EQ(stage->inputLeft[0], 1.0f);
    }
}

TEST_F(PlayerFixture, WithoutAStageOrWithProcessingOffTheOutputStaysSilent)
{
    auto effect = Put(2);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(output.left[0], 0.0f);

    // The range 2 to 2 makes this stage run the effect in slot 2.
    stage = new TestOutputStage(2, 2);
    player.SetOutputProcessing(stage);
    // The block counts as run, and it swaps the stage in and prepares it, but the output stays
    // silent.
    ASSERT_EQ(Run(), 1); // swapped in, but processing is not enabled yet
    EXPECT_EQ(stage->calls, 0);
    EXPECT_EQ(output.left[0], 0.0f);
    ASSERT_EQ(stage->prepareCalls.size(), 1u);
    EXPECT_EQ(stage->prepareCalls[0], std::make_pair(44100.0, 128));

    player.SetProcessingEnabled(true);
    effect->gain = 2.0f;
    ASSERT_EQ(Run(48000, 64, 0.25f, 64), 1);
    EXPECT_EQ(stage->calls, 1);
    EXPECT_EQ(stage->inputCount, 64);
    EXPECT_EQ(stage->outputKindOnEntry, Empty);
    EXPECT_EQ(stage->outputCountOnEntry, 64);
    // 0.25 at gain 2. The block also changes rate and length, and neither makes the player prepare
    // the stage again.
    EXPECT_FLOAT_EQ(output.left[10], 0.5f);
    EXPECT_FLOAT_EQ(output.right[63], 0.5f);
    EXPECT_EQ(stage->prepareCalls.size(), 1u); // the stage is prepared once, when it is swapped in
    EXPECT_EQ(player.GetOutputProcessing().get(), stage);
}

TEST_F(PlayerFixture, SlotThreeSplitsTheInputAndGathersTheToneSettings)
{
    InstallStage();
    ASSERT_EQ(Run(44100, 128, 0.5f), 1);
    EXPECT_EQ(stage->inputKind, Mono); // the signal itself
    EXPECT_EQ(stage->tone, nullptr);
    EXPECT_FALSE(stage->splitInput);

    auto split = Put(VoderirPlayer::kSplitInputSlot);
    auto whammy = Put(14);
    // The processors in slots 14 and 16 each write their own field of one shared record, so both
    // changes have to be there afterwards.
    whammy->tone = [](ToneSettings& t) { t.pitchRatio = 2.0f; };
    auto harmonics = Put(16);
    harmonics->tone = [](ToneSettings& t) { t.harmonicGains[3] = 0.25f; };
    Put(17); // fills nothing
    ASSERT_EQ(Run(44100, 128, 0.5f), 1);
    EXPECT_EQ(split->audioCalls, 1);
    EXPECT_EQ(split->seenKind, Stereo);
    EXPECT_EQ(stage->inputKind, Stereo);
    EXPECT_FLOAT_EQ(stage->inputLeft[100], 0.5f);
    // The mono input goes to the left channel only; the right one is silent.
    EXPECT_EQ(stage->inputRight[100], 0.0f);
    EXPECT_NE(stage->tone, nullptr);
    EXPECT_TRUE(stage->splitInput);
    const auto& tone = player.GetFrame().toneSettings;
    EXPECT_FLOAT_EQ(tone.pitchRatio, 2.0f);
    EXPECT_FLOAT_EQ(tone.harmonicGains[3], 0.25f);
    // A gain that no slot wrote keeps its neutral value of 1.
    EXPECT_FLOAT_EQ(tone.harmonicGains[4], 1.0f);
}

TEST_F(PlayerFixture, ControllersReplaceTheFrameListInOrder)
{
    controllers = { { 7, 100 }, { 1, 3 } };
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(player.GetFrame().controllers.size(), 2u);
    EXPECT_EQ(player.GetFrame().controllers[1].first, 1);
    EXPECT_EQ(player.GetFrame().controllers[1].second, 3);
    // One pair after two: the list must shrink to this entry, so pairs of the previous block are
    // not carried along.
    controllers = { { 64, 127 } };
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(player.GetFrame().controllers.size(), 1u);
    EXPECT_EQ(player.GetFrame().controllers[0].first, 64);
    EXPECT_EQ(player.GetFrame().playHead, &engine.GetPlayHeadInfo());
}

TEST_F(PlayerFixture, PrepareReachesTheStageAndReleaseEverySlotProcessor)
{
    InstallStage();
    // The stage has to be swapped in by a block before Prepare can reach it. That swap makes the
    // first prepare call, so the one from Prepare is at index 1.
    ASSERT_EQ(Run(), 1);
    player.Prepare(48000, 128);
    EXPECT_EQ(player.GetSampleRate(), 48000);
    ASSERT_EQ(stage->prepareCalls.size(), 2u);
    EXPECT_EQ(stage->prepareCalls[1], std::make_pair(48000.0, 128));
}
}

TEST_F(PlayerFixture, AStopRequestedFromAnotherThreadIsServedByTheNextBlock)
{
    ASSERT_TRUE(player.StartLiveTrack(100));
    ASSERT_EQ(Run(), 1);
    ASSERT_TRUE(player.IsLiveTrackPlaying());
    // The request is only noted here. The block step ends the track itself, which is why the track
    // still plays until the next Run.
    player.RequestStopLiveTrack();
    EXPECT_TRUE(player.IsLiveTrackPlaying()); // the requesting thread leaves the track alone
    ASSERT_EQ(Run(), 1);
    EXPECT_FALSE(player.IsLiveTrackPlaying());
}

// While an operation on another thread holds the track, the block step leaves the track alone
// rather than wait; once it is free, a take playing back replaces the tracker's voices.
TEST_F(PlayerFixture, TheBlockStepSkipsABusyLiveTrackAndPlaysATakeInPlaceOfTheLiveInput)
{
    PutTracker({ TrackerVoice(77, 52.0f) });
    player.Prepare(44100, 128);
    ASSERT_TRUE(player.StartLiveTrack(100));
    const auto track = player.GetLiveTrack();
    std::atomic<bool> held { false }, release { false };
    std::thread holder([&] {
        // The flag is raised only after the lock is taken, so the block below is certain to meet a
        // held lock. If the block step waited for it, the test would hang, because release is set
        // only after that block returns.
        const juce::ScopedLock control(track->GetControlLock());
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    const double before = track->GetPosition();
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(track->GetPosition(), before);
    release = true;
    // Joining, and not just setting the flag, guarantees that the lock has been given up before
    // the next block tries it.
    holder.join();
    ASSERT_EQ(Run(), 1);
    EXPECT_GT(track->GetPosition(), before);

    player.StopLiveTrack();
    {
        // Notes are changed under the track's own lock, a different one from the control lock
        // above. The scope ends before the player calls that follow.
        const juce::ScopedLock sl(track->GetLock());
        LiveTrackNote n;
        n.note = 64;
        n.level = 70;
        n.length = 100;
        track->InsertNote(n);
    }
    // The earlier blocks moved the position on, so it is set back to the start before the take is
    // played.
    player.SetLiveTrackPosition(0);
    player.PlayLiveTrack();
    ASSERT_EQ(Run(), 1);
    ASSERT_EQ(player.GetFrame().voices.numVoices, 1);
    EXPECT_EQ(player.GetFrame().voices.voices[0].note, 64); // the take's note, not the tracker's 52
}
