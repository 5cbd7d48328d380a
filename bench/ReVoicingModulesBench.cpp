// The Chromatic, Vibrato, Legato and Bass Filter modules on a frame of 16 input voices, each as a
// share of the frame's real-time duration (128 samples at 44100 Hz). The voices bend and every
// 50th frame they all start again, so that admission, stealing and re-striking take part.
#include "bench/RealTimeFraction.h"
#include "modules/notes/BassFilterModule.h"
#include "modules/notes/ChromaticModule.h"
#include "modules/notes/LegatoModule.h"
#include "modules/notes/VibratoModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"
#include "tests/modules/effects/EffectTestRig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;

// Sixteen voices a minor third apart that bend slowly; all restart every 50 frames.
struct BendingVoices
{
    VoderirFrame frame;
    int step = 0;
    int nextId = 900000;

    BendingVoices() { frame.durationInMs = float(1000.0 * kFrame / kRate); }

    const VoderirFrame& Next()
    {
        if (step % 50 == 0)
        {
            frame.voices.numVoices = 0;
            for (int i = 0; i < VoderirFrame::maxVoices; ++i)
                frame.voices.AddVoice(VoderirFrame::Voice(nextId++, 28 + 3 * i, 90.0f, float(28 + 3 * i), false, 0));
        }
        else
            for (int i = 0; i < frame.voices.numVoices; ++i)
            {
                auto& v = frame.voices.voices[i];
                const float bend = 1.5f * std::sin(0.05f * float(step) + float(i));
                v.Update(float(v.note) + bend, 60.0f + float(i), 0.5f, frame.durationInMs);
            }
        ++step;
        return frame;
    }
};

template <typename Module>
void Run(benchmark::State& state, const std::string& text, void (*setUp)(Module&))
{
    FakeModuleAPI host;
    const effect_tests::StateText saved(text);
    Module module(host, saved.Data());
    host.process = host.edit;
    if (setUp != nullptr)
        setUp(module);
    BendingVoices voices;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        const VoderirFrame* out = module.ProcessFrame(&voices.Next());
        module.PostProcess(out);
        benchmark::DoNotOptimize(out);
    });
}
}

static void ChromaticFrame(benchmark::State& state)
{
    Run<ChromaticModule>(state, "", [](ChromaticModule& m) { m.BendSelector().DoAction(1); });
}
BENCHMARK(ChromaticFrame);

static void VibratoFrame(benchmark::State& state)
{
    Run<VibratoModule>(state, "", [](VibratoModule& m) { m.SetSampleRate(false, int(kRate), kFrame); });
}
BENCHMARK(VibratoFrame);

static void LegatoFrame(benchmark::State& state)
{
    Run<LegatoModule>(state, "stealing : 2\nextending : 100\n", nullptr);
}
BENCHMARK(LegatoFrame);

static void BassFilterFrame(benchmark::State& state)
{
    Run<BassFilterModule>(state, "to : 60\n", nullptr);
}
BENCHMARK(BassFilterFrame);
