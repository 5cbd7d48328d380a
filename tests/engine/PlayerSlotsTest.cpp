/*
 * Drives a player through its public calls on one thread and checks what each call leaves behind
 * in the slots, their records, the modulation tables, the rack layout and the live track. A
 * modulation change goes into the edit table first, CommitModulations copies it to the committed
 * table, and the next block copies that to the process table, so the tests keep to the order set,
 * commit, block. Modules are put in a slot together with a hand-filled record, because searches by
 * host id read the record. A removed processor goes to the engine's retired list and dies in a
 * later Update. The last two tests look at the engine's side: how it finds, runs and finally
 * destroys its player.
 */
#include "support/TestRackProcessor.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/looper/livetrack/LiveAudio.h"
#include "modules/looper/livetrack/LiveTrack.h"
#include "support/RecordingPlayer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct SlotsFixture : ::testing::Test
{
    // The player keeps a pointer to the engine. Members are destroyed in reverse order, so the
    // engine has to be declared first to outlive it.
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };

    // Rows of 100 entries: slot 5, parameter 2 is entry 502. Nothing is checked here, so the
    // arguments must lie in 0..99.
    ModulationDesc& Edit(int slot, int parameter) { return player.GetEditTable()[slot * 100 + parameter]; }
    // What the block step works from. It shows a change only after a commit and a following block
    // that got the controls lock.
    ModulationDesc& Process(int slot, int parameter) { return player.GetProcessTable()[slot * 100 + parameter]; }

    ModulationDesc Cable(int slot, int parameter)
    {
        ModulationDesc d(ModulationDesc::CABLE);
        // The source has to point into the edit table, since the table copies re-point such
        // addresses to the same index in their own table.
        d.cableSource = &Edit(slot, parameter);
        d.sourceHost = slot;
        d.sourceParameter = parameter;
        return d;
    }
    // A module with a host id in a slot, with its record filled as a module load leaves it.
    std::shared_ptr<TestRackProcessor> Place(int slot, int hostId)
    {
        // The returned pointer is a second owner. While a test keeps it, the processor survives
        // its removal from the slot and stays on the retired list.
        auto p = std::make_shared<TestRackProcessor>();
        player.GetPluginManager(slot)->Install(p);
        auto* info = player.GetSlotInfo(slot);
        info->hostId = hostId;
        info->slotIndex = slot;
        info->name = "module " + std::to_string(hostId);
        info->SetColour(0xff336699);
        return p;
    }
    // Runs one block of 128 mono samples at 44100 Hz, about 2.9 ms, and passes on the player's
    // answer, which is 1 when the block ran.
    int Block()
    {
        SignalBuffer signal(128);
        signal.AsMono();
        StereoBlock out {};
        out.count = 128;
        FrameArguments a;
        a.signal = &signal;
        a.output = &out;
        a.sampleRate = 44100;
        return player.ProcessBlock(a);
    }
};

TEST_F(SlotsFixture, ClearSlotEmptiesTheSlotItsRecordAndEveryCableIntoIt)
{
    auto module = Place(5, 3400);
    // Gives the entry a value other than zero, so that the zero scale checked below proves a
    // reset.
    Edit(5, 2).SetValue(0.7);
    ASSERT_TRUE(player.SetModulation(9, 4, Cable(5, 2)));
    ASSERT_TRUE(player.SetModulation(5, 3, Cable(9, 0))); // a cable out of the slot goes with the row
    ASSERT_TRUE(player.SetModulation(9, 5, Cable(6, 1))); // a cable between other slots stays

    // With true, row 5 is reset and so are cables elsewhere that read from it: entry 904 goes
    // because its source is 502, while 905 stays because its source is 601.
    ASSERT_TRUE(player.ClearSlot(5, true));
    EXPECT_TRUE(player.GetPluginManager(5)->IsEmpty());
    EXPECT_EQ(engine.NumRetired(), 1u);
    const auto* info = player.GetSlotInfo(5);
    EXPECT_EQ(info->hostId, 0);
    EXPECT_EQ(info->slotIndex, 0);
    EXPECT_TRUE(info->name.empty());
    EXPECT_EQ(info->GetColour(), 0xff000000u);
    EXPECT_EQ(info->appearance.width, 0.0f);
    EXPECT_EQ(Edit(5, 2).kind, ModulationDesc::ZERO);
    EXPECT_EQ(Edit(5, 2).scale, 0.0f);
    EXPECT_EQ(Edit(5, 3).kind, ModulationDesc::ZERO);
    EXPECT_EQ(Edit(9, 4).kind, ModulationDesc::ZERO);
    EXPECT_EQ(Edit(9, 5).kind, ModulationDesc::CABLE);

    // Without resetting controls only the slot and its record go.
    Place(6, 3401);
    // Entry 905 reads from slot 6, so it would be reset here if the second argument were true.
    ASSERT_TRUE(player.ClearSlot(6, false));
    EXPECT_EQ(Edit(9, 5).kind, ModulationDesc::CABLE);
    EXPECT_EQ(engine.NumRetired(), 2u);

    // Retired processors are destroyed by the engine's housekeeping once nothing else holds them.
    module.reset();
    // Two processors are on the list, so housekeeping runs twice; the test does not rely on one
    // call releasing both.
    engine.Update();
    engine.Update();
    EXPECT_EQ(engine.NumRetired(), 0u);
}

TEST_F(SlotsFixture, SlotNumbersOutsideTheRackAreRefused)
{
    // -1 and 100 are the nearest numbers outside 0..99, the others lie far out.
    for (int slot : { -1, 100, 1000, -100000 })
    {
        EXPECT_EQ(player.GetPluginManager(slot), nullptr);
        EXPECT_EQ(player.GetSlotInfo(slot), nullptr);
        EXPECT_EQ(player.GetProcessor(slot), nullptr);
        EXPECT_FALSE(player.ClearSlot(slot, true));
        EXPECT_EQ(player.GetRenderModulations(slot), nullptr);
        EXPECT_EQ(player.GetProcessModulations(slot), nullptr);
        EXPECT_FALSE(player.SetModulation(slot, 0, ModulationDesc()));
        player.SetParameterFlags(slot, 0, 3);
        EXPECT_EQ(player.GetParameterFlags(slot, 0), 0);
        // The parameter needs its own check: in rows of 100, slot 0 with parameter 100 would land
        // on slot 1, parameter 0.
        player.SetParameterFlags(0, slot, 3);
        EXPECT_EQ(player.GetParameterFlags(0, slot), 0);
    }
    // The last valid pair. Flags nobody has set read 7, so the 0 answered above marks a refusal
    // and not an untouched entry.
    EXPECT_EQ(player.GetParameterFlags(99, 99), 7);
    player.SetParameterFlags(99, 99, 3);
    EXPECT_EQ(player.GetParameterFlags(99, 99), 3);
    // A cleared record has host id 0, so a plain comparison would return the first free slot.
    EXPECT_EQ(player.FindSlotInfo(0), nullptr); // empty records are not found by id 0
}

TEST_F(SlotsFixture, HostIdSearchesLookAtEveryRecord)
{
    // Live tracks sit in 41..43; a search that stopped at 35 would lose them.
    Place(35, 4000);
    Place(42, 4001);
    Place(99, 4002);
    EXPECT_EQ(player.FindSlotOfHost(4000), 35);
    EXPECT_EQ(player.FindSlotInfo(4000), player.GetSlotInfo(35));
    EXPECT_EQ(player.FindSlotOfHost(4001), 42);
    // 99 is the last record, which a loop ending one too early would miss.
    EXPECT_EQ(player.FindSlotInfo(4002), player.GetSlotInfo(99));
    EXPECT_EQ(player.FindSlotOfHost(4003), -1);
}

TEST_F(SlotsFixture, MovePluginOntoAnOccupiedNodeClearsTheModuleThatStoodThere)
{
    auto& root = player.GetLayout();
    // A layout node holds the host id of the module standing there, and 0 means that it is free.
    // The slot number is not in the layout; it is found through the record with the same host id.
    root.SetChild(0, 3333);
    auto& column = root.SetChild(1, 0);
    column.SetChild(0, 3500);
    column.SetChild(1, 3600);
    auto& free = column.SetChild(2, 0);
    Place(1, 3333);
    Place(10, 3500);
    Place(11, 3600);
    // Slot 1 reads from slot 11, the slot about to be cleared, so the move must also reset this
    // cable.
    ASSERT_TRUE(player.SetModulation(1, 0, Cable(11, 1)));

    // Node 1 holds 3600, whose record is in slot 11. That slot is emptied with its controls, then
    // the node takes 3500. Module 3500 itself stays in slot 10, as a move changes its node and not
    // its slot.
    ASSERT_TRUE(player.MovePlugin(3500, column.GetChild(1)));
    EXPECT_EQ(column.GetChild(0)->GetValue(), 0);
    EXPECT_EQ(column.GetChild(1)->GetValue(), 3500);
    EXPECT_TRUE(player.GetPluginManager(11)->IsEmpty());
    EXPECT_EQ(player.GetSlotInfo(11)->hostId, 0);
    EXPECT_EQ(Edit(1, 0).kind, ModulationDesc::ZERO);
    EXPECT_FALSE(player.GetPluginManager(10)->IsEmpty());

    // Onto a free node: nothing is cleared.
    ASSERT_TRUE(player.MovePlugin(3500, &free));
    EXPECT_EQ(column.GetChild(1)->GetValue(), 0);
    EXPECT_EQ(free.GetValue(), 3500);
    EXPECT_FALSE(player.GetPluginManager(10)->IsEmpty());

    // Without a target the module leaves the rack.
    ASSERT_TRUE(player.MovePlugin(3500, nullptr));
    EXPECT_EQ(free.GetValue(), 0);
    // Taking a module out of the layout also empties its slot, otherwise it would go on running
    // without a place in the rack.
    EXPECT_TRUE(player.GetPluginManager(10)->IsEmpty());

    // A node that is not part of this rack's layout, or no module id, moves nothing (the answer stays true).
    RackLayoutNode stranger;
    // True does not mean that something moved, so a caller that needs to know has to look at the
    // layout.
    EXPECT_TRUE(player.MovePlugin(3333, &stranger));
    EXPECT_TRUE(player.MovePlugin(0, nullptr));
    EXPECT_EQ(root.GetChild(0)->GetValue(), 3333);
    EXPECT_FALSE(player.GetPluginManager(1)->IsEmpty());
}

TEST_F(SlotsFixture, TableCopiesRepointCablesAndChildrenOfEverySlot)
{
    // Cables and a child on slots beyond 35 and parameters beyond 23 are re-pointed as well.
    ASSERT_TRUE(player.SetModulation(35, 23, Cable(2, 1)));
    ASSERT_TRUE(player.SetModulation(36, 0, Cable(2, 1)));
    // Entry 9999, the last of the table, reading from entry 4030.
    ASSERT_TRUE(player.SetModulation(99, 99, Cable(40, 30)));
    ModulationDesc sine(ModulationDesc::SINE);
    // Children are pointers like cable sources and have to follow the copy too: entry 7000 points
    // at entry 7001.
    sine.children[0] = &Edit(70, 1);
    ASSERT_TRUE(player.SetModulation(70, 0, sine));
    ModulationDesc outside(ModulationDesc::ZERO);
    ModulationDesc withOutsideChild(ModulationDesc::SINE);
    withOutsideChild.children[1] = &outside; // a child kept outside the tables stays where it is
    ASSERT_TRUE(player.SetModulation(3, 0, withOutsideChild));

    // The block runs before any commit, which shows that edits alone do not reach the process
    // table.
    ASSERT_EQ(Block(), 1);
    EXPECT_EQ(Process(35, 23).kind, ModulationDesc::ZERO); // nothing committed yet

    player.CommitModulations();
    auto* committed = player.GetCommittedTable();
    // The pointer keeps its index and changes its table: entry 201 of the edit table becomes entry
    // 201 of the committed one. The block repeats this for the process table.
    EXPECT_EQ(committed[36 * 100].cableSource, &committed[2 * 100 + 1]);
    ASSERT_EQ(Block(), 1);
    // The count for the UI equals the block count when the block has done its copy, so it tells
    // whether the process table is up to date.
    EXPECT_EQ(player.GetBlockCountForUI(), player.GetBlockCount());
    EXPECT_EQ(Process(35, 23).cableSource, &Process(2, 1));
    EXPECT_EQ(Process(36, 0).cableSource, &Process(2, 1));
    EXPECT_EQ(Process(99, 99).cableSource, &Process(40, 30));
    EXPECT_EQ(Process(70, 0).children[0], &Process(70, 1));
    EXPECT_EQ(Process(3, 0).children[1], &outside);
    EXPECT_EQ(Edit(36, 0).cableSource, &Edit(2, 1)); // the edit table keeps its own pointers
}

TEST_F(SlotsFixture, ABusyControlsLockSkipsTheCopyForThatBlock)
{
    ASSERT_EQ(Block(), 1);
    const int stamped = player.GetBlockCountForUI();
    Edit(4, 4).SetValue(0.25);
    // Committed before the lock is taken, so a copy is waiting when the block finds the lock busy.
    player.CommitModulations();
    std::atomic<bool> held { false }, release { false };
    // The lock must be held by another thread. A JUCE critical section can be entered again by its
    // owner, so holding it on the test thread would not keep the block out.
    std::thread holder([&] {
        const juce::ScopedLock sl(player.GetControlsLock());
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    // Without this wait the block could run before the holder has the lock, and the copy would
    // take place.
    while (!held)
        std::this_thread::yield();
    // The block still runs and answers 1, working from the old table, because the audio thread
    // must not wait for a lock.
    ASSERT_EQ(Block(), 1);
    EXPECT_EQ(player.GetBlockCountForUI(), stamped);
    EXPECT_EQ(Process(4, 4).scale, 0.0f);
    release = true;
    holder.join();
    // The skipped copy stays pending: the next block makes it without a second commit.
    ASSERT_EQ(Block(), 1);
    EXPECT_EQ(Process(4, 4).scale, 0.25f);
}

TEST_F(SlotsFixture, SetModulationRefusesADescriptorReachedTwice)
{
    ASSERT_TRUE(player.SetModulation(2, 0, Cable(3, 0)));
    // From entry 300 the walk would go to 200 and back to 300 without end, so the change is
    // refused before it is stored and entry 300 keeps its old content.
    EXPECT_FALSE(player.SetModulation(3, 0, Cable(2, 0))); // a loop of two cables
    EXPECT_EQ(Edit(3, 0).kind, ModulationDesc::ZERO);
    ModulationDesc selfChild(ModulationDesc::SINE);
    // The child is the very entry the descriptor is meant for, the shortest possible loop.
    selfChild.children[0] = &Edit(4, 0);
    EXPECT_FALSE(player.SetModulation(4, 0, selfChild));
    EXPECT_TRUE(player.CheckModulations());
}

TEST_F(SlotsFixture, LiveTrackStartsWithACountInOfOneBar)
{
    player.Prepare(44100, 128);
    EXPECT_FALSE(player.IsLiveTrackPlaying());
    ASSERT_TRUE(player.StartLiveTrack(100));
    auto track = player.GetLiveTrack();
    auto audio = player.GetLiveAudio();
    ASSERT_NE(track, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(player.IsLiveTrackPlaying());
    EXPECT_TRUE(player.IsLiveTrackRecording());
    // At 100 beats a minute a beat lasts 600 ms, so a sixteenth lasts 150 ms.
    EXPECT_FLOAT_EQ(track->GetSixteenth(), 150.0f);
    // One bar of 16 sixteenths is 16 * 150 = 2400 ms. The position starts that far below zero and
    // reaches 0 where the take begins.
    EXPECT_DOUBLE_EQ(track->GetPosition(), -2400.0);
    EXPECT_TRUE(audio->IsRecording());
    // The same count-in in samples: 2400 ms * 44.1 = 105840. The track counts in milliseconds and
    // the audio in samples, and both must start from the same moment.
    EXPECT_EQ(audio->writePosition, -105840);
    EXPECT_FALSE(player.StartLiveTrack(120)); // already recording

    // A voice of the tracker marks its onset in the current sixteenth's word.
    auto tracker = std::make_shared<TestRackProcessor>();
    tracker->emits = true;
    tracker->emitted.voices.AddVoice(TrackerVoice(77, 52.0f));
    player.GetPluginManager(1)->Install(tracker);
    ASSERT_EQ(Block(), 1);
    EXPECT_EQ(player.GetFrame().voices.numVoices, 1); // recording while playing keeps the voices
    // Notes are stored as bits counted from 28, so note 52 is bit 24 of the word.
    EXPECT_NE(player.GetOnsetHistory()[VoderirPlayer::kOnsetHistoryWords] & (uint64_t(1) << (52 - 28)), 0u);
    // A block moves the track by its own length: 128 / 44.1 is about 2.9 ms, giving roughly
    // -2397.1.
    EXPECT_NEAR(track->GetPosition(), -2400.0 + 128.0 / 44.1, 1e-3);

    player.SetLiveTrackPosition(1000);
    EXPECT_DOUBLE_EQ(track->GetPosition(), 1000.0);
    // Moving the track moves the audio with it: 1000 ms is 44100 samples.
    EXPECT_EQ(audio->position, 44100);

    player.StopLiveTrack();
    EXPECT_FALSE(player.IsLiveTrackPlaying());
    EXPECT_FALSE(player.IsLiveTrackRecording());
    EXPECT_FALSE(audio->IsRecording());
    EXPECT_NE(audio->GetReader(), nullptr); // what was recorded reads back as WAV
    player.RearmLiveTrack();
    // Rearming sets the track to record again but does not start it; a start is a separate step.
    EXPECT_TRUE(track->IsRecording());
    EXPECT_FALSE(track->IsRunning());
}

// The onset grid belongs to the block step: a new take's start only asks for it to be emptied,
// and the next block empties it before marking the new take's onsets.
TEST_F(SlotsFixture, ANewTakeStartsOnAnEmptyOnsetGrid)
{
    player.Prepare(44100, 128);
    auto tracker = std::make_shared<TestRackProcessor>();
    tracker->emits = true;
    tracker->emitted.voices.AddVoice(TrackerVoice(77, 52.0f));
    player.GetPluginManager(1)->Install(tracker);
    // The one is widened to 64 bits before the shift: note 60 needs bit 32, which a 32-bit int
    // does not have.
    const auto bitOf = [](int note) { return uint64_t(1) << (note - 28); };

    ASSERT_TRUE(player.StartLiveTrack(100));
    // Skips the count-in. Position 0 is the first sixteenth, and a block of 2.9 ms stays well
    // within its 150 ms, so the onset falls in word 0.
    player.SetLiveTrackPosition(0);
    ASSERT_EQ(Block(), 1);
    ASSERT_EQ(player.GetOnsetGrid()[0], bitOf(52));

    player.StopLiveTrack();
    tracker->emitted.voices.Clear();
    tracker->emitted.voices.AddVoice(TrackerVoice(78, 60.0f));
    ASSERT_TRUE(player.StartLiveTrack(100));
    player.SetLiveTrackPosition(0);
    ASSERT_EQ(Block(), 1);
    // Compares the whole word rather than testing one bit, so a leftover bit 24 from the first
    // take fails here.
    EXPECT_EQ(player.GetOnsetGrid()[0], bitOf(60)) << "the first take's onset is gone";
}

TEST(PlayerEngine, EngineFindsItsPlayerAndEmptiesTheNoticeQueues)
{
    VoderirEngine engine(nullptr);
    auto player = std::make_shared<VoderirPlayer>(nullptr, &engine);
    EXPECT_EQ(engine.GetPlayer(0), nullptr);
    engine.AddPlayer(player);
    EXPECT_EQ(engine.GetPlayer(0), player.get());
    EXPECT_EQ(engine.GetPlayer(1), nullptr);
    EXPECT_EQ(engine.GetPlayer(-1), nullptr);

    // Fills each of the three queues to the brim, so the single Update below has to empty them
    // completely and not just take an entry from each.
    for (int q = 0; q < 3; ++q)
        for (int i = 0; i < 99; ++i)
            ASSERT_TRUE(player->GetNoticeQueue(q).Push(uint64_t(i)));
    EXPECT_FALSE(player->GetNoticeQueue(0).Push(1)); // 100 entries hold 99
    engine.Update();
    uint64_t entry = 0;
    for (int q = 0; q < 3; ++q)
        EXPECT_FALSE(player->GetNoticeQueue(q).Pop(entry));

    VoderirEngine other(nullptr);
    other.AddPlayer(std::make_shared<RecordingPlayer>());
    // The added player is of another type, and GetPlayer answers null for it. Update must still
    // cope with having it.
    EXPECT_EQ(other.GetPlayer(0), nullptr);
    other.Update();
}

TEST(PlayerEngine, TheEngineRunsItsPlayerAndDestroysItWithAGoodbye)
{
    // Declared outside the inner block because the engine keeps its address and still sends
    // messages while it is being destroyed.
    struct Listener : VoderirEngineObserver
    {
        std::vector<std::string> messages;
        void OnEngineMessage(int, const std::string& text) override { messages.push_back(text); }
    } listener;
    {
        VoderirEngine engine(nullptr);
        engine.AddObserver(&listener);
        auto player = std::make_shared<VoderirPlayer>(nullptr, &engine);
        auto* stage = new TestOutputStage();
        player->SetOutputProcessing(stage);
        player->SetProcessingEnabled(true);
        engine.AddPlayer(player);
        engine.Prepare(44100, 512);
        SignalBuffer signal(128);
        std::fill(signal.AsMono()->samples, signal.AsMono()->samples + 128, 0.25f);
        StereoBlock out {};
        out.count = 128;
        ControllerPairs none;
        engine.ProcessFrame(signal, out, -1, none, nullptr, -1, -1, -1);
        EXPECT_FLOAT_EQ(out.left[3], 0.25f);
        EXPECT_EQ(stage->prepareCalls.size(), 1u);
        signal.Clear();
        // Gives up the test's own reference, so the player's life ends with the engine at the
        // closing brace and the goodbye is sent there.
        player.reset();
    }
    EXPECT_NE(std::find(listener.messages.begin(), listener.messages.end(), "Destroying Plugin Managers"),
              listener.messages.end());
}
}
