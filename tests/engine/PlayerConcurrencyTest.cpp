// One thread runs the player's block step without pause while another installs, replaces and
// clears slot processors and the test thread does the engine's housekeeping. Every block must
// run, pass its audio through the rack, and no processor may be destroyed on the audio thread.
// Also built against the thread-sanitizer copy of the core (tests/engine/tsan).
#include "support/TestRackProcessor.h"

#include "engine/VoderirEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

namespace
{
constexpr int kFirstRackSlot = 2, kLastRackSlot = 10;

struct Counters
{
    std::atomic<std::thread::id> audioThread {};
    std::atomic<int> destroyed { 0 }, destroyedOnAudio { 0 };
};

std::function<void()> DestroyCheck(Counters& counters)
{
    return [&counters] {
        const bool onAudio = std::this_thread::get_id() == counters.audioThread.load();
        EXPECT_FALSE(onAudio) << "a processor was destroyed on the audio thread";
        counters.destroyedOnAudio += onAudio ? 1 : 0;
        ++counters.destroyed;
    };
}

// One block of the player at 48000 Hz on signal.
int RunBlock(VoderirPlayer& player, SignalBuffer& signal, StereoBlock& output)
{
    static const ControllerPairs none;
    output.count = signal.count;
    FrameArguments a;
    a.signal = &signal;
    a.output = &output;
    a.controllers = &none;
    a.sampleRate = 48000;
    return player.ProcessBlock(a);
}

std::shared_ptr<TestRackProcessor> MakeProcessor(Counters& counters, bool tracker)
{
    auto p = std::make_shared<TestRackProcessor>();
    p->emits = tracker;
    p->onDestroy = DestroyCheck(counters);
    return p;
}
}

TEST(PlayerConcurrency, SlotChangesNeverStallSkipOrFreeUnderTheAudioThread)
{
    constexpr int kOperations = 3000;
    VoderirEngine engine(nullptr);
    Counters counters;
    auto player = std::make_unique<VoderirPlayer>(nullptr, &engine);
    auto* stage = new TestOutputStage(kFirstRackSlot, kLastRackSlot);
    player->SetOutputProcessing(stage);
    player->SetProcessingEnabled(true);
    PluginManager::SetProcessorFactory([&counters](ModuleAPI*, VoderirEngine&, const juce::PluginDescription&,
                                                   const LoadData*, int, std::string&) -> VSTHostProcessor* {
        auto* p = new TestRackProcessor();
        p->onDestroy = DestroyCheck(counters);
        return p;
    });

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, refused { 0 }, wrongOutput { 0 };
    std::thread audio([&] {
        counters.audioThread = std::this_thread::get_id();
        StereoBlock output {};
        while (!stop.load())
        {
            SignalBuffer signal(128);
            std::fill(signal.AsMono()->samples, signal.AsMono()->samples + 128, 0.5f);
            std::fill(std::begin(output.left), std::end(output.left), 0.0f);
            if (RunBlock(*player, signal, output) != 1)
                ++refused;
            // Slot 3, while it holds a processor, splits the input: the right channel is then silent.
            if (output.left[0] != 0.5f || output.left[127] != 0.5f)
                ++wrongOutput;
            signal.Clear();
            ++blocks;
        }
    });

    std::atomic<bool> commandsDone { false };
    std::thread commands([&] {
        std::mt19937 random(7);
        juce::PluginDescription description;
        description.name = "Test";
        for (int i = 0; i < kOperations; ++i)
        {
            const int slot = int(random() % (kLastRackSlot + 1 - VoderirPlayer::kTrackerSlot)) + VoderirPlayer::kTrackerSlot;
            switch (random() % 4)
            {
                case 0: player->ClearSlot(slot, (i & 1) != 0); break;
                case 1: player->GetPluginManager(slot)->Load(nullptr, engine, description, nullptr, slot); break;
                default:
                    player->GetPluginManager(slot)->Install(MakeProcessor(counters, slot == VoderirPlayer::kTrackerSlot));
                    break;
            }
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        commandsDone = true;
    });

    // The message thread's housekeeping destroys what the slots let go of.
    while (!commandsDone.load() || blocks.load() < 200)
        engine.Update();
    commands.join();
    stop = true;
    audio.join();
    for (size_t n = engine.NumRetired(); n > 0; --n)
        engine.Update();

    EXPECT_EQ(engine.NumRetired(), 0u);
    EXPECT_GT(counters.destroyed.load(), kOperations / 2);
    EXPECT_EQ(counters.destroyedOnAudio.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(wrongOutput.load(), 0);
    EXPECT_EQ(stage->calls, blocks.load()); // no frame skipped
    player.reset();
    PluginManager::SetProcessorFactory({});
}

// Output stages replaced while blocks run without pause: every block runs a whole stage, and a
// replaced one dies on the replacing or housekeeping thread once no block can reach it.
TEST(PlayerConcurrency, ReplacedOutputStagesNeverDieOnTheAudioThread)
{
    static std::atomic<int> deadProcessed { 0 };
    struct Stage : TestOutputStage
    {
        explicit Stage(Counters& c) : counters(c) {}
        ~Stage() override
        {
            alive = false;
            DestroyCheck(counters)();
        }
        void Process(VoderirPlayer& player, SignalBuffer& input, SignalBuffer& output, const VoderirFrame& frame,
                     const ToneSettings* tone, int rate, int32_t& flags, bool split) override
        {
            deadProcessed += alive ? 0 : 1;
            TestOutputStage::Process(player, input, output, frame, tone, rate, flags, split);
        }
        Counters& counters;
        std::atomic<bool> alive { true };
    };
    VoderirEngine engine(nullptr);
    Counters counters;
    auto player = std::make_unique<VoderirPlayer>(nullptr, &engine);
    player->SetProcessingEnabled(true);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        counters.audioThread = std::this_thread::get_id();
        StereoBlock output {};
        SignalBuffer signal(64);
        signal.AsMono();
        while (!stop.load())
        {
            RunBlock(*player, signal, output);
            ++blocks;
        }
    });
    constexpr int kStages = 2000;
    for (int i = 0; i < kStages; ++i)
    {
        player->SetOutputProcessing(new Stage(counters));
        if (i % 16 == 0)
            engine.Update();
    }
    for (const int seen = blocks.load(); blocks.load() < std::max(seen + 2, 100);)
        std::this_thread::yield();
    stop = true;
    audio.join();
    engine.Update();
    EXPECT_EQ(counters.destroyed.load(), kStages - 1);
    EXPECT_EQ(counters.destroyedOnAudio.load(), 0);
    auto* last = dynamic_cast<Stage*>(player->GetOutputProcessing().get());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(deadProcessed.load(), 0);
    EXPECT_EQ(last->prepareCalls.size(), 1u);
}

// Takes started over and over while blocks mark their onsets: the onset grid has one writer, the
// block step, so the thread-sanitizer copy reports a start that empties the grid itself.
TEST(PlayerConcurrency, TakesStartedWhileBlocksMarkTheOnsetGrid)
{
    // A tracker striking a new note every eighth block, so most blocks mark the grid.
    struct StrikingTracker : TestRackProcessor
    {
        StrikingTracker() { emits = true; }
        const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
        {
            if (strikes++ % 8 == 0)
            {
                emitted.voices.Clear();
                emitted.voices.AddVoice(TrackerVoice(strikes, 52.0f));
            }
            return TestRackProcessor::ProcessAudio(audio, frame);
        }
        int strikes = 0;
    };
    VoderirEngine engine(nullptr);
    auto player = std::make_unique<VoderirPlayer>(nullptr, &engine);
    player->Prepare(48000, 128);
    player->SetOutputProcessing(new TestOutputStage());
    player->SetProcessingEnabled(true);
    player->GetPluginManager(VoderirPlayer::kTrackerSlot)->Install(std::make_shared<StrikingTracker>());

    // The block count is relaxed so that it orders nothing between the two threads: only the
    // player's own hand-overs may.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        StereoBlock output {};
        SignalBuffer signal(128);
        signal.AsMono();
        while (!stop.load())
        {
            RunBlock(*player, signal, output);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    constexpr int kTakes = 200;
    int started = 0;
    for (int take = 0; take < kTakes; ++take)
    {
        started += player->StartLiveTrack(100) ? 1 : 0;
        player->SetLiveTrackPosition(0); // past the count-in, where onsets mark the grid
        for (const int until = blocks.load(std::memory_order_relaxed) + 3;
             blocks.load(std::memory_order_relaxed) < until;)
            std::this_thread::yield();
        player->StopLiveTrack();
    }
    stop = true;
    audio.join();
    EXPECT_EQ(started, kTakes);
    EXPECT_GE(blocks.load(), 3 * kTakes);
}
