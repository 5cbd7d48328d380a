#include "TrackerTestSupport.h"
#include "tracker/modules/Strandel2Processor.h"
#include "support/PluckedStrings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace
{
std::vector<float> Silence(size_t n) { return std::vector<float>(n, 0.0f); }

// Prepares at 44100 Hz in the mode of a polyphony value and waits for its set.
void SelectMode(TrackerTestAPI& api, Strandel2Module& module, float polyphony)
{
    api.SetParameter(1, polyphony);
    module.SetSampleRate(false, 44100, 256);
    FeedBlocks(module, Silence(256), 256);
    ASSERT_TRUE(module.WaitUntilSetReady(5000));
}

void ExpectFinite(const VoderirFrame& f)
{
    ASSERT_GE(f.voices.numVoices, 0);
    ASSERT_LE(f.voices.numVoices, VoderirFrame::maxVoices);
    for (int i = 0; i < f.voices.numVoices; ++i)
    {
        const auto& v = f.voices.voices[i];
        ASSERT_TRUE(std::isfinite(v.Pitch()) && std::isfinite(v.Level()) && std::isfinite(v.Brightness()));
        for (const auto& h : v.harmonics)
            ASSERT_TRUE(std::isfinite(h.amplitude) && std::isfinite(h.smoothedAmplitude));
    }
}
}

TEST(Strandel2Module, ParameterTableAndDefaults)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, false);
    const ModulationDesc* p = api.GetProcessModulations(0);
    EXPECT_FLOAT_EQ(float(p[1].Value()), 1.0f);
    EXPECT_FLOAT_EQ(float(p[8].Value()), 1.0f);
    // The tests' host answers the product's gate, so they and the benchmarks track as it ships.
    EXPECT_FLOAT_EQ(float(p[Strandel2Module::kGate].Value()), 0.14f);
    EXPECT_FLOAT_EQ(module.GetPrimary()->GetSensitivity(), 0.07f);
    EXPECT_EQ(api.GetParameterFlags(0, 1), 3);
    EXPECT_EQ(module.GetConfiguration(), Strandel2Module::kExpressive);
    EXPECT_EQ(module.GetBuiltRate(), 44100); // the engine answers no rate
    EXPECT_NE(module.GetPrimary(), nullptr);
    EXPECT_NE(module.GetSecondary(), nullptr);
}

TEST(Strandel2Module, PolyphonyValueSelectsConfiguration)
{
    const struct { float v; int configuration; } cases[] = {
        { 0.0f, Strandel2Module::kMonophonic }, { 0.24f, Strandel2Module::kMonophonic },
        { 0.25f, Strandel2Module::kNoBends },   { 0.74f, Strandel2Module::kNoBends },
        { 0.75f, Strandel2Module::kExpressive }, { 1.0f, Strandel2Module::kExpressive },
        { std::numeric_limits<float>::quiet_NaN(), Strandel2Module::kExpressive },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Strandel2Module::ConfigurationFor(c.v), c.configuration) << c.v;
}

TEST(Strandel2Module, UnderrunTableByBlockSize)
{
    const struct { int block, k; int previous[3]; bool underrun; } cases[] = {
        { 256, 0, { 1, 1, 1 }, true },  { 256, 1, { 0, 0, 0 }, false },
        { 128, 0, { 1, 0, 0 }, false }, { 128, 0, { 0, 1, 1 }, true },
        { 64, 0, { 0, 0, 1 }, false },  { 64, 0, { 0, 0, 0 }, true }, { 64, 1, { 0, 0, 0 }, false },
        { 441, 0, { 0, 0, 0 }, false }, { 32, 0, { 0, 0, 0 }, false }, { 0, 0, { 0, 0, 0 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Strandel2Module::IsUnderrun(c.block, c.k, c.previous), c.underrun) << c.block;
}

TEST(Strandel2Module, SingleThreadedHopsOfWaitingSamples)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, false);
    module.SetSampleRate(false, 44100, 128);
    std::vector<int> waiting;
    FeedBlocks(module, Silence(128 * 6), 128, [&](const VoderirFrame& f, size_t) {
        EXPECT_EQ(f.flags, 2);
        waiting.push_back(module.SamplesWaiting());
    });
    EXPECT_EQ(waiting, (std::vector<int> { 128, 0, 128, 0, 128, 0 }));
    EXPECT_NEAR(module.AnalysisFrame().durationInMs, 5.8050f, 1e-4f);

    // Two 200-sample blocks leave 400 waiting: the newest 256 are one hop, the rest dropped.
    FeedBlocks(module, Silence(200), 200);
    EXPECT_EQ(module.SamplesWaiting(), 200);
    FeedBlocks(module, Silence(200), 200);
    EXPECT_EQ(module.SamplesWaiting(), 0);
}

TEST(Strandel2Module, AtMostFullFifoWaitsWhileTheThreadIsIdle)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, true); // not prepared: the thread takes nothing
    FeedBlocks(module, Silence(256 * 40), 256);
    EXPECT_EQ(module.SamplesWaiting(), 256 * 31); // whole blocks only
}

// A full FIFO drops whole blocks until whole hops went: once the thread takes hops again, the
// blocks after the gap lie where they lay in the hop grid.
TEST(Strandel2Module, AFullFifoDropsWholeHopsSoTheGridStays)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, true); // not prepared: the thread takes nothing yet
    ASSERT_TRUE(module.WaitUntilSetReady(5000));
    FeedBlocks(module, Silence(128 * 70), 128);
    EXPECT_EQ(module.SamplesWaiting(), 128 * 63);
    const auto drained = [&] {
        for (int i = 0; i < 2000 && module.SamplesWaiting() >= Strandel2Module::kHop; ++i)
            juce::Thread::sleep(1);
        return module.SamplesWaiting();
    };
    module.SetSampleRate(false, 44100, 128);
    EXPECT_EQ(drained(), 128);
    // Seven blocks went, half a hop: the next one goes too, and the one after completes the hop.
    FeedBlocks(module, Silence(128), 128);
    EXPECT_EQ(drained(), 128);
    FeedBlocks(module, Silence(128), 128);
    EXPECT_EQ(drained(), 0);
}

TEST(Strandel2Module, ModeChangesRebuildBothRecognizersOffTheHopThread)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, false);
    SelectMode(api, module, 0.5f);
    ASSERT_EQ(module.GetConfiguration(), Strandel2Module::kNoBends);
    auto primary = module.GetPrimary(), secondary = module.GetSecondary();
    FeedBlocks(module, Silence(256 * 2), 256);
    EXPECT_EQ(module.GetPrimary(), primary);

    api.SetParameter(1, 1.0f);
    FeedBlocks(module, Silence(256), 256);
    ASSERT_TRUE(module.WaitUntilSetReady(5000));
    EXPECT_EQ(module.GetConfiguration(), Strandel2Module::kExpressive);
    EXPECT_NE(module.GetPrimary(), primary);
    EXPECT_NE(module.GetSecondary(), secondary);

    api.SetParameter(1, 0.0f);
    FeedBlocks(module, Silence(256), 256);
    ASSERT_TRUE(module.WaitUntilSetReady(5000));
    EXPECT_EQ(module.GetConfiguration(), Strandel2Module::kMonophonic);
    EXPECT_EQ(module.GetSecondary(), nullptr);
}

// The recognizers are built for the prepared rate: a new rate rebuilds them, with empty frames
// until they are in place.
TEST(Strandel2Module, AnotherRateRebuildsTheRecognizers)
{
    for (bool threaded : { false, true })
    {
        TrackerTestAPI api;
        Strandel2Module module(api, 10, threaded);
        module.SetSampleRate(false, 44100, 256);
        const auto before = module.GetPrimary();
        module.SetSampleRate(false, 48000, 256);
        FeedBlocks(module, Silence(256 * 2), 256);
        ASSERT_TRUE(module.WaitUntilSetReady(5000));
        EXPECT_EQ(module.GetBuiltRate(), 48000);
        EXPECT_NE(module.GetPrimary(), before);
        EXPECT_NEAR(48000.0, module.GetDFT().SampleRate(), 0.5);
        EXPECT_EQ(module.GetExpressiveStage().SampleRate(), 48000.0);
    }
}

TEST(Strandel2Module, TwoHopsInOnePassLogOverrunAndTheNewestResultStays)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, true);
    // The thread builds its first set as it starts; hops written while it builds count as stale,
    // so the test waits for that set on a loaded machine.
    ASSERT_TRUE(module.WaitUntilSetReady(5000));
    // Written before the thread may take hops: it then finds two at once.
    FeedBlocks(module, RenderPlucks({ { 0.0, 64, 0.5 } }, 44100, 0.02), 256);
    ASSERT_EQ(module.SamplesWaiting(), 768);
    module.SetSampleRate(false, 44100, 256);
    for (int i = 0; i < 2000 && module.GetResultQueue().NumReady() < 3; ++i)
        juce::Thread::sleep(1);
    EXPECT_EQ(module.GetResultQueue().NumReady(), 3);
    EXPECT_EQ(api.CountLines("Tracking Overrun"), 1);
    VoderirFrame taken[8];
    EXPECT_EQ(module.GetResultQueue().Read(taken, 8), 3);
}

TEST(Strandel2Module, IdleDestructorReturnsPromptly)
{
    TrackerTestAPI api;
    auto module = std::make_unique<Strandel2Module>(api, 10, true);
    module->SetSampleRate(false, 44100, 256);
    juce::Thread::sleep(20);
    const auto start = std::chrono::steady_clock::now();
    module.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// NaN, infinity, denormals and full-scale noise in blocks of every size leave every frame finite.
TEST(Strandel2Module, HostileInputKeepsFramesFinite)
{
    for (bool threaded : { false, true })
    {
        TrackerTestAPI api;
        Strandel2Module module(api, 10, threaded);
        api.SetParameter(2, 1.0f); // the gain at its top
        module.SetSampleRate(false, 44100, 256);
        std::vector<float> audio = RenderPlucks({ { 0.0, 52, 0.4 } }, 44100, 0.5);
        for (size_t i = 0; i < audio.size(); i += 97)
            audio[i] = (i / 97) % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                     : (i / 97) % 3 == 1 ? std::numeric_limits<float>::infinity() : 1e-40f;
        for (int block : { 0, 1, 63, 64, 128, 255, 256 })
            FeedBlocks(module, audio, block == 0 ? 256 : block, [&](const VoderirFrame& f, size_t) { ExpectFinite(f); });
        SignalBuffer empty;
        empty.count = 256;
        ExpectFinite(*module.ProcessAudio(empty, nullptr));
        EXPECT_TRUE(std::isfinite(module.GetInputLevel()));
    }
}

TEST(Strandel2Module, MonophonicSquaresTheResultsHarmonicsOnly)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, false);
    SelectMode(api, module, 0.0f);
    const auto audio = RenderPlucks({ { 0.05, 64, 0.8 } }, 44100, 0.6);
    bool compared = false;
    std::vector<float> hop(256);
    for (size_t start = 0; start + 256 <= audio.size(); start += 256)
    {
        std::copy_n(audio.data() + start, 256, hop.data());
        const VoderirFrame* result = module.TrackHop(hop.data(), 256);
        if (result == nullptr || result->voices.numVoices == 0)
            continue;
        const auto& squared = result->voices.voices[0];
        const auto& plain = module.AnalysisFrame().voices.voices[0];
        for (int k = 0; k < VoderirFrame::numHarmonics; ++k)
        {
            EXPECT_FLOAT_EQ(squared.harmonics[k].smoothedAmplitude,
                            plain.harmonics[k].smoothedAmplitude * plain.harmonics[k].smoothedAmplitude);
            EXPECT_FLOAT_EQ(squared.harmonics[k].amplitude, plain.harmonics[k].amplitude);
        }
        compared = compared || plain.harmonics[0].smoothedAmplitude != 0.0f;
    }
    EXPECT_TRUE(compared);
}

// Only "POLYPHONIC EXPRESSIVE" hands the hop to the expressive stage and returns its frame.
TEST(Strandel2Module, ExpressiveModeReturnsTheExpressiveStagesFrame)
{
    for (const float polyphony : { 0.5f, 1.0f })
    {
        TrackerTestAPI api;
        Strandel2Module module(api, 10, false);
        SelectMode(api, module, polyphony);
        const auto audio = RenderPlucks({ { 0.05, 57, 0.5 } }, 44100, 0.4);
        int results = 0, voices = 0;
        for (size_t start = 0; start + 256 <= audio.size(); start += 256)
            if (const VoderirFrame* result = module.TrackHop(audio.data() + start, 256))
            {
                ++results;
                EXPECT_EQ(result == &module.GetExpressiveStage().Output(), polyphony == 1.0f);
                voices += result->voices.LiveCount();
            }
        EXPECT_GT(results, 0) << polyphony;
        EXPECT_GT(voices, 0) << polyphony;
        EXPECT_EQ(module.GetExpressiveStage().Output().voices.LiveCount() > 0, polyphony == 1.0f);
    }
}

// One secondary voice above 39.67 becomes the front end's hint; silence leaves none.
TEST(Strandel2Module, MonophonicHintFromTheSecondaryRecognizer)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, false);
    SelectMode(api, module, 0.5f);
    bool hinted = false;
    FeedBlocks(module, RenderPlucks({ { 0.05, 64, 0.8 } }, 44100, 0.6), 256, [&](const VoderirFrame&, size_t) {
        hinted = hinted || (module.GetDFT().hintAge > 0 && std::abs(module.GetDFT().hintPitch - 64.0f) < 0.5f);
    });
    EXPECT_TRUE(hinted);
    FeedBlocks(module, Silence(44100), 256);
    EXPECT_EQ(module.GetDFT().hintAge, 0);
    EXPECT_EQ(module.GetDFT().hintPitch, 0.0f);
}

TEST(Strandel2Processor, ThreadedOnlyWithTheSettingAndNotInTheSmallPatch)
{
    const struct { const char* setting; const char* patch; bool threaded; } cases[] = {
        { "multithreading", "", true },
        { "multithreading", "/home/u/Patches/Rock.patch", true },
        { "multithreading", "STRANDEL MINI", false },
        { "multithreading", "C:\\Patches\\Strandel Mini.patch", false },
        { "single", "", false },
        { "", "Rock", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Strandel2Processor::WantsThread(c.setting, c.patch), c.threaded) << c.patch;
}

// The tracking thread drops the hops that waited while it rebuilt its set, but only whole hops:
// the hops after the build lie on the grid the first sample set, as when the audio thread takes
// them itself, whatever number of 128-sample blocks arrived during the build.
TEST(Strandel2Module, HopsWaitingThroughARebuildGoWholeSoTheGridStays)
{
    const struct { int blocks, hops, waiting; } cases[] = { { 10, 1, 0 }, { 11, 1, 128 }, { 12, 1, 0 }, { 13, 1, 128 } };
    for (const auto& c : cases)
    {
        TrackerTestAPI api;
        Strandel2Module module(api, 10, true); // not prepared: the thread takes nothing yet
        ASSERT_TRUE(module.WaitUntilSetReady(5000));
        api.SetParameter(1, 0.5f);
        // The blocks that arrive while the set for the new mode is built.
        std::vector<float> pluck = RenderPlucks({ { 0.0, 52, 0.3 } }, 44100, 0.1);
        pluck.resize(size_t(128 * c.blocks));
        FeedBlocks(module, pluck, 128);
        module.SetSampleRate(false, 44100, 128); // asks for the set; the thread builds it
        ASSERT_TRUE(module.WaitUntilSetReady(5000));
        for (int i = 0; i < 2000 && module.SamplesWaiting() >= Strandel2Module::kHop; ++i)
            juce::Thread::sleep(1);
        EXPECT_EQ(module.SamplesWaiting(), c.waiting) << c.blocks << " blocks";
        for (int i = 0; i < 200 && module.GetResultQueue().NumReady() < c.hops; ++i)
            juce::Thread::sleep(1);
        EXPECT_EQ(module.GetResultQueue().NumReady(), c.hops) << c.blocks << " blocks";
    }
}

// Hops the thread finished together come out one per 128-sample block, as from a thread that kept
// pace, instead of only the newest of them.
TEST(Strandel2Module, HopsFinishedTogetherComeOutOnePerShortBlock)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, true); // not prepared: the thread takes nothing yet
    ASSERT_TRUE(module.WaitUntilSetReady(5000));
    FeedBlocks(module, RenderPlucks({ { 0.0, 64, 0.5 } }, 44100, 0.02), 256);
    module.SetSampleRate(false, 44100, 128);
    for (int i = 0; i < 2000 && module.GetResultQueue().NumReady() < 3; ++i)
        juce::Thread::sleep(1);
    ASSERT_EQ(module.GetResultQueue().NumReady(), 3);
    FeedBlocks(module, Silence(128), 128);
    EXPECT_EQ(module.GetResultQueue().NumReady(), 2);
    FeedBlocks(module, Silence(128), 128);
    EXPECT_GE(module.GetResultQueue().NumReady(), 1); // the next hop may have joined them
}
