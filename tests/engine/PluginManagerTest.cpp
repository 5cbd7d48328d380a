/*
 * Checks the slot holder on its own: how it passes calls to its processor, prepares it, replaces
 * it, loads it through a factory and closes its window. Install swaps the processor and hands the
 * old one to the engine's retired list, and the engine's Update, called on the message thread,
 * destroys it once nothing else holds it. A window closed from another thread likewise waits for
 * the message thread. The processor factory is shared by the holders, so a test that sets it has
 * to take it back afterwards.
 */
#include "support/TestRackProcessor.h"

#include "engine/AudioNoticeCodes.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/LoadData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct SlotHolderFixture : ::testing::Test
{
    // Declared before the slot, which keeps a pointer to it, so that the slot is destroyed first.
    VoderirEngine engine { nullptr };
    PluginManager slot;
    VoderirFrame frame;

    SlotHolderFixture() { slot.SetEngine(&engine); }
    // The factory is static and a test's factory refers to that test's local variables. Resetting
    // it here also covers a test that an ASSERT ends early.
    ~SlotHolderFixture() override { PluginManager::SetProcessorFactory({}); }
};

TEST_F(SlotHolderFixture, AFreeSlotPassesTheFrameAndAnswersItsDefaults)
{
    SignalBuffer buffer(128);
    EXPECT_EQ(slot.ProcessFrame(44100, 128, &frame), &frame);
    // The two calls differ on a free slot: ProcessFrame hands back the frame it got, ProcessAudio
    // answers null, so its caller has to keep the frame itself.
    EXPECT_EQ(slot.ProcessAudio(buffer, 44100, &frame), nullptr);
    ToneSettings tone;
    EXPECT_FALSE(slot.GetToneSettings(&tone));
    EXPECT_TRUE(slot.AcceptsSpectralInput());
    // These calls report by text: an empty string is success, anything else is the reason for the
    // failure.
    EXPECT_EQ(slot.LoadState(LoadData {}), "No plugin for loading state");
    EXPECT_EQ(slot.LoadResource("a.sfz"), "Loading resource to noone");
    slot.ShowWindow(0.0f, false, false); // nothing to show
    EXPECT_EQ(slot.GetWindow(), nullptr);
}

TEST_F(SlotHolderFixture, AProcessorIsPreparedOnceWithItsFirstCall)
{
    auto p = std::make_shared<TestRackProcessor>();
    slot.Install(p);
    SignalBuffer buffer(64);
    // The engine knows no frame rate yet, so this call prepares the processor, with the given rate
    // and the buffer's length, 64.
    EXPECT_EQ(slot.ProcessAudio(buffer, 44100, &frame), &frame);
    // Neither a new rate nor a new length prepares it again; the values of the first call stand.
    slot.ProcessFrame(48000, 128, &frame);
    SignalBuffer other(128);
    slot.ProcessAudio(other, 48000, &frame);
    ASSERT_EQ(p->prepareCalls.size(), 1u);
    EXPECT_EQ(p->prepareCalls[0], std::make_pair(44100.0, 64));

    auto q = std::make_shared<TestRackProcessor>();
    slot.Install(q);
    // ProcessFrame can be the preparing call as well, and then the length comes from its own
    // argument, 32.
    slot.ProcessFrame(48000, 32, &frame);
    ASSERT_EQ(q->prepareCalls.size(), 1u);
    EXPECT_EQ(q->prepareCalls[0], std::make_pair(48000.0, 32));
}

// Once the engine knows its frame rate a processor is prepared by the thread that installs it,
// before the audio thread can see it; one installed earlier is prepared by the engine's Prepare
// (through its player); the first call prepares only what neither reached, and that is counted.
TEST_F(SlotHolderFixture, InstallingPreparesForTheEngineFrames)
{
    auto early = std::make_shared<TestRackProcessor>();
    slot.Install(early); // rate unknown: left for the first call
    EXPECT_TRUE(early->prepareCalls.empty());
    slot.ProcessFrame(44100, 128, &frame);
    EXPECT_EQ(early->prepareCalls, (std::vector<std::pair<double, int>> { { 44100.0, 128 } }));
    // The count lives in the engine and grows when a processing call had to do the preparing,
    // which may allocate or block where audio should run.
    EXPECT_EQ(engine.GetPreparedWhilePlaying(), 1);
    AudioNotice n;
    // The audio side leaves a coded notice in a queue, and the text is made by whoever takes it
    // out.
    ASSERT_TRUE(engine.GetNoticeQueue().Pop(n));
    EXPECT_EQ(AudioNoticeLine(n), "Warning: Modules prepared on the audio thread: 1");

    engine.Prepare(48000, 512);
    auto late = std::make_shared<TestRackProcessor>();
    slot.Install(late);
    // The length is 128 although the engine was prepared with 512: processors work in the engine's
    // inner frames, not in the host's block size. Below, 256 gives 128 too.
    EXPECT_EQ(late->prepareCalls, (std::vector<std::pair<double, int>> { { 48000.0, 128 } }));
    SignalBuffer buffer(128);
    slot.ProcessAudio(buffer, 48000, &frame);
    EXPECT_EQ(late->prepareCalls.size(), 1u);
    EXPECT_EQ(engine.GetPreparedWhilePlaying(), 1);
    // The earlier notice was already taken out, so one found here would come from the second
    // processor.
    EXPECT_FALSE(engine.GetNoticeQueue().Pop(n));

    VoderirEngine otherEngine { nullptr };
    auto player = std::make_shared<VoderirPlayer>(nullptr, &otherEngine);
    otherEngine.AddPlayer(player);
    auto beforePrepare = std::make_shared<TestRackProcessor>();
    // Installed before the rate is known. The engine reaches the slot through its player, so
    // Prepare can still get to this processor ahead of the first block.
    player->GetPluginManager(20)->Install(beforePrepare);
    EXPECT_TRUE(beforePrepare->prepareCalls.empty());
    otherEngine.Prepare(44100, 256);
    EXPECT_EQ(beforePrepare->prepareCalls, (std::vector<std::pair<double, int>> { { 44100.0, 128 } }));
    otherEngine.RemovePlayers();
}

TEST_F(SlotHolderFixture, ForwardsStateResourcesAndToneSettings)
{
    auto p = std::make_shared<TestRackProcessor>();
    slot.Install(p);
    EXPECT_EQ(slot.LoadState(LoadData {}), "");
    // A processor answers only yes or no, and the holder turns a no into the error text.
    p->loadStateResult = false;
    EXPECT_EQ(slot.LoadState(LoadData {}), "Could not load plugin state");
    EXPECT_EQ(slot.LoadResource("x.wav"), "resource x.wav");
    ToneSettings tone;
    EXPECT_FALSE(slot.GetToneSettings(&tone));
    // Without this hook the processor has no tone settings to give and the holder answers false,
    // the same as a free slot.
    p->tone = [](ToneSettings& t) { t.roamB = 0.5f; };
    EXPECT_TRUE(slot.GetToneSettings(&tone));
    EXPECT_FLOAT_EQ(tone.roamB, 0.5f);
    EXPECT_FALSE(slot.AcceptsSpectralInput());
}

TEST_F(SlotHolderFixture, InstallRetiresTheReplacedProcessorOnce)
{
    auto a = std::make_shared<TestRackProcessor>();
    auto b = std::make_shared<TestRackProcessor>();
    EXPECT_EQ(slot.Install(a), a);
    EXPECT_EQ(engine.NumRetired(), 0u);
    slot.Install(b);
    EXPECT_EQ(engine.NumRetired(), 1u);
    // The list by steps: installing b retired a, this line retires b, and the next one would
    // retire a a second time. A double entry would have housekeeping deal with one processor
    // twice.
    slot.Install(a);
    slot.Install(b); // a again: the retired list holds each processor once
    EXPECT_EQ(engine.NumRetired(), 2u);
    // Installing null empties the slot. It lets go of b, which is already on the list, so the
    // count stays at 2.
    EXPECT_EQ(slot.Install(nullptr), nullptr);
    EXPECT_TRUE(slot.IsEmpty());
    EXPECT_EQ(engine.NumRetired(), 2u);

    bool destroyed = false;
    b->onDestroy = [&] { destroyed = true; };
    b.reset();
    engine.Update(); // b is the newest entry and nothing else holds it
    EXPECT_TRUE(destroyed);
    // The other entry is a, which the test still holds, so housekeeping has to leave it.
    EXPECT_EQ(engine.NumRetired(), 1u);
}

TEST_F(SlotHolderFixture, LoadInstallsWhatTheFactoryMakesOrReportsWhy)
{
    auto old = std::make_shared<TestRackProcessor>();
    slot.Install(old);
    std::string error;
    TestRackProcessor* made = nullptr;
    bool loadingDuringFactory = false;
    // Captures by reference, so each Load below sees the values that error and made have at that
    // moment.
    PluginManager::SetProcessorFactory([&](ModuleAPI*, VoderirEngine&, const juce::PluginDescription&,
                                           const LoadData*, int, std::string& e) -> VSTHostProcessor* {
        loadingDuringFactory = slot.IsLoading();
        e = error;
        return made;
    });
    ModuleAPI* api = nullptr; // the test factory needs no module API
    juce::PluginDescription d;

    error = "Unknown module";
    // The factory returns a processor and an error together. The error decides: nothing is
    // installed, and the holder, which owns what the factory returns, deletes the processor.
    made = new TestRackProcessor();
    EXPECT_EQ(slot.Load(api, engine, d, nullptr, 5), "Unknown module");
    EXPECT_TRUE(loadingDuringFactory);
    EXPECT_FALSE(slot.IsLoading());
    EXPECT_EQ(slot.GetProcessor(), old); // the slot keeps its module; the one made is released

    struct Case
    {
        const char* file;
        const char* name;
        const char* message;
    };
    error.clear();
    // The processor made above is gone by now, so its pointer must not be handed out again.
    made = nullptr;
    // The message names the file if there is one, else the module's name, else neither.
    for (const Case c : { Case { "/p/Amp.vst3", "Amp", "Plugin /p/Amp.vst3 could not be loaded" },
                          Case { "", "Amp", "Plugin Amp could not be loaded" },
                          Case { "", "", "Plugin could not be loaded" } })
    {
        d.fileOrIdentifier = c.file;
        d.name = c.name;
        EXPECT_EQ(slot.Load(api, engine, d, nullptr, 5), c.message);
        EXPECT_FALSE(slot.IsLoading());
    }
    EXPECT_EQ(slot.GetProcessor(), old);

    made = new TestRackProcessor();
    EXPECT_EQ(slot.Load(api, engine, d, nullptr, 5), "");
    EXPECT_EQ(slot.GetProcessor().get(), made);
    // Only the successful load replaced the old processor; the failed ones retired nothing.
    EXPECT_EQ(engine.NumRetired(), 1u);
}

TEST(SlotHolderWindows, FittedWindowsSitCentredOnTheBottomOfTheScreen)
{
    struct Case
    {
        int w, h;
        float aspect;
        bool large, larger;
        juce::Rectangle<int> bounds;
    };
    // First case: half of 1040 gives a height of 520, times the aspect 2 a width of 1040, so x is
    // (1920 - 1040) / 2 = 440 and y is 1040 - 520 = 520. An odd remainder is cut: (1920 - 951) / 2
    // gives 484. Last case: half the height, 150, would need a width of 600, so the width becomes
    // 400 and the height 400 / 4 = 100.
    const Case cases[] = {
        { 1920, 1040, 2.0f, false, false, { 440, 520, 1040, 520 } },
        { 1920, 1040, 1.0f, true, false, { 484, 89, 951, 951 } },
        { 1920, 1040, 1.0f, true, true, { 508, 136, 904, 904 } },
        { 400, 300, 4.0f, false, false, { 0, 200, 400, 100 } }, // too wide: the width is the screen's
    };
    for (const auto& c : cases)
        EXPECT_EQ(PluginManager::FittedWindowBounds(c.w, c.h, c.aspect, c.large, c.larger), c.bounds)
            << c.w << "x" << c.h << " aspect " << c.aspect;
}
}

// A host may save its state, and so close the plug-in windows, on any thread: the window ends on
// the message thread (the engine's housekeeping), never on the calling one.
TEST_F(SlotHolderFixture, AWindowClosedFromAnotherThreadEndsOnTheMessageThread)
{
    // Writes the id of the thread that destroys it into the factory, so the window must be gone
    // before the factory leaves scope; the slot belongs to the fixture and lives longer.
    struct Window : juce::DocumentWindow
    {
        explicit Window(std::thread::id& d) : juce::DocumentWindow("editor", juce::Colours::white, 0, false), diedOn(d) {}
        ~Window() override { diedOn = std::this_thread::get_id(); }
        std::thread::id& diedOn;
    };
    struct Factory : PluginManager::ShowWindowFactory
    {
        juce::DocumentWindow* MakeWindow(PluginManager&) override { return new Window(diedOn); }
        std::thread::id diedOn;
    } factory;
    // The rest only means something if the test thread is the message thread.
    ASSERT_TRUE(juce::MessageManager::existsAndIsCurrentThread());
    slot.Install(std::make_shared<TestRackProcessor>());
    slot.ShowWindow(0.0f, false, false, &factory);
    ASSERT_NE(slot.GetWindow(), nullptr);

    // Joined at once, so the request is complete before the checks and nothing runs beside them.
    std::thread([this] { slot.CloseWindow(); }).join();
    EXPECT_NE(slot.GetWindow(), nullptr) << "not deleted off the message thread";
    // A default thread id stands for no thread, so no window has been destroyed yet.
    EXPECT_EQ(factory.diedOn, std::thread::id());
    // Carries out the close that the other thread asked for.
    slot.CloseRequestedWindow();
    EXPECT_EQ(slot.GetWindow(), nullptr);
    EXPECT_EQ(factory.diedOn, std::this_thread::get_id());
}

// Two threads installing into one slot at once: each replaced processor still reaches the retired
// list exactly once, so none is destroyed anywhere but on the housekeeping (message) thread.
TEST(SlotHolderConcurrency, SimultaneousInstallsNeverBypassTheRetiredList)
{
    VoderirEngine engine(nullptr);
    auto player = std::make_unique<VoderirPlayer>(nullptr, &engine);
    const auto housekeeping = std::this_thread::get_id();
    std::atomic<int> destroyedElsewhere { 0 };
    auto make = [&] {
        auto p = std::make_shared<TestRackProcessor>();
        // Refers to locals of this test, so the processors have to be destroyed before it ends;
        // the emptied list at the end confirms that.
        p->onDestroy = [&] {
            if (std::this_thread::get_id() != housekeeping)
                ++destroyedElsewhere;
        };
        return p;
    };
    std::atomic<bool> go { false };
    std::atomic<int> done { 0 };
    auto installer = [&] {
        // Holds both threads back until the second one exists, so that their installs really
        // overlap.
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 5000; ++i)
            player->GetPluginManager(2)->Install(make());
        ++done;
    };
    std::thread a(installer), b(installer);
    go = true;
    // Housekeeping runs during the installs. An installing thread may still hold a processor the
    // other has just replaced, so Update must pass over entries with another owner, or the last
    // release would happen on the wrong thread.
    while (done.load() < 2)
        engine.Update();
    a.join();
    b.join();
    // The last processor installed is still in the slot, and clearing retires it too.
    player->ClearSlot(2, false);
    // One round for each entry and five to spare.
    for (size_t n = engine.NumRetired() + 5; n > 0; --n)
        engine.Update();
    EXPECT_EQ(engine.NumRetired(), 0u);
    EXPECT_EQ(destroyedElsewhere.load(), 0);
}
