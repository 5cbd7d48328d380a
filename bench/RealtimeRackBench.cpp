// The audio thread's share of one core for the real-time rack (guitar tracker, chain with
// controller traffic, Sustain changing kind, Test Synth, two Reverbs) over 60 s of audio time,
// with the editor's frames running on another thread and the rack page open.
//
// Measured on the shared 8-core build machine (RelWithDebInfo, load average 12 to 23 from other
// builds, so differences of a couple of points are noise), 60 s of audio, editor frames as fast
// as they go (about 5000 to 6500):
//   before the real-time mends (rack page committing every frame): 11.4 %, 12.7 % of one core;
//     the editor thread 2.1 s of CPU;
//   after them: 11.8 %, 12.7 %, 13.4 %, 13.9 %; the editor thread 1.5 to 1.9 s of CPU.
// The audio thread's share is dominated by the modules' own work; what the mends remove (table
// copies, lock hand-offs, yields) is small beside it.
#include "bench/TemporaryHome.h"
#include "support/RealtimeRack.h"
#include "support/UniqueTempFolder.h"
#include "ui/FirstRunFolders.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
double ThreadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}

static void RealtimeRackAudioThreadShare(benchmark::State& state)
{
    constexpr double seconds = 60.0;
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryHome home;
    AcceptAgreement();
    const juce::File folder = UniqueTempFolder("realtime-rack-bench");
    folder.createDirectory();
    FrameDriver driver;
    driver.AwaitStartupPatch();
    RealtimeRack rack(driver);
    if (! rack.Load(folder))
    {
        state.SkipWithError("the rack did not load");
        return;
    }
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        double cpuStart = 0.0;
        const auto wallStart = std::chrono::steady_clock::now();
        rack.Run(seconds, [&] { cpuStart = ThreadSeconds(); }, [&] { cpu = ThreadSeconds() - cpuStart; });
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    state.counters["audio_core_percent"] = 100.0 * cpu / seconds;
    state.counters["wall_seconds"] = wall;
    state.counters["editor_frames"] = rack.Frames();
    driver.main.CollectClosedViews();
    driver.main.ReleaseStackedViews();
    folder.deleteRecursively();
}
BENCHMARK(RealtimeRackAudioThreadShare)->Iterations(1)->Unit(benchmark::kSecond);
