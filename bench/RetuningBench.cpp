// The tuning layer and the Retuning module: building a 512-key tuning from a 19-tone scale and a
// keyboard mapping, and a Retuning (ring) and a Microtonal (Scala table) frame of 16 bending input
// voices, each frame as a share of its real-time duration (128 samples at 44100 Hz).
#include "bench/RealTimeFraction.h"
#include "modules/notes/RetuningModule.h"
#include "modules/notes/Tunings.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;

std::string NineteenTones()
{
    std::string s = "! 19-EDO.scl\n19 equal divisions\n 19\n";
    for (int i = 1; i < 19; ++i)
        s += " " + std::to_string(1200.0 * i / 19.0) + "\n";
    return s + " 2/1\n";
}

// Sixteen voices that bend slowly across key boundaries; all restart every 50 frames.
struct BendingVoices
{
    VoderirFrame frame;
    int step = 0;
    int nextId = 700000;

    BendingVoices() { frame.durationInMs = float(1000.0 * kFrame / kRate); }

    const VoderirFrame& Next()
    {
        if (step % 50 == 0)
        {
            frame.voices.numVoices = 0;
            for (int i = 0; i < VoderirFrame::maxVoices; ++i)
                frame.voices.AddVoice(VoderirFrame::Voice(nextId++, 40 + 3 * i, 90.0f, float(40 + 3 * i), false, 0));
        }
        else
            for (int i = 0; i < frame.voices.numVoices; ++i)
            {
                auto& v = frame.voices.voices[i];
                v.Update(float(v.note) + 1.5f * std::sin(0.05f * float(step) + float(i)), 60.0f, 0.5f, frame.durationInMs);
            }
        ++step;
        return frame;
    }
};

void RunFrames(benchmark::State& state, bool microtonal)
{
    FakeModuleAPI host;
    RetuningModule module(host, LoadData {});
    const auto path = std::filesystem::temp_directory_path() / ("strandel-bench-" + std::to_string(::getpid()) + ".scl");
    if (microtonal)
    {
        std::ofstream(path) << NineteenTones();
        if (!module.LoadResource(path.string()).empty())
            state.SkipWithError("the scale did not load");
        std::filesystem::remove(path);
    }
    else
        host.edit[3].SetValue(0.8);
    host.process = host.edit;
    BendingVoices voices;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        const VoderirFrame* out = module.ProcessFrame(&voices.Next());
        benchmark::DoNotOptimize(out);
    });
}
}

static void TuningBuild(benchmark::State& state)
{
    const Tunings::Scale scale = Tunings::parseSCLData(NineteenTones());
    const Tunings::KeyboardMapping mapping =
        Tunings::parseKBMData("12\n0\n127\n60\n69\n432\n19\n0\n2\n3\n5\n6\n8\n9\n11\n12\n14\n15\n17\n");
    for (auto _ : state)
    {
        Tunings::Tuning t(scale, mapping);
        benchmark::DoNotOptimize(t.ratio(64));
    }
}
BENCHMARK(TuningBuild);

static void RetuningFrame(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(RetuningFrame);

static void MicrotonalFrame(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(MicrotonalFrame);
