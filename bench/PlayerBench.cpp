// One block step of the rack player with 20 pass-through processors behind the tracker slot, as
// a share of the frame's real-time duration at 44100 Hz.
#include "bench/RealTimeFraction.h"
#include "engine/VoderirEngine.h"
#include "tests/support/TestRackProcessor.h"

#include <benchmark/benchmark.h>

// Fills the tracker slot and slots 2 to 21, then times ProcessBlock alone on the same noise each
// pass.
static void PlayerBlockStepWithTwentyProcessors(benchmark::State& state)
{
    VoderirEngine engine(nullptr);
    VoderirPlayer player(nullptr, &engine);
    player.GetPluginManager(VoderirPlayer::kTrackerSlot)->Install(std::make_shared<TestRackProcessor>());
    for (int slot = 2; slot < 22; ++slot)
        player.GetPluginManager(slot)->Install(std::make_shared<TestRackProcessor>());
    // The arguments match the first and last slots filled by the loop above; change them together.
    player.SetOutputProcessing(new TestOutputStage(2, 21));
    player.SetProcessingEnabled(true);

    // A fixed seed gives the same noise on every run, with samples from -0.5 up to 0.5.
    juce::Random random(1);
    float input[128];
    for (auto& x : input)
        x = random.nextFloat() - 0.5f;
    ControllerPairs none;
    StereoBlock output {};
    MeasureRealTimeShare(state, 128.0 / 44100.0, [&] {
        SignalBuffer signal(128);
        // The signal is new in each pass and is refilled from the untouched input, so no pass
        // works on the previous one's result.
        std::copy(std::begin(input), std::end(input), signal.AsMono()->samples);
        output.count = 128;
        FrameArguments a;
        a.signal = &signal;
        a.output = &output;
        a.controllers = &none;
        a.sampleRate = 44100;
        player.ProcessBlock(a);
        signal.Clear();
        benchmark::DoNotOptimize(output.left[0]);
    });
}
BENCHMARK(PlayerBlockStepWithTwentyProcessors);
