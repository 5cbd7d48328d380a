// The SFZ sampler module: 16 voices over three layers per 128-sample block ("rt_percent" is the
// share of one core at 44.1 kHz, target at most 2), and loading a group of 100 two-second regions
// recorded at 22,050 Hz for 44,100 Hz, which a user waits for (target at most 2 s).
#include "RealTimeFraction.h"
#include "modules/samplers/SFZSamplerRig.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_SFZSamplerSixteenVoicesThreeLayers(benchmark::State& state)
{
    sfz_tests::KitFolder kit;
    sfz_tests::SamplerRig rig;
    SFZSamplerModule& m = rig.Make(kit.kit);
    m.LoadGroup(1, 1, 44100);
    m.LoadGroup(2, 0, 44100);
    m.Layer(1).strikeSelector->DoAction(5);
    m.Layer(2).strikeSelector->DoAction(9);
    for (int v = 0; v < 16; ++v)
        rig.Start(3001 + v, 45.0f + float(v), 30.0f + 6.0f * float(v));
    constexpr int blocks = 1000;
    MeasureRealTimeShare(state, blocks * 128 / 44100.0, [&] {
        for (int b = 0; b < blocks; ++b)
        {
            rig.audio.AsStereo()->count = 128;
            m.ProcessAudio(rig.audio, &rig.frame);
            benchmark::DoNotOptimize(rig.audio.AsStereo()->left[5]);
        }
    });
}
BENCHMARK(BM_SFZSamplerSixteenVoicesThreeLayers)->Unit(benchmark::kMillisecond);

void BM_SFZSamplerLoadHundredRegionGroup(benchmark::State& state)
{
    ScratchFolder folder;
    std::string text = "<group> group_label=Big\n";
    for (int r = 0; r < 100; ++r)
    {
        const std::string name = "r" + std::to_string(r) + ".wav";
        sfz_tests::WriteWav(folder.Path(name), { Tone(sfz_tests::NoteHz(28 + r), 22050, 44100) }, 22050, SF_FORMAT_PCM_16);
        text += "<region> sample=" + name + " lokey=" + std::to_string(r + 20) + " hikey=" + std::to_string(r + 20)
                + " lovel=1 hivel=127 pitch_keycenter=" + std::to_string(r + 20) + " loop_start=1000 loop_end=40000\n";
    }
    WriteText(folder.Path("Big.sfz"), text);
    sfz_tests::SamplerRig rig;
    SFZSamplerModule& m = rig.Make(folder.Path("Big.sfz"));
    for (auto _ : state)
        benchmark::DoNotOptimize(m.LoadGroup(0, 0, 44100));
}
BENCHMARK(BM_SFZSamplerLoadHundredRegionGroup)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
