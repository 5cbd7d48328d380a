// The interface's command queues driven tick by tick, the commands' rules and messages, and the
// built-in patches' racks.
#include "app/InterfaceCommand.h"
#include "app/RackFixture.h"
#include "modules/framework/ModulationDesc.h"

#include <atomic>
#include <thread>

namespace
{
using Queue = StrandelInterface::Queue;

// Records when it runs and when it ends; finishes at once unless it waits for release.
struct Probe : StrandelInterface::Command
{
    // Kept outside the probes because the queue deletes them, so what they did can still be read
    // afterwards.
    struct Record
    {
        std::vector<int> ran, destroyed;
    };
    // A nonempty now is returned by Invoke, as a command's immediate message; waits keeps the
    // probe pending until release is set.
    Probe(Record& r, int i, bool waits = false, juce::String now = {}) : record(r), id(i), waits(waits), now(now) {}
    // Writes to the record, so the record must still exist when the probe ends. The tests declare
    // it after the Rack and it is therefore destroyed first, which means that every probe has to
    // be gone before the test returns.
    ~Probe() override { record.destroyed.push_back(id); }
    juce::String Invoke() override
    {
        record.ran.push_back(id);
        return now;
    }
    // Leaves message untouched when the probe does not wait; a released one reports its id, which
    // shows whose message reached the user.
    bool IsFinished(juce::String& message) override
    {
        if (! waits)
            return true;
        if (! release)
            return false;
        message = "probe " + juce::String(id) + " done";
        return true;
    }
    Record& record;
    const int id;
    const bool waits;
    const juce::String now;
    // A plain bool is enough: the test sets it between ticks, on the same thread that runs them.
    bool release = false;
};

// Every type name builds a test module, so built-in racks are laid out in full.
struct AnyModuleRack : Rack
{
    // Runs after Rack's own constructor, so this factory is the one in force for the test. The
    // module's name is taken from the description's identifier, which lets the tests compare
    // Name() with the type asked for. Without a module API it builds nothing, and a missing state
    // is replaced by an empty LoadData.
    AnyModuleRack()
    {
        PluginManager::SetProcessorFactory([](ModuleAPI* api, VoderirEngine&, const juce::PluginDescription& d,
                                              const LoadData* state, int host, std::string&) -> VSTHostProcessor* {
            return api != nullptr ? new NamedTestProcessor(*api, d.fileOrIdentifier, host,
                                                           state != nullptr ? *state : LoadData())
                                  : nullptr;
        });
    }
};

// A file chooser seam that keeps the question open until the test answers it.
struct Dialogs
{
    // The seam keeps a pointer to this object, so the interface must ask no question after the
    // Dialogs is gone. Storing the answer callback without calling it is what leaves the command
    // pending.
    void Attach(StrandelInterface& itf)
    {
        itf.SetFileChooserSeam([this](const juce::String& title, const juce::File& initial, const juce::String&, int,
                                      StrandelInterface::FileAnswer answer, std::unique_ptr<juce::FileChooser>&) {
            titles.push_back(title);
            initials.push_back(initial);
            open = std::move(answer);
        });
    }
    // A question must be open. The callback is moved out of open before it runs, so a new question
    // asked from inside it is kept and not overwritten.
    void Answer(const juce::File& file) { std::exchange(open, nullptr)(file); }
    std::vector<juce::String> titles;
    std::vector<juce::File> initials;
    StrandelInterface::FileAnswer open;
};

// Ticks until the queue B is idle (workers finish in well under the bound).
void TickUntilIdle(StrandelInterface& itf)
{
    // At most 500 rounds of 10 ms, about five seconds. Reaching the bound raises no failure here,
    // so callers have to check the outcome themselves.
    for (int i = 0; i < 500 && ! itf.IsCommandQueueIdle(); ++i)
    {
        itf.RunTimerTick();
        juce::Thread::sleep(10);
    }
    // Runs even if the queue was idle from the start, so a call always gives at least one tick.
    itf.RunTimerTick();
}
} // namespace

// The queue holds 99 commands. The hundredth push drops id 0, and a single tick then runs 1 to 99
// in the order they were pushed.
TEST(CommandQueues, A_FullQueueDropsTheOldestUnrunAndRunsTheNewest)
{
    Rack rack;
    Probe::Record record;
    for (int i = 0; i < 100; ++i)
        rack.itf.PushCommand(Queue::B, new Probe(record, i));
    rack.itf.RunTimerTick();
    ASSERT_EQ(record.ran.size(), 99u);
    EXPECT_EQ(record.ran.front(), 1);
    EXPECT_EQ(record.ran.back(), 99);
    EXPECT_EQ(std::count(record.destroyed.begin(), record.destroyed.end(), 0), 1); // dropped, never run
    // All 100 are destroyed, the 99 that ran and the one that was dropped, so dropping a command
    // does not leak it.
    EXPECT_EQ(record.destroyed.size(), 100u);
}

// Probe 3 waits, so the first tick runs 1, 2 and 3 and stops there with 4 still queued. Queue A
// goes on in the meantime. Once 3 is released, one tick both finishes it and runs 4.
TEST(CommandQueues, OneTickRunsUpToThePendingCommandAndTheQueuesDoNotBlockEachOther)
{
    Rack rack;
    auto& itf = rack.itf;
    Probe::Record b, a;
    // The queue owns the probe; this pointer serves only to release it and must not be used after
    // the tick that finishes it.
    auto* blocker = new Probe(b, 3, true);
    for (int i : { 1, 2 })
        itf.PushCommand(Queue::B, new Probe(b, i));
    itf.PushCommand(Queue::B, blocker);
    itf.PushCommand(Queue::B, new Probe(b, 4));
    itf.RunTimerTick();
    EXPECT_EQ(b.ran, (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE(itf.IsCommandQueueIdle());

    itf.PushCommand(Queue::A, new Probe(a, 10, false, "downloaded"));
    itf.RunTimerTick();
    EXPECT_EQ(a.ran, std::vector<int> { 10 });          // queue A runs while B waits
    EXPECT_EQ(b.ran, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(itf.GetModuleAPI().TakeMessage(), "");    // queue A reports to the log ring only

    blocker->release = true;
    itf.RunTimerTick();
    EXPECT_EQ(itf.GetModuleAPI().TakeMessage(), "probe 3 done");
    EXPECT_EQ(b.ran, (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_TRUE(itf.IsCommandQueueIdle());
}

// Four writers push 250 commands each with no tick in between, so 99 of the 1000 remain. Which
// ones depends on how the threads interleave, so the checks cover only what holds for any order.
TEST(CommandQueues, ConcurrentPushesStayBoundedAndLoseOnlyTheOldest)
{
    Rack rack;
    Probe::Record record;
    std::mutex recordLock;
    struct Counted : StrandelInterface::Command
    {
        // The id is the writer times 1000 plus its index, so id / 1000 gives the writer back and
        // id % 1000 its position: 2017 is writer 2, command 17.
        Counted(std::atomic<int>& d, int i) : destroyed(d), id(i) {}
        ~Counted() override { ++destroyed; }
        juce::String Invoke() override { return {}; }
        std::atomic<int>& destroyed;
        const int id;
    };
    std::atomic<int> destroyed { 0 };
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                rack.itf.PushCommand(Queue::B, new Counted(destroyed, t * 1000 + i));
        });
    // All writers must have ended before the queue is taken, otherwise the count and the order
    // would still be changing.
    for (auto& w : writers)
        w.join();
    // Takes the commands out without running them; from here on the test owns them.
    auto held = rack.itf.TakeQueuedCommands(Queue::B);
    ASSERT_EQ(held.size(), 99u);
    int last[4] = { -1, -1, -1, -1 };
    for (const auto& c : held) // each writer's commands keep their order: only its oldest were lost
    {
        const int id = static_cast<Counted*>(c.get())->id;
        EXPECT_GT(id % 1000, last[id / 1000]);
        last[id / 1000] = id % 1000;
    }
    // Dropping the oldest means that what remains is the newest part of the whole sequence. A
    // writer with anything left therefore still has its last command, 249, and one with nothing
    // left keeps -1.
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(last[t] == -1 || last[t] == 249) << t;
    // Destroys the 99 that were held; the tick ends the other 901, which makes 1000.
    held.clear();
    rack.itf.RunTimerTick(); // the dropped ones end on this thread
    EXPECT_EQ(destroyed.load(), 1000);
}

// The commands are taken from the queue before any tick, so none of them runs and no dialog or
// load starts. Kinds 0 to 5, 8 and 9 each queue one command of a fixed type; the other numbers
// tried, a negative one among them, must queue nothing.
TEST(CommandQueues, ModuleApiCommandKindsAndChecks)
{
    Rack rack;
    auto& api = rack.itf.GetModuleAPI();
    struct Case
    {
        int kind;
        const char* type; // null: nothing queued
    };
    const Case cases[] = { { 0, typeid(ShowExternalPluginWindowCommand).name() },
                           { 1, typeid(CloseAllExternalVSTWindowsCommand).name() },
                           { 2, typeid(ClearPatchCommand).name() },
                           { 3, typeid(LoadPatchCommand).name() },
                           { 4, typeid(SavePatchCommand).name() },
                           { 5, typeid(SharePatchCommand).name() },
                           { 6, nullptr },
                           { 7, nullptr },
                           { 8, typeid(BrowseResourceCommand).name() },
                           { 9, typeid(LoadResourceCommand).name() },
                           { 10, nullptr },
                           { -3, nullptr } };
    for (const auto& c : cases)
    {
        api.RunCommand(7, c.kind, "text");
        auto queued = rack.itf.TakeQueuedCommands(Queue::B);
        if (c.type == nullptr)
        {
            EXPECT_TRUE(queued.empty()) << c.kind;
            continue;
        }
        ASSERT_EQ(queued.size(), 1u) << c.kind;
        // typeid on the referenced object gives the actual command type and not the base, because
        // Command has virtual functions.
        auto& command = *queued[0];
        EXPECT_STREQ(typeid(command).name(), c.type) << c.kind;
    }
    // Both calls are made with the same check value and each accepts only its own: 6 for loading
    // and 7 for moving. One queued command therefore means that the other call was refused, and 5
    // is refused by both.
    for (int check : { 5, 6, 7 })
    {
        api.LoadPlugin(nullptr, check, "X");
        api.MovePlugin(1, nullptr, check);
        auto queued = rack.itf.TakeQueuedCommands(Queue::B);
        ASSERT_EQ(queued.size(), check == 5 ? 0u : 1u) << check;
        if (check == 6)
        {
            EXPECT_NE(dynamic_cast<LoadPluginCommand*>(queued[0].get()), nullptr);
        }
        else if (check == 7)
        {
            EXPECT_NE(dynamic_cast<MovePluginCommand*>(queued[0].get()), nullptr);
        }
    }
}

// A node naming a loaded module gives that module's slot; otherwise the first free slot is used,
// and -1 is returned when there is none. Host ids are written straight into the slot records, so
// no real module is needed.
TEST(CommandQueues, LoadPluginSlotRules)
{
    Rack rack;
    auto& player = rack.Player();
    RackLayoutNode node;
    rack.Info(12).hostId.store(4000);
    rack.Info(40).hostId.store(4001); // beyond the first 36 records: still found
    node.SetValue(4000);
    EXPECT_EQ(LoadPluginCommand::ChooseSlot(player, &node), 12);
    node.SetValue(4001);
    EXPECT_EQ(LoadPluginCommand::ChooseSlot(player, &node), 40);
    node.SetValue(0);
    // With 6 and 7 taken and no module named by the node, the answer is 8.
    rack.Info(6).hostId.store(1);
    rack.Info(7).hostId.store(2);
    EXPECT_EQ(LoadPluginCommand::ChooseSlot(player, &node), 8);
    node.SetValue(99999); // a stale id: first free slot
    EXPECT_EQ(LoadPluginCommand::ChooseSlot(player, &node), 8);
    // Fills 6 to 31, which also overwrites the 4000 in slot 12. After this no free slot is
    // offered.
    for (int s = 6; s <= 31; ++s)
        rack.Info(s).hostId.store(100 + s);
    node.SetValue(0);
    EXPECT_EQ(LoadPluginCommand::ChooseSlot(player, &node), -1);

    rack.itf.GetModuleAPI().LoadPlugin(nullptr, 6, "Mixer"); // no place: the first free slot, and none is free
    // The slot is chosen on the load's worker: the queue can look idle before the load reaches
    // it, so the message is waited for.
    std::string message;
    // Stops as soon as a message arrives. If none does, the loop ends after 200 rounds and the
    // comparison below fails on the empty text.
    for (int i = 0; i < 200 && message.empty(); ++i)
    {
        TickUntilIdle(rack.itf);
        message = rack.itf.GetModuleAPI().TakeMessage();
        if (message.empty())
        {
            // The dispatch loop can only run where a message manager exists already; this call
            // returns null when there is none and does not create one, and a plain sleep takes its
            // place.
            if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
                mm->runDispatchLoopUntil(10); // a worker's result comes back as a posted message
            else
                juce::Thread::sleep(10);
        }
    }
    EXPECT_EQ(message, "No space for modules");
    EXPECT_TRUE(rack.itf.IsCommandQueueIdle());
}

// The node holds the id of the module in slot 12, so the load must reuse that slot. The new module
// gets a new host id, and the node has to be given it, or it would still name a module that is
// gone.
TEST(CommandQueues, LoadPluginReplacesTheTargetsModuleAndPointsTheNodeAtTheNewOne)
{
    Rack rack;
    rack.Create(12, "Mixer");
    const int old = rack.Id(12);
    ASSERT_NE(old, 0);
    RackLayoutNode* node = nullptr;
    // The layout is reduced to a single nested node. The pointer taken here is used after the
    // change, so it relies on the load keeping this node and changing only its value.
    rack.Player().ChangeLayout([&](RackLayoutNode& root) {
        root.ClearChildren();
        node = &root.InsertChild(0).InsertChild(0);
        node->SetValue(old);
    });
    rack.itf.GetModuleAPI().LoadPlugin(node, 6, "Reverb");
    TickUntilIdle(rack.itf);
    EXPECT_EQ(rack.Name(12), "Reverb");
    EXPECT_NE(node->GetValue(), old);
    EXPECT_EQ(node->GetValue(), rack.Id(12));
}

TEST(CommandQueues, MessagesOfCommandsReachTheUser)
{
    Rack rack;
    auto& api = rack.itf.GetModuleAPI();
    // This command answers from Invoke, so one tick is enough for its message.
    api.RunCommand(0, 5, {}); // share before any save
    rack.itf.RunTimerTick();
    EXPECT_EQ(api.TakeMessage(), "Please save your patch before sharing");

    api.RunCommand(20, 9, "/nowhere/file.wav"); // slot 20 is empty
    // The resource load needs repeated ticks before its outcome is in. The message is about the
    // empty slot, although the path does not exist either.
    TickUntilIdle(rack.itf);
    EXPECT_EQ(api.TakeMessage(), "Loading resource to noone");
}

// An empty path makes the load command ask for a file. Until the answer arrives the probe behind
// it in queue B stays unrun, while queue A carries on.
TEST(CommandQueues, DialogsBlockQueueBUntilAnsweredAndCancelLoadsNothing)
{
    Rack rack;
    Dialogs dialogs;
    dialogs.Attach(rack.itf);
    Probe::Record a, b;
    rack.itf.PushCommand(Queue::B, new LoadPatchCommand({}));
    rack.itf.PushCommand(Queue::B, new Probe(b, 1));
    rack.itf.RunTimerTick();
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Select the patch file to load...");
    EXPECT_EQ(dialogs.initials[0], rack.itf.GetPatchesFolder());
    rack.itf.PushCommand(Queue::A, new Probe(a, 2));
    rack.itf.RunTimerTick();
    EXPECT_EQ(a.ran, std::vector<int> { 2 });
    EXPECT_TRUE(b.ran.empty());

    // The serial is compared before and after, to show that cancelling starts no patch change at
    // all.
    const auto serial = rack.itf.currentPatch.patchSerial;
    // An empty File stands for a cancelled dialog. It ends the command without a message and lets
    // the probe behind it run.
    dialogs.Answer({}); // cancelled
    rack.itf.RunTimerTick();
    EXPECT_EQ(b.ran, std::vector<int> { 1 });
    EXPECT_EQ(rack.itf.currentPatch.patchSerial, serial);
    EXPECT_EQ(rack.itf.GetModuleAPI().TakeMessage(), "");
}

// Covers where the save dialog starts, what a successful save writes and names, and what remains
// after a failed one.
TEST(CommandQueues, SaveWritesTheChosenFileAsPatchAndReportsAFailedWrite)
{
    Rack rack;
    Dialogs dialogs;
    dialogs.Attach(rack.itf);
    const auto folder = rack.itf.GetPatchesFolder();
    struct Case
    {
        juce::String current;
        juce::File expected;
    };
    // Only a patch inside the patches folder and outside Factory is offered again as the file to
    // save. No patch, a Factory patch, a path elsewhere and a built-in patch name all start at the
    // folder itself.
    const Case cases[] = { { {}, folder },
                           { folder.getChildFile("Mine/a.patch").getFullPathName(), folder.getChildFile("Mine/a.patch") },
                           { folder.getChildFile("Factory/b.patch").getFullPathName(), folder },
                           { "/elsewhere/c.patch", folder },
                           { "INTRODUCTION", folder } };
    for (const auto& c : cases)
        EXPECT_EQ(SavePatchCommand::InitialFile(c.current, folder), c.expected) << c.current;

    rack.itf.PushCommand(Queue::B, new SavePatchCommand());
    rack.itf.RunTimerTick();
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Please select the patch file to save...");
    // Chosen without an extension; the file written below has to end in .patch.
    const auto chosen = folder.getChildFile("saved");
    dialogs.Answer(chosen);
    rack.itf.RunTimerTick();
    const auto written = folder.getChildFile("saved.patch");
    EXPECT_TRUE(written.existsAsFile());
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, written.getFullPathName().toStdString());
    // A successful save is silent, so a message here would mean a failure.
    EXPECT_EQ(rack.itf.GetModuleAPI().TakeMessage(), "");

    rack.itf.PushCommand(Queue::B, new SavePatchCommand());
    rack.itf.RunTimerTick();
    // The path lies beneath the file saved just before, so writing it must fail on any system.
    const auto blocked = written.getChildFile("inside.patch"); // a file is no folder
    dialogs.Answer(blocked);
    rack.itf.RunTimerTick();
    EXPECT_EQ(rack.itf.GetModuleAPI().TakeMessage(), "Could not write file: " + blocked.getFullPathName().toStdString());
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, written.getFullPathName().toStdString())
        << "a failed save leaves the patch named as it was";
}

// The rack view reads the current patch's name under the player lock on the render thread: the
// save sets it only once the lock is free.
TEST(CommandQueues, SaveSetsThePatchPathUnderThePlayerLock)
{
    Rack rack;
    Dialogs dialogs;
    dialogs.Attach(rack.itf);
    rack.itf.PushCommand(Queue::B, new SavePatchCommand());
    rack.itf.RunTimerTick();
    ASSERT_EQ(dialogs.titles.size(), 1u);
    // A copy, not a reference, so that it keeps the old name after the save has changed the patch.
    const std::string before = rack.itf.currentPatch.currentPatchPath;

    juce::CriticalSection& lock = rack.itf.GetEngine().GetPlayer(0)->GetPlayerLock();
    std::atomic<bool> held { false }, release { false }, answered { false };
    // The lock is held on a thread of its own. A JUCE CriticalSection can be entered again by the
    // thread that holds it, so holding and answering on one thread would block nothing.
    std::thread holder([&] {
        const juce::ScopedLock hold(lock);
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    // The answer may start only once the lock is really held; otherwise the save could take it
    // first and finish.
    while (! held)
        std::this_thread::yield();
    std::thread answer([&] {
        dialogs.Answer(rack.itf.GetPatchesFolder().getChildFile("locked"));
        answered = true;
    });
    // Gives the answer time to reach the lock. If its thread starts late, both checks below still
    // pass, so a slow machine cannot make this step fail.
    juce::Thread::sleep(100);
    // While the lock is held the answer waits and the name is the old one (a save that wrote it
    // first would be seen here).
    EXPECT_FALSE(answered.load());
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, before);
    // The holder must let go before the answer is joined, because the answer cannot finish until
    // the lock is free.
    release = true;
    holder.join();
    answer.join();
    const juce::ScopedLock hold(lock);
    EXPECT_NE(rack.itf.currentPatch.currentPatchPath, before);
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath,
              rack.itf.GetPatchesFolder().getChildFile("locked.patch").getFullPathName().toStdString());
}

// One rack serves all cases, so each bad load starts from what the previous one left behind. That
// also shows that a failure does not spoil the next command.
TEST(CommandQueues, BadStatesAndPathsGiveAMessageAndAUsableRack)
{
    Rack rack;
    const std::string garbage(5000, '\x7f');
    // The casts are needed because these values do not fit a signed char, and a braced list does
    // not allow the narrowing.
    const char truncated[] = { 0x28, char(0xb5), 0x2f, char(0xfd), 4 };
    struct Case
    {
        StrandelInterface::Command* command;
        const char* what;
    };
    // All commands are created before the first one runs, and each belongs to the queue once
    // pushed, so nothing is deleted here.
    const Case cases[] = {
        { new LoadDAWPatchCommand(garbage.data(), garbage.size()), "garbage" },
        { new LoadDAWPatchCommand(truncated, sizeof(truncated)), "truncated" },
        { new LoadDAWPatchCommand(nullptr, 0), "empty" },
        { new LoadPatchCommand(rack.itf.GetPatchesFolder().getFullPathName().toStdString()), "a folder" },
        { new LoadPatchCommand("/no/such/file.patch"), "a missing file" },
    };
    for (const auto& c : cases)
    {
        rack.itf.PushCommand(Queue::B, c.command);
        TickUntilIdle(rack.itf);
        // The wording is left open; the user just has to be told something in each case.
        EXPECT_NE(rack.itf.GetModuleAPI().TakeMessage(), "") << c.what;
        EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, "") << c.what; // the default rack
        EXPECT_EQ(rack.Name(26), "Mixer") << c.what;
    }
}

// The job is still asleep when the Rack goes out of scope. Only a destructor that waits for the
// worker can make the flag true on the line after the block.
TEST(CommandQueues, DestroyingTheInterfaceJoinsARunningWorker)
{
    // Declared outside the block so that it outlives both the interface and the worker that writes
    // to it.
    std::atomic<bool> finished { false };
    struct Slow : ThreadCommand
    {
        explicit Slow(std::atomic<bool>& f) : ThreadCommand("slow", true), flag(f) {}
        juce::String Invoke() override
        {
            // Binds f to the atomic itself and not to the command, so the job does not depend on
            // the command object still being there.
            StartJob([&f = flag] {
                juce::Thread::sleep(200);
                f = true;
                return juce::String("late");
            });
            return {};
        }
        std::atomic<bool>& flag;
    };
    {
        Rack rack;
        rack.itf.PushCommand(Queue::B, new Slow(finished));
        rack.itf.RunTimerTick();
        // The tick only started the job and returned; a tick that waited for it would already show
        // true here.
        EXPECT_FALSE(finished.load());
    }
    EXPECT_TRUE(finished.load()); // joined before the interface ended, not after
}

// The unknown level 9 is still logged and is stored as level 0, while 3 and 1 are stored as given.
// The list keeps the order of arrival.
TEST(EngineMessages, LevelsGivePrefixesAndStoredLevels)
{
    Rack rack;
    rack.itf.OnEngineMessage(9, "odd");
    rack.itf.OnEngineMessage(3, "told");
    rack.itf.OnEngineMessage(1, "careful");
    EXPECT_TRUE(rack.itf.GetLog().Contains("odd"));
    EXPECT_TRUE(rack.itf.GetLog().Contains("Notification: told"));
    EXPECT_TRUE(rack.itf.GetLog().Contains("Warning: careful"));
    const auto list = rack.itf.GetNotifications();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].level, 0);
    EXPECT_EQ(list[0].text, "odd");
    EXPECT_EQ(list[1].level, 3);
    EXPECT_EQ(list[1].text, "told");
    EXPECT_EQ(list[2].level, 1);
}

// Runs the builders one after another on the same rack, so each must also clear away what the one
// before it placed. The numbers in the layouts go with the slots asked for by Name(): 42 appears
// in the live track layout, and slot 42 holds LiveTrack.
TEST(BuiltInPatches, EachBuilderGivesItsRackAndLayout)
{
    AnyModuleRack rack;
    auto& itf = rack.itf;
    itf.BuildDefaultPatch({});
    EXPECT_EQ(rack.Layout(), "[1,[5],[12,0,14,15],[19],[26,27,0,0,0,31]]");
    EXPECT_EQ(itf.currentPatch.rackRows, 2);
    EXPECT_EQ(rack.Name(1), "Strandel 3");
    EXPECT_EQ(rack.Name(34), "Patch Settings");

    // The default rack with one more row, which raises the row count from 2 to 3.
    itf.BuildLiveTrackPatch({});
    EXPECT_EQ(rack.Layout(), "[1,[5,0],[12,0,14,15],[19,0],[26,27,0,0,0,31],[0,41,42,43]]");
    EXPECT_EQ(itf.currentPatch.rackRows, 3);
    EXPECT_EQ(rack.Name(42), "LiveTrack");

    std::string error;
    itf.LoadPatch("CORVANE MINI", error); // the name only picks the builder
    EXPECT_EQ(rack.Layout(), "[1,[5,6,0,0,0,0,11]]");
    // The stored name follows the product and not the name asked for, so the request for CORVANE
    // MINI ends as STRANDEL MINI here.
    EXPECT_EQ(itf.currentPatch.currentPatchPath, "STRANDEL MINI");
    EXPECT_EQ(itf.currentPatch.rackRows, 1);
    EXPECT_EQ(itf.currentPatch.marker, 1);
    EXPECT_EQ(rack.Name(11), "MIDI Output");
    EXPECT_EQ(rack.Name(6), "Dynamics");
    EXPECT_TRUE(itf.GetLog().Contains("Loading MIDI MINI patch"));

    itf.LoadPatch("INTRODUCTION", error);
    EXPECT_EQ(rack.Layout(), "[1,[5,7,8,0,10,11,12]]");
    EXPECT_EQ(rack.Name(10), "Test Synth");
    EXPECT_EQ(rack.Name(12), "Gain"); // the output gain after the synth, at -3 dB
    EXPECT_FLOAT_EQ(rack.Player().GetRenderModulations(12)[1].scale, 37.0f / 50.0f);
    EXPECT_EQ(itf.currentPatch.currentPatchPath, "INTRODUCTION");
    EXPECT_EQ(itf.currentPatch.rackRows, 1);

    itf.LoadPatch("HALVARD AMP", error);
    EXPECT_EQ(rack.Layout(), "[1,[5],[12,0,14],[19],[26,27,0,0,0,31]]");
    EXPECT_EQ(rack.Name(3), "Halvard AMP");
    EXPECT_EQ(itf.currentPatch.rackRows, 2);
    // The expected value is made by SetValue as well, so the check stays right if the way 0.7 is
    // stored in scale and high should change.
    ModulationDesc expected;
    expected.SetValue(0.7);
    const auto& set = rack.Player().GetRenderModulations(26)[0];
    EXPECT_EQ(set.scale, expected.scale);
    EXPECT_EQ(set.high, expected.high);

    itf.BuildSamplerPatch();
    EXPECT_EQ(rack.Layout(), "[1,[5,0,7,8,0,10]]");
    EXPECT_EQ(rack.Name(10), "Velmpler Synth");

    // Loaded before the next build on purpose, to show that slot 32 is left alone while the rest
    // of the rack is rebuilt.
    itf.LoadBasePatchModules();
    EXPECT_EQ(rack.Name(32), "MIDI Control");
    // With a path, the default build takes it as the patch's name and leaves slot 1 empty; the
    // first call above, without one, put Strandel 3 there.
    itf.BuildDefaultPatch("file.patch");
    EXPECT_EQ(rack.Name(32), "MIDI Control"); // survives every patch change
    EXPECT_EQ(rack.Name(1), "");
    EXPECT_EQ(itf.currentPatch.currentPatchPath, "file.patch");
}

// Slot 1 gets the module that matches the product the interface was created for, and an unknown
// product gets none. A new interface is built per case because the product is fixed at
// construction.
TEST(BuiltInPatches, TrackerByInstrumentType)
{
    struct Case
    {
        const char* product;
        const char* tracker;
    };
    const Case cases[] = { { "Strandel 3", "Strandel 3" }, { "Corvane", "Corvane" }, { "Other", "" } };
    for (const auto& c : cases)
    {
        // Declared before the interface, so it is destroyed after it and the pointer handed over
        // stays valid throughout.
        FakeModuleAPI api;
        StrandelInterface itf(c.product, "3.0.50", false, 0, {}, 0, {});
        itf.SetHostModuleAPI(&api);
        PluginManager::SetProcessorFactory([](ModuleAPI* a, VoderirEngine&, const juce::PluginDescription& d,
                                              const LoadData*, int host, std::string&) -> VSTHostProcessor* {
            return a != nullptr ? new NamedTestProcessor(*a, d.fileOrIdentifier, host, LoadData()) : nullptr;
        });
        // Without a path, so the build fills slot 1 if the product has a tracker.
        itf.BuildDefaultPatch({});
        EXPECT_EQ(itf.GetEngine().GetPlayer(0)->GetSlotInfo(1)->name, c.tracker) << c.product;
        if (std::string(c.product) == "Corvane")
        {
            std::string error;
            // The mirror of the case in the test above: asking for the STRANDEL name on a Corvane
            // product stores CORVANE MINI.
            itf.LoadPatch("STRANDEL MINI", error);
            EXPECT_EQ(itf.currentPatch.currentPatchPath, "CORVANE MINI");
        }
        // The factory set above is shared by the whole program and not tied to this interface, so
        // another is installed before the round ends; otherwise the lambda would stay in force for
        // later tests.
        InstallModuleFactory();
    }
}
