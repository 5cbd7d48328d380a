// Modules placed through the real command queue and by dropped files are heard from the next
// blocks on: every writer of the live layout hands the audio thread its change.
#include "app/InterfaceCommand.h"
#include "app/St2AudioProcessor.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModuleFactory.h"
#include "render/EditorFileDrops.h"
#include "support/TestRackProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
// Expectations are ratios to a level measured through the empty chain, so this input only has to
// keep that level well above the 1e-4 tolerance.
constexpr float kInput = 0.5f;

// "Quarter" and "Half" are effects that scale the chain's audio by their name; "Chain" passes it.
void InstallGainFactory()
{
    // The factory is static and so shared by the whole process: it serves loads by command, by
    // drop and from a patch alike until another one is set.
    PluginManager::SetProcessorFactory([](ModuleAPI*, VoderirEngine&, const juce::PluginDescription& d,
                                          const LoadData*, int, std::string&) -> VSTHostProcessor* {
        // Only the last part of the path counts, so the dropped "/drops/Quarter" and the plain
        // "Quarter" both give a gain of 0.25. The unchecked constructor is needed because a bare
        // name is not an absolute path.
        const juce::String name = juce::File::createFileWithoutCheckingPath(d.fileOrIdentifier).getFileName();
        // A null processor is how a load fails here; the name "Nowhere" takes this way out.
        if (name != "Quarter" && name != "Half" && name != "Chain")
            return nullptr;
        auto* p = new TestRackProcessor();
        p->gain = name == "Quarter" ? 0.25f : name == "Half" ? 0.5f : 1.0f;
        return p;
    });
}

struct StandaloneRack
{
    StandaloneRack()
    {
        // JUCE reads the wrapper type while a processor is being constructed, so it is set just
        // before and put back just after; otherwise processors made later on this thread would
        // also count as standalone.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        InstallGainFactory();
        // The block size matches the 256-sample buffer that Level() passes in.
        processor->prepareToPlay(44100, 256);
    }
    // This body runs before the processor member is destroyed. It replaces the gain factory, which
    // would otherwise stay in force for later tests in the process.
    ~StandaloneRack() { InstallModuleFactory(); }

    StrandelInterface& Interface() { return processor->GetInterface(); }
    VoderirPlayer& Player() { return *Interface().GetEngine().GetPlayer(0); }

    // One chain with an empty first position, published.
    RackLayoutNode& EmptyChainPosition()
    {
        // The returned reference points into the live layout tree, so it holds only until that
        // tree is rebuilt, as a patch load does. A value of 0 marks the position as empty.
        RackLayoutNode* position = nullptr;
        Player().ChangeLayout([&](RackLayoutNode& root) {
            root.ClearChildren();
            position = &root.InsertChild(0).InsertChild(0);
        });
        return *position;
    }

    // Ticks until queue B is idle.
    void RunCommands()
    {
        // Sleeping 2 ms a round gives worker threads time to finish. After 2000 rounds, at least 4
        // s, the loop gives up without failing, and a stuck command shows in the caller's
        // expectations instead.
        for (int i = 0; i < 2000 && ! Interface().IsCommandQueueIdle(); ++i)
        {
            Interface().RunTimerTick();
            juce::Thread::sleep(2);
        }
        // Runs even when the queue was idle from the start, so each call ticks at least once.
        Interface().RunTimerTick();
    }

    // The output's level after a few blocks of constant input.
    float Level()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        // Eight blocks are 2048 samples, about 46 ms, and only the last left sample is read, so
        // the first blocks after a change do not count. The buffer is refilled each time because
        // processBlock writes its output over the input.
        for (int b = 0; b < 8; ++b)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(c), kInput, 256);
            processor->processBlock(buffer, midi);
        }
        return buffer.getSample(0, 255);
    }

    std::unique_ptr<St2AudioProcessor> processor;
};
} // namespace

TEST(LayoutWriters, LoadPluginCommandIntoAnEmptyChainPositionIsHeardAndAReplacementTakesItsPlace)
{
    StandaloneRack rack;
    RackLayoutNode& position = rack.EmptyChainPosition();
    const float passed = rack.Level(); // an empty chain passes its input
    ASSERT_GT(passed, 0.1f);

    // The call only queues the load; the position gets its host id while RunCommands ticks.
    rack.Interface().GetModuleAPI().LoadPlugin(&position, ModuleAPI::loadPluginCheck, "Quarter");
    rack.RunCommands();
    ASSERT_NE(position.GetValue(), 0);
    EXPECT_TRUE(rack.Player().IsLayoutPublished());
    EXPECT_NEAR(rack.Level(), 0.25f * passed, 1e-4f) << "the loaded module runs";

    const int first = position.GetValue();
    rack.Interface().GetModuleAPI().LoadPlugin(&position, ModuleAPI::loadPluginCheck, "Half");
    rack.RunCommands();
    // The same node must now carry a different host id. The level tells replacing from adding:
    // Half alone gives 0.5 of the passed level, while Quarter and Half in series would give 0.125.
    EXPECT_NE(position.GetValue(), first);
    EXPECT_TRUE(rack.Player().IsLayoutPublished());
    EXPECT_NEAR(rack.Level(), 0.5f * passed, 1e-4f) << "the replacement runs in its place";
}

TEST(LayoutWriters, ADroppedFileIsHeardAtTheFifthPlaceOfSlotFivesChain)
{
    StandaloneRack rack;
    RackLayoutNode& position = rack.EmptyChainPosition();
    const float passed = rack.Level();
    rack.Interface().GetModuleAPI().LoadPlugin(&position, ModuleAPI::loadPluginCheck, "Half");
    rack.RunCommands();
    ASSERT_EQ(rack.Player().FindSlotOfHost(position.GetValue()), 6);
    // The chain's module moves to slot 5, where drops look for it.
    std::string error;
    ASSERT_EQ(rack.Interface().CreateModule(error, 5, "Half", {}, false), "");
    // Pointing the position at slot 5's host takes the slot 6 module out of the layout. The level
    // therefore stays at 0.5 of the passed level; with both modules running it would be 0.25.
    rack.Player().ChangeLayout([&](RackLayoutNode&) { position.SetValue(rack.Player().GetSlotInfo(5)->hostId.load()); });
    EXPECT_NEAR(rack.Level(), 0.5f * passed, 1e-4f);

    EditorFileDrops::Drop(rack.Interface(), { "/drops/Quarter" });
    // Checked before any command runs: the drop itself must publish the longer chain, not the load
    // that follows. Once loaded, Half then Quarter give 0.125 of the passed level.
    EXPECT_TRUE(rack.Player().IsLayoutPublished()) << "the grown chain is published";
    rack.RunCommands();
    EXPECT_TRUE(rack.Player().IsLayoutPublished());
    EXPECT_NEAR(rack.Level(), 0.5f * 0.25f * passed, 1e-4f) << "the dropped module runs after the chain's own";
}

TEST(LayoutWriters, AFileDroppedWhileThePlayerLockIsHeldReturnsAtOnceAndIsHeardOnceTheLockIsFree)
{
    StandaloneRack rack;
    RackLayoutNode& position = rack.EmptyChainPosition();
    const float passed = rack.Level();
    std::string error;
    ASSERT_EQ(rack.Interface().CreateModule(error, 5, "Half", {}, false), "");
    rack.Player().ChangeLayout([&](RackLayoutNode&) { position.SetValue(rack.Player().GetSlotInfo(5)->hostId.load()); });

    // Another thread holds the lock, as a patch load does for its whole build; it lets go once
    // this thread has dropped and ticked, or gives up after a while when this thread waited.
    juce::WaitableEvent held, dropped;
    // Written by the holder thread and read only after join().
    std::atomic<bool> gaveUp { false };
    std::thread holder([&] {
        const juce::ScopedLock sl(rack.Player().GetPlayerLock());
        held.signal();
        // wait() returns false on a timeout, so gaveUp turns true only if the drop and the ticks
        // below took longer than 10 s, that is, if they blocked on the lock.
        gaveUp = ! dropped.wait(10000);
    });
    // Without this wait the drop could run before the holder has the lock, and the test would
    // prove nothing.
    held.wait();
    EditorFileDrops::Drop(rack.Interface(), { "/drops/Quarter" });
    for (int i = 0; i < 3; ++i)
        rack.Interface().RunTimerTick(); // the load starts on its worker, which waits for the lock
    // The holder must be released and joined before RunCommands, since the load can finish only
    // when the lock is free.
    dropped.signal();
    holder.join();
    EXPECT_FALSE(gaveUp.load()) << "the message thread waited for the player lock";
    rack.RunCommands();
    EXPECT_NEAR(rack.Level(), 0.5f * 0.25f * passed, 1e-4f) << "the dropped module runs once the lock is free";
}

TEST(LayoutWriters, AFileDroppedWithAPatchIsHeardInTheNewRack)
{
    StandaloneRack rack;
    RackLayoutNode& position = rack.EmptyChainPosition();
    const float passed = rack.Level();
    std::string error;
    // The old rack plays Quarter, the new one Half, so a patch that failed to load would show in
    // the final level.
    ASSERT_EQ(rack.Interface().CreateModule(error, 5, "Quarter", {}, false), "");
    rack.Player().ChangeLayout([&](RackLayoutNode&) { position.SetValue(rack.Player().GetSlotInfo(5)->hostId.load()); });

    const juce::File patch = juce::File::createTempFile(".patch");
    const std::string text = "\"Next\" : Patch\n{\n   host 5 : Chain\n   {\n   }\n   host 6 : Half\n   {\n   }\n}";
    ArchiveFileTree tree;
    // The patch text goes into an archive as the entry "Next.patch". It puts a Chain in slot 5 and
    // Half in slot 6, and names no Quarter, which has to come from the drop.
    tree.WriteFile("Next.patch", text.data(), int(text.size()));
    ASSERT_TRUE(tree.Save(patch.getFullPathName().toStdString()));
    // The patch loads first and rebuilds the tree the drop was aimed at.
    EditorFileDrops::Drop(rack.Interface(), { patch.getFullPathName(), "/drops/Quarter" });
    rack.RunCommands();
    patch.deleteFile();
    ASSERT_EQ(rack.Player().GetSlotInfo(6)->name, "Test");
    // The chain is looked up afresh, because the position taken above belonged to the tree that
    // the patch load replaced.
    const RackLayoutNode* chain = RackLayoutNode::FindParentOf(&rack.Player().GetLayout(), rack.Player().GetSlotInfo(5)->hostId.load());
    ASSERT_NE(chain, nullptr);
    // The patch fills one place, yet the chain has five: the drop aims at index 4, and the places
    // between stay in the chain.
    ASSERT_EQ(chain->GetNumChildren(), 5);
    EXPECT_NE(chain->GetChild(4)->GetValue(), 0);
    EXPECT_NEAR(rack.Level(), 0.5f * 0.25f * passed, 1e-4f) << "the dropped module runs in the new rack";
}

TEST(LayoutWriters, AChoiceThatCannotLoadLeavesTheSlotAsItWas)
{
    StandaloneRack rack;
    RackLayoutNode& position = rack.EmptyChainPosition();
    const float passed = rack.Level();
    rack.Interface().GetModuleAPI().LoadPlugin(&position, ModuleAPI::loadPluginCheck, "Half");
    rack.RunCommands();
    const int id = position.GetValue();
    const int slot = rack.Player().FindSlotOfHost(id);
    ASSERT_GT(slot, 0);
    ModulationDesc* row = rack.Player().GetRenderModulations(slot);
    // A marker in the slot's own values. Finding 0.125 again after the failed load shows that the
    // slot was not cleared or set up anew.
    row[3].SetValue(0.125);
    rack.Interface().GetModuleAPI().LoadPlugin(&position, ModuleAPI::loadPluginCheck, "Nowhere");
    rack.RunCommands();
    EXPECT_FALSE(rack.Interface().GetModuleAPI().TakeMessage().empty()) << "the user hears why";
    // Id, slot, name and value are checked apart, since a module loaded again could sound the same
    // and still have lost its identity or settings.
    EXPECT_EQ(position.GetValue(), id);
    EXPECT_EQ(rack.Player().FindSlotOfHost(id), slot);
    EXPECT_EQ(rack.Player().GetSlotInfo(slot)->name, "Test");
    EXPECT_DOUBLE_EQ(rack.Player().GetRenderModulations(slot)[3].Value(), 0.125);
    EXPECT_NEAR(rack.Level(), 0.5f * passed, 1e-4f) << "the module chosen before still plays";
}
