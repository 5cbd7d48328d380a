// The host's state of a plug-in instance through the real processor: what the host is given
// while a restore or the start-up patch is still on its way, while a loader holds the rack, after
// a rate change, in an offline render, and for state bytes that are not a patch at all.
#include "app/ByteBuffer.h"
#include "app/HostStateKeeper.h"
#include "app/InterfaceCommand.h"
#include "app/ModuleChoice.h"
#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/framework/VSTHostProcessor.h"
#include "support/RestoredRack.h"
#include "support/TestRackProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <random>
#include <thread>

namespace
{
// Drives real processors through saving, restoring and rate changes, and checks which state bytes
// the host gets at each moment. Loads are queued and run later, so a test sees the time in between
// by not running the message loop, and the finished rack by calling Settle. The archive helpers
// wrap and unwrap patch text, which lets a rack be compared by its text where the bytes need not
// match. The empty handler here is used by the last test, which only compares its address.
void SentinelSignalHandler(int) {}

// Runs the message loop on the calling thread for the given time; timers and queued loads get
// their turn here.
void Pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

std::unique_ptr<St2AudioProcessor> Make(juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    // The wrapper type is read while the processor is constructed, so it is set just before and
    // put back to undefined, or a processor made later without a type would inherit this one.
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto processor = std::make_unique<St2AudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

juce::MemoryBlock StateOf(St2AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

// A host state block holding one patch text.
juce::MemoryBlock ArchiveOf(const std::string& name, const std::string& text)
{
    ArchiveFileTree tree;
    tree.WriteFile(name + ".patch", text.data(), int(text.size()));
    ByteBuffer bytes;
    tree.SaveTo(bytes);
    // The memory block copies the bytes, so the local buffer may go when the function returns.
    return { bytes.GetData(), size_t(bytes.GetLength()) };
}

// The patch entry's name and text in a host state block; empty when it holds none.
std::pair<std::string, std::string> PatchOf(const juce::MemoryBlock& state)
{
    auto tree = OpenCompressedArchive(state.getData(), state.getSize());
    std::vector<std::string> patches;
    // Bytes that do not open as an archive and archives with more than one patch give the empty
    // pair too; a caller that compares two results should know that two unreadable states compare
    // equal.
    if (tree == nullptr || tree->ListFiles(patches, false, ".patch") != 1)
        return {};
    ByteBuffer text;
    tree->ReadFile(patches[0], text);
    return { patches[0], text.ToString() };
}

// Lets the timer run the queued loads to their end.
void Settle(St2AudioProcessor& processor)
{
    auto& itf = processor.GetInterface();
    // Waits for both conditions, because a restore can be pending apart from the command queue.
    // The limit is 600 rounds of 20 ms, about 12 seconds.
    for (int i = 0; i < 600 && ! (itf.IsCommandQueueIdle() && ! itf.GetHostState().IsLoadPending()); ++i)
        Pump(20);
    ASSERT_TRUE(itf.IsCommandQueueIdle());
    // Taking the lock once and letting it go makes the test wait for any other thread that still
    // holds it.
    const juce::ScopedLock built(itf.GetEngine().GetPlayer(0)->GetPlayerLock()); // the mute cycle is over
}

std::string TypeIn(St2AudioProcessor& processor, int slot)
{
    // An empty slot gives an empty name, so a missing module fails a name comparison instead of
    // crashing the test.
    const auto p = processor.GetInterface().GetSlotProcessor(slot);
    return p != nullptr ? p->GetName() : std::string();
}

void PlayQuiet(St2AudioProcessor& processor, int block)
{
    juce::AudioBuffer<float> quiet(2, block);
    quiet.clear();
    juce::MidiBuffer midi;
    processor.processBlock(quiet, midi);
}
} // namespace

TEST(HostStateKeeper, HeldBytesFollowTheOrderOfLoads)
{
    const auto bytes = [](const char* text) { return juce::MemoryBlock(text, std::strlen(text)); };
    // The first argument is the load's place in the order, and a larger number is newer. Only a
    // start above the held number drops the bytes: with 5 held, starts of 5 and 4 leave them,
    // while with 8 held a start of 9 removes them.
    HostStateKeeper keeper;
    juce::MemoryBlock out;
    EXPECT_FALSE(keeper.GetHeld(out));

    keeper.Hold(5, "five", 4);
    keeper.Started(5); // its own start keeps them
    keeper.Started(4); // an older load keeps them
    ASSERT_TRUE(keeper.GetHeld(out));
    EXPECT_EQ(out, bytes("five"));
    keeper.Hold(3, "three", 5); // an older load's bytes never replace a newer one's
    keeper.GetHeld(out);
    EXPECT_EQ(out, bytes("five"));
    // Load 3 is not the one held, so its end must not clear the pending mark that belongs to load
    // 5.
    keeper.Ended(3);
    EXPECT_TRUE(keeper.IsLoadPending());

    keeper.Hold(7, "seven", 5); // a newer restore replaces them
    keeper.Ended(5);            // the older one ending leaves the newer's
    keeper.GetHeld(out);
    EXPECT_EQ(out, bytes("seven"));
    keeper.Ended(7);
    EXPECT_FALSE(keeper.IsLoadPending());

    keeper.Hold(8, "eight", 5);
    keeper.Started(9); // a newer load starting drops them
    EXPECT_FALSE(keeper.GetHeld(out));
}

TEST(HostState, ARestoredStateIsTheHostsStateBeforeAndAfterItsLoad)
{
    auto processor = Make();
    // The start-up load has to finish first, so that the only load pending afterwards is the
    // restore.
    Settle(*processor);
    const auto song = ArchiveOf(restored_rack::kName, restored_rack::Text());
    processor->setStateInformation(song.getData(), int(song.getSize()));
    // The message loop has not run since the restore, so the host must get back its own bytes,
    // equal to the last one.
    EXPECT_EQ(StateOf(*processor), song) << "the restore has only been queued";
    Settle(*processor);
    // After the load the state is written from the rack itself, so its text is checked for the
    // expected content rather than byte for byte.
    const auto saved = PatchOf(StateOf(*processor));
    EXPECT_EQ(saved.first, "Song.patch");
    EXPECT_TRUE(restored_rack::Holds(saved.second)) << saved.second;
    EXPECT_EQ(processor->GetInterface().currentPatch.currentPatchPath, "Song");
}

TEST(HostState, ANewerRestoreWinsAndOneDroppedUnrunLeavesTheRackAsItIs)
{
    auto processor = Make();
    Settle(*processor);
    auto& itf = processor->GetInterface();
    // Taken while nothing is pending, as the reference for a restore that never runs.
    const auto before = StateOf(*processor);
    const auto song = ArchiveOf(restored_rack::kName, restored_rack::Text());
    processor->setStateInformation(song.getData(), int(song.getSize()));
    // Taking the commands empties the queue, and the discarded result destroys them. The bytes
    // held for that restore must go with them, or the host would save a song the rack never
    // loaded.
    itf.TakeQueuedCommands(StrandelInterface::Queue::B); // never run
    EXPECT_EQ(PatchOf(StateOf(*processor)), PatchOf(before));

    const std::string empty = "\"Empty\" : Patch\n{\n   host 34 : None\n   {\n   }\n}";
    const auto other = ArchiveOf("Empty", empty);
    // Two restores are queued without running the loop between them; the second one's bytes must
    // be the state at once, and its rack the one left at the end.
    processor->setStateInformation(song.getData(), int(song.getSize()));
    processor->setStateInformation(other.getData(), int(other.getSize()));
    EXPECT_EQ(StateOf(*processor), other);
    Settle(*processor);
    // The rack keeps its MIDI Control in slot 32, which writes its ten controller outputs.
    std::string control = "   host 32 : MIDI Control\n   {\n";
    // The first output is the exception to the numbering: p = 0 writes cc1 with 64, p = 1 writes
    // cc2 with 1, and p = 9 writes cc10 with 9.
    for (int p = 0; p < 10; ++p)
        control += "      cc" + std::to_string(p + 1) + " : Modulation\n      {\n         cc : "
                   + std::to_string(p == 0 ? 64 : p) + "         \n      }\n";
    control += "   }\n";
    const std::string saved = "\"Empty\" : Patch\n{\n   host 34 : None\n   {\n   }\n" + control + "}";
    EXPECT_EQ(PatchOf(StateOf(*processor)), std::make_pair(std::string("Empty.patch"), saved));
}

TEST(HostState, AStateTakenBeforeTheStartUpPatchHasLoadedBringsThatPatch)
{
    auto first = Make();
    // Settle is left out on purpose: a host may save a new instance straight away, and must not be
    // given an empty state.
    const auto early = StateOf(*first); // no timer tick yet: the start-up load is only queued
    ASSERT_GT(early.getSize(), 0u);

    auto second = Make();
    // The second instance has its own start-up load queued as well, so the restore is queued
    // behind it.
    second->setStateInformation(early.getData(), int(early.getSize()));
    Settle(*second);
    auto& itf = second->GetInterface();
    EXPECT_EQ(itf.currentPatch.currentPatchPath, "STRANDEL MINI");
    EXPECT_EQ(TypeIn(*second, 1), "Strandel 3");
    EXPECT_EQ(TypeIn(*second, 11), "MIDI Output");
    EXPECT_EQ(PatchOf(StateOf(*second)).first, "STRANDEL MINI.patch");
}

TEST(HostState, TheStateOfARackBeingRebuiltComesAtOnceAsTheLastOneSaved)
{
    auto processor = Make();
    Settle(*processor);
    // This call also gives the processor a last saved state, which it has to fall back on while
    // the lock is held below.
    const auto saved = StateOf(*processor);
    ASSERT_FALSE(PatchOf(saved).first.empty());

    // A loader holds the player lock (as while JUCE creates a hosted plug-in for it).
    auto& lock = processor->GetInterface().GetEngine().GetPlayer(0)->GetPlayerLock();
    // The first event tells the test that the loader has the lock, the second tells the loader
    // that the state has arrived.
    juce::WaitableEvent locked, answered;
    std::atomic<bool> gaveUp { false };
    std::thread loader([&] {
        const juce::ScopedLock held(lock);
        locked.signal();
        // The time limit turns a deadlock into a failure: if the state call waited for the lock,
        // the loader would let go after 20 seconds and gaveUp would be true.
        gaveUp = ! answered.wait(20000); // held until the state has come, or for 20 s
    });
    // Without this wait the state could be asked for before the loader has the lock, and the test
    // would prove nothing.
    ASSERT_TRUE(locked.wait(20000));
    const auto busy = StateOf(*processor);
    answered.signal();
    loader.join();
    EXPECT_FALSE(gaveUp.load()) << "the state waited for the lock";
    EXPECT_EQ(busy, saved);
}

TEST(HostState, AStateAskedWhileAPatchFileLoadsIsTheRackBeforeIt)
{
    auto processor = Make();
    Settle(*processor);
    auto& itf = processor->GetInterface();
    ByteBuffer before;
    ASSERT_TRUE(itf.TrySavePatchToState(before)); // read without the host asking: nothing remembered
    const auto expected = PatchOf(juce::MemoryBlock(before.GetData(), size_t(before.GetLength()))).second;
    ASSERT_FALSE(expected.empty());

    // A module of the patch takes its time to build, with the player lock held.
    juce::WaitableEvent building, release;
    // The factory is set for the whole process and the lambda refers to local events, so the usual
    // factory must be back in place before this test returns.
    PluginManager::SetProcessorFactory([&](ModuleAPI* api, VoderirEngine& engine, const juce::PluginDescription& d,
                                           const LoadData* state, int host, std::string& error) -> VSTHostProcessor* {
        // Only the module named Slow is held up; the others are built as usual.
        if (d.fileOrIdentifier != "Slow")
            return CreateProcessor(api, engine, d, state, host, error);
        // The build reports that it has begun and then stays there until the test has read the
        // state, or for 20 seconds at most.
        building.signal();
        release.wait(20000);
        return new TestRackProcessor();
    });
    const auto file = itf.GetPatchesFolder().getChildFile("Slow.patch");
    ArchiveFileTree tree;
    const std::string text = "\"Slow\" : Patch\n{\n   host 7 : Slow\n   {\n   }\n}";
    tree.WriteFile("Slow.patch", text.data(), int(text.size()));
    ASSERT_TRUE(tree.Save(file.getFullPathName().toStdString()));
    itf.PushCommand(StrandelInterface::Queue::B, new LoadPatchCommand(file.getFullPathName().toStdString()));
    // The event is polled with a zero wait between short runs of the message loop; a long wait
    // here would stop the loop that gets the load going. The limit is 500 rounds of 10 ms, about 5
    // seconds.
    for (int i = 0; i < 500 && !building.wait(0); ++i)
        Pump(10);
    const auto busy = StateOf(*processor);
    // The build must be released before Settle, which waits for the load to end and for the player
    // lock.
    release.signal();
    Settle(*processor);
    InstallModuleFactory();
    EXPECT_EQ(PatchOf(busy).second, expected);
    // The name comes from the test processor the factory returned, so the load did go through
    // after the state was read.
    EXPECT_EQ(TypeIn(*processor, 7), "Test");
}

TEST(HostState, HostBlocksThatRunNoFrameSendNoNotesBack)
{
    auto processor = Make();
    Settle(*processor);
    processor->prepareToPlay(44100, 512);
    for (const int n : { 0, 5000 })
    {
        juce::AudioBuffer<float> buffer(2, n);
        buffer.clear();
        // The same buffer carries notes in and MIDI out, so whatever is left in it after the block
        // is what the host receives.
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
        // The note-off sits on the last sample, 4999 of 5000. In the empty block it goes to 0,
        // because n - 1 would be negative.
        midi.addEvent(juce::MidiMessage::noteOff(1, 60), n > 0 ? n - 1 : 0);
        processor->processBlock(buffer, midi);
        EXPECT_TRUE(midi.isEmpty()) << n << " samples: the host's notes came back out";
    }
}

TEST(RackReload, AnOfflineRenderAtANewRateStartsOnTheRebuiltRack)
{
    auto processor = Make();
    Settle(*processor);
    auto& itf = processor->GetInterface();
    processor->setNonRealtime(true);
    processor->prepareToPlay(44100, 128);
    // One block at the first rate makes the later 48000 a change of rate rather than the first
    // rate seen.
    PlayQuiet(*processor, 128);
    // The processor object is the evidence: a rebuilt rack has a new one in slot 1, even though
    // the module is the same.
    const auto tracker = itf.GetSlotProcessor(1);
    ASSERT_NE(tracker, nullptr);
    processor->prepareToPlay(48000, 128);
    PlayQuiet(*processor, 128); // the first block of the render waits for the rebuild
    // The message loop has not run since the rate changed, so the rebuild must have happened
    // inside the block call.
    EXPECT_NE(itf.GetSlotProcessor(1), tracker) << "the render started on the rack of the old rate";
    EXPECT_FALSE(itf.IsRackChangePending());
    Settle(*processor);
}

TEST(RackReload, ARateChangeRebuildsTheRackItHasAndKeepsItsNameAndPath)
{
    enum class From { startUp, hostRestore, patchFile };
    struct Case
    {
        const char* what;
        From from;
    } cases[] = { { "start-up patch", From::startUp }, { "host restore", From::hostRestore },
                  { "patch file", From::patchFile } };
    for (const auto& c : cases)
    {
        auto processor = Make();
        Settle(*processor);
        auto& itf = processor->GetInterface();
        // Each source leaves a different name and path behind, and the rate change must keep them
        // all; the start-up case queues nothing more, since Make has already done so.
        if (c.from == From::patchFile)
        {
            const auto file = itf.GetPatchesFolder().getChildFile("My Song.patch");
            ArchiveFileTree tree;
            const auto& text = restored_rack::Text();
            tree.WriteFile("My Song.patch", text.data(), int(text.size()));
            ASSERT_TRUE(tree.Save(file.getFullPathName().toStdString()));
            itf.PushCommand(StrandelInterface::Queue::B, new LoadPatchCommand(file.getFullPathName().toStdString()));
        }
        else if (c.from == From::hostRestore)
        {
            const auto song = ArchiveOf(restored_rack::kName, restored_rack::Text());
            processor->setStateInformation(song.getData(), int(song.getSize()));
        }
        Settle(*processor);
        // A copy, not a reference, so it still holds the old values when the rack has been
        // rebuilt.
        const auto patch = itf.currentPatch;
        const auto text = PatchOf(StateOf(*processor)).second;
        // The start-up patch has other content, so only the two cases that load the song are
        // checked for it.
        if (c.from != From::startUp)
            ASSERT_TRUE(restored_rack::Holds(text)) << c.what << "\n" << text;
        const auto tracker = itf.GetSlotProcessor(1);

        processor->prepareToPlay(44100, 128);
        PlayQuiet(*processor, 128); // the output stage takes the first rate in
        processor->prepareToPlay(48000, 128);
        PlayQuiet(*processor, 128);
        // In real time the rebuild comes later through the message loop. Settle alone could find
        // the queue idle before the rebuild has been queued, so the test first waits up to 300
        // rounds of 20 ms for a new tracker.
        for (int i = 0; i < 300 && itf.GetSlotProcessor(1) == tracker; ++i)
            Pump(20);
        Settle(*processor);
        EXPECT_NE(itf.GetSlotProcessor(1), tracker) << c.what << ": the rack was not rebuilt";
        EXPECT_EQ(itf.currentPatch.currentPatchPath, patch.currentPatchPath) << c.what;
        EXPECT_EQ(itf.currentPatch.rackRows, patch.rackRows) << c.what;
        EXPECT_EQ(itf.currentPatch.marker, patch.marker) << c.what;
        // Equal text shows that the rebuild carried over the rack's contents, not just its name.
        EXPECT_EQ(PatchOf(StateOf(*processor)).second, text) << c.what;
    }
}

TEST(RackReload, AnInstanceWithoutARackGetsItsStartUpPatch)
{
    auto processor = Make();
    auto& itf = processor->GetInterface();
    // With its start-up load removed, the instance reaches the rate change without a rack, so the
    // reload has nothing to rebuild from.
    itf.TakeQueuedCommands(StrandelInterface::Queue::B); // the start-up patch never runs
    processor->prepareToPlay(44100, 256);
    PlayQuiet(*processor, 256);
    processor->prepareToPlay(48000, 256);
    // Called directly instead of through the message loop, so that the request is queued but not
    // yet run and can be looked at.
    itf.ServiceRealTimeRequests();
    auto requests = itf.TakeQueuedCommands(StrandelInterface::Queue::B);
    ASSERT_EQ(requests.size(), 1u);
    // The pointer only looks at the command; the vector still owns it until the release below.
    auto* reload = dynamic_cast<ReloadRackCommand*>(requests[0].get());
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->GetStartUpPatch(), "STRANDEL MINI");
    // Ownership passes from the vector to the queue, so the command is not destroyed when the
    // vector goes.
    itf.PushCommand(StrandelInterface::Queue::B, requests[0].release());
    Settle(*processor);
    EXPECT_EQ(itf.currentPatch.currentPatchPath, "STRANDEL MINI");
    EXPECT_EQ(TypeIn(*processor, 11), "MIDI Output");
}

TEST(HostState, AnOfflineBlockWaitsForThePendingRestoreAndARealTimeOneNever)
{
    for (const bool offline : { true, false })
    {
        auto processor = Make();
        processor->setNonRealtime(offline);
        processor->prepareToPlay(44100, 512);
        const auto song = ArchiveOf(restored_rack::kName, restored_rack::Text());
        // Settle has not been called, so the start-up load may still be queued ahead of this
        // restore.
        processor->setStateInformation(song.getData(), int(song.getSize()));
        PlayQuiet(*processor, 512);
        auto& itf = processor->GetInterface();
        if (offline)
        {
            // Nothing but the block call has run since the restore, so an offline block must have
            // finished the load itself before returning.
            EXPECT_FALSE(itf.GetHostState().IsLoadPending());
            EXPECT_EQ(itf.currentPatch.currentPatchPath, "Song");
            EXPECT_EQ(TypeIn(*processor, 7), "Test Synth");
        }
        else
            EXPECT_TRUE(itf.GetHostState().IsLoadPending());
        // Lets the load still pending in the real-time case finish before the processor is
        // destroyed.
        Settle(*processor);
    }
}

TEST(HostState, BadStateBytesGiveTheDefaultRackAndAreKeptUntilTheRackChanges)
{
    const auto song = ArchiveOf(restored_rack::kName, restored_rack::Text());
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const auto noise = [&](size_t n) {
        juce::MemoryBlock b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = char(random());
        return b;
    };
    // Three ways to be unreadable: half of a real archive, 4096 bytes of noise, and 24 MiB of
    // noise, which is 25165824 bytes.
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "truncated", juce::MemoryBlock(song.getData(), song.getSize() / 2) },
        { "random", noise(4096) },
        { "oversized", noise(size_t(24) << 20) },
    };
    for (auto& c : cases)
    {
        auto processor = Make();
        Settle(*processor);
        auto& itf = processor->GetInterface();
        processor->setStateInformation(c.bytes.getData(), int(c.bytes.getSize()));
        Settle(*processor);
        // Bad bytes must still leave a playable rack, so the default one is loaded in their place.
        EXPECT_EQ(TypeIn(*processor, 26), "Mixer") << c.what << ": the default rack";
        EXPECT_TRUE(itf.GetLog().Contains("Patch not loaded, the default rack instead: Unknown format")) << c.what;

        // The bytes are kept, unchanged, as the host's state and in a recovered file the user is told of.
        EXPECT_TRUE(StateOf(*processor) == c.bytes) << c.what;
        const auto recoveredFolder = itf.GetPatchesFolder().getChildFile("Recovered");
        const auto recovered = recoveredFolder.findChildFiles(juce::File::findFiles, false);
        ASSERT_EQ(recovered.size(), 1) << c.what;
        juce::MemoryBlock kept;
        ASSERT_TRUE(recovered[0].loadFileAsData(kept));
        EXPECT_TRUE(kept == c.bytes) << c.what;
        std::vector<std::string> messages;
        // Each call removes one message and an empty string marks the end. All are collected,
        // because other messages may come before the one expected.
        for (auto m = itf.GetModuleAPI().TakeMessage(); !m.empty(); m = itf.GetModuleAPI().TakeMessage())
            messages.push_back(m);
        const std::string told = "The saved rack could not be read: the archive is damaged. Its bytes are kept in "
                                 + recovered[0].getFullPathName().toStdString() + ".";
        EXPECT_NE(std::find(messages.begin(), messages.end(), told), messages.end()) << c.what;
        EXPECT_EQ(itf.currentPatch.notice.Get(), "The saved rack could not be read: the archive is damaged.") << c.what;
        // The check for exactly one recovered file needs an empty folder, so each case clears what
        // it left.
        recoveredFolder.deleteRecursively();

        // The first change of the rack ends that: the next save is a patch again, and a fresh
        // instance takes it.
        ASSERT_EQ(LoadChosenModule(itf, 8, "Gain"), "") << c.what;
        const auto state = StateOf(*processor);
        ASSERT_EQ(PatchOf(state).first, "Default.patch") << c.what;
        EXPECT_EQ(itf.currentPatch.notice.Get(), "") << c.what << ": the top panel names the patch again";
        // The new save is proved by a round trip: another instance restores it and must save the
        // same patch name and text.
        auto next = Make();
        next->setStateInformation(state.getData(), int(state.getSize()));
        Settle(*next);
        EXPECT_EQ(PatchOf(StateOf(*next)), PatchOf(state)) << c.what;
    }
}

// The standalone program's remembered state names a patch file; at start-up one that cannot be
// read (its patch damaged or gone, or the state bytes themselves damaged) is reported and kept,
// and the next quit stores it again, until the user changes the rack.
TEST(HostState, TheStandalonesRememberedStateThatCannotBeReadIsKeptUntilTheRackChanges)
{
    const auto song = ArchiveOf(restored_rack::kName, restored_rack::Text());
    struct Case
    {
        const char* what;
        const char* patchFile; // written with the first half of a patch archive, when set
        const char* named;     // the patch the remembered state names, or none for damaged bytes
        std::string reason;
    } cases[] = {
        { "a damaged patch", "Song.patch", "Song.patch", "the patch it names is damaged" },
        { "a missing patch", nullptr, "Gone.patch", "the patch it names is missing" },
        { "damaged state bytes", nullptr, nullptr, "the archive is damaged" },
    };
    for (const auto& c : cases)
    {
        auto processor = Make(juce::AudioProcessor::wrapperType_Standalone);
        Settle(*processor);
        auto& itf = processor->GetInterface();
        const auto patches = itf.GetPatchesFolder();
        ASSERT_TRUE(patches.createDirectory()) << c.what;
        // Half an archive gives a file that exists but cannot be read, unlike the missing patch,
        // for which no file is written.
        if (c.patchFile != nullptr)
            ASSERT_TRUE(patches.getChildFile(c.patchFile).replaceWithData(song.getData(), song.getSize() / 2));
        // With a patch name, the state is a reference to a file, along with the window setting;
        // without one, it is half an archive, so the state itself cannot be read.
        const auto remembered = c.named != nullptr
                                    ? St2AudioProcessor::PatchReferenceState(
                                        patches.getChildFile(c.named).getFullPathName().toStdString(), "window : [1320, 900]")
                                    : juce::MemoryBlock(song.getData(), song.getSize() / 2);
        processor->setStateInformation(remembered.getData(), int(remembered.getSize()));
        Settle(*processor);

        const auto recoveredFolder = patches.getChildFile("Recovered");
        const auto recovered = recoveredFolder.findChildFiles(juce::File::findFiles, false);
        ASSERT_EQ(recovered.size(), 1) << c.what;
        juce::MemoryBlock kept;
        ASSERT_TRUE(recovered[0].loadFileAsData(kept));
        EXPECT_TRUE(kept == remembered) << c.what;
        // The same sentence is the panel's notice and the start of the message, which goes on to
        // say where the bytes are.
        const std::string line = "The saved rack could not be read: " + c.reason + ".";
        EXPECT_EQ(itf.currentPatch.notice.Get(), line) << c.what;
        std::vector<std::string> messages;
        for (auto m = itf.GetModuleAPI().TakeMessage(); !m.empty(); m = itf.GetModuleAPI().TakeMessage())
            messages.push_back(m);
        const std::string told = line + " Its bytes are kept in " + recovered[0].getFullPathName().toStdString() + ".";
        EXPECT_NE(std::find(messages.begin(), messages.end(), told), messages.end()) << c.what;
        // What the next quit stores is the remembered state, byte for byte.
        EXPECT_TRUE(StateOf(*processor) == remembered) << c.what;

        ASSERT_EQ(LoadChosenModule(itf, 8, "Gain"), "") << c.what;
        EXPECT_FALSE(StateOf(*processor) == remembered) << c.what << ": the changed rack is the state";
        EXPECT_EQ(itf.currentPatch.notice.Get(), "") << c.what;
        // Removes the damaged patch along with the recovered file, so the next case starts without
        // either.
        patches.deleteRecursively();
    }
}

TEST(CrashHandler, OnlyTheStandaloneProgramInstallsIt)
{
    using W = juce::AudioProcessor::WrapperType;
    const std::pair<W, bool> cases[] = { { W::wrapperType_Standalone, true }, { W::wrapperType_VST3, false },
                                         { W::wrapperType_VST, false },       { W::wrapperType_AudioUnit, false },
                                         { W::wrapperType_Undefined, false } };
    for (const auto& [type, installs] : cases)
        EXPECT_EQ(StrandelInterface::InstallsCrashHandler(int(type)), installs) << int(type);

    // What the processors do: a host's own handler stays in place; only the standalone program's
    // processor puts the crash handler in.
    struct sigaction sentinel {}, original {};
    sentinel.sa_handler = SentinelSignalHandler;
    // Stores the handler that was in place before the test, to be put back at the end.
    ASSERT_EQ(sigaction(SIGSEGV, &sentinel, &original), 0);
    for (const auto& [type, installs] : { std::pair { W::wrapperType_VST3, false }, { W::wrapperType_Standalone, true } })
    {
        // Set again in each round, so the result does not depend on what the processor of the
        // round before did to the handler.
        ASSERT_EQ(sigaction(SIGSEGV, &sentinel, nullptr), 0);
        const auto processor = Make(type);
        struct sigaction now {};
        // With no new action given, sigaction only reports the current one. It is read while the
        // processor is still alive.
        ASSERT_EQ(sigaction(SIGSEGV, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler != SentinelSignalHandler, installs) << int(type);
    }
    // Signal handlers belong to the whole process, so without this the tests that follow would run
    // with whatever the last round left.
    sigaction(SIGSEGV, &original, nullptr);
}
