// The output stage on a full rack (four control slots, three chains of four pass-through
// processors, a mixer in the output node), and one spectral hop resynthesis, each as a share of
// one 128-sample frame's real-time duration at 48000 Hz.
#include "bench/RealTimeFraction.h"
#include "dsp/ResynthesizeHop.h"
#include "engine/HalvardAmpWiring.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "tests/support/TestRackProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The rack is built once, outside the timed lambda. Each timed pass then creates a fresh input and
// output, runs the stage once and clears both, so the buffer handling counts towards the measured
// share.
static void OutputStageFullRack(benchmark::State& state)
{
    VoderirEngine engine(nullptr);
    VoderirPlayer player(nullptr, &engine);
    HalvardAmpWiring stage(nullptr);
    int hostId = 4000;
    // Fills a slot and gives it the next host id, the first being 4001. The id is returned because
    // layout nodes refer to modules by host id, not by slot number.
    auto place = [&](int slot) {
        player.GetPluginManager(slot)->Install(std::make_shared<TestRackProcessor>());
        player.GetSlotInfo(slot)->hostId = ++hostId;
        return hostId;
    };
    // The ids returned here are dropped: these four slots are filled but get no node in the
    // layout.
    for (int slot = 32; slot <= 35; ++slot)
        place(slot);
    RackLayoutNode& root = player.GetLayout();
    // Slot 1 takes root child 0, so the three chains appended next become children 1 to 3.
    root.InsertChild(0).SetValue(place(1));
    for (int chain = 0; chain < 3; ++chain)
    {
        RackLayoutNode& c = root.InsertChild(root.GetNumChildren());
        // The chains take slots 5 to 8, 9 to 12 and 13 to 16; chain 2 with i = 3 gives 5 + 8 + 3 =
        // 16.
        for (int i = 0; i < 4; ++i)
            c.InsertChild(c.GetNumChildren()).SetValue(place(5 + chain * 4 + i));
    }
    // Appended last, so the output node is the root's final child, with slot 26 below it.
    root.InsertChild(root.GetNumChildren()).InsertChild(0).SetValue(place(26));
    player.PublishLayout();

    VoderirFrame frame;
    frame.durationInMs = 128.0f / 48.0f;
    MeasureRealTimeShare(state, 128.0 / 48000.0, [&] {
        SignalBuffer input(128), output(128);
        MonoBlock* m = input.AsMono();
        for (int i = 0; i < 128; ++i)
            m->samples[i] = 0.01f * float(i % 7);
        int32_t flags = 0;
        stage.Process(player, input, output, frame, nullptr, 48000, flags, false);
        benchmark::DoNotOptimize(output.payload);
        input.Clear();
        output.Clear();
    });
}
BENCHMARK(OutputStageFullRack);

static void SpectralHopResynthesis(benchmark::State& state)
{
    SpectralBlock hop {};
    for (int j = 0; j < 256; ++j)
    {
        hop.lanes[0][j] = 86.13f * float(j);
        // The remainder is taken to the nearest multiple, so values stay within about -3.14 to
        // 3.14: j = 10 gives 3.7 - 6.283 = -2.583.
        hop.lanes[1][j] = std::remainder(0.37f * float(j), 6.2831855f);
        hop.lanes[2][j] = 0.01f;
    }
    // Declared outside the lambda, so the state left by one hop is what the next one starts from.
    float lane[kResynthesisStateSize] = {};
    float out[kResynthesisHop];
    MeasureRealTimeShare(state, 128.0 / 48000.0, [&] {
        ResynthesizeHop(&hop, 1.5f, lane, out);
        benchmark::DoNotOptimize(out[0]);
    });
}
BENCHMARK(SpectralHopResynthesis);
