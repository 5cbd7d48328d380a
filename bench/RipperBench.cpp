// The Ripper. "rt_percent" of its audio step on 128-sample blocks at 44.1 kHz, following one
// note of 128 harmonics (the analysis, the partial slots and the resynthesis on 128 sine voices;
// target at most 10): the Ripper follows one note, so this is its figure for any number of
// voices. And the bank worker's write of 60 s of recordings (30 notes of 2 s) as files.
#include "bench/TemporaryHome.h"
#include "modules/samplers/RipperFixture.h"

#include "RealTimeFraction.h"
#include "modules/samplers/RipperBank.h"

#include <benchmark/benchmark.h>

namespace ripper_bench
{
constexpr int kBlocks = 1000;

void BM_RipperFollowingOneNoteOf128Harmonics(benchmark::State& state)
{
    TemporaryHome home;
    {
        ripper_tests::RipperRig rig;
        std::vector<double> levels;
        for (int h = 1; h <= 128; ++h)
            levels.push_back(0.3 / h);
        // A2: 128 harmonics stay below half the rate.
        const auto tone = ripper_tests::HarmonicTone(110.0, levels, size_t(kBlocks) * ripper_tests::kBlock);
        rig.Strike(45, 90.0f);
        MeasureRealTimeShare(state, kBlocks * 128 / 44100.0, [&] {
            rig.Strike(45, 90.0f);
            for (size_t b = 0; b + ripper_tests::kBlock <= tone.size(); b += ripper_tests::kBlock)
                rig.Block(tone.data() + b, tone.data() + b);
            benchmark::DoNotOptimize(rig.audio.AsStereo()->left[5]);
            // The recordings grow with every block; the worker's queue is emptied between runs.
            rig.module->RequestReset();
        });
        rig.module->FlushBank();
    }
}
BENCHMARK(BM_RipperFollowingOneNoteOf128Harmonics)->Unit(benchmark::kMillisecond);

void BM_RipperBankWritesSixtySecondsOfRecordings(benchmark::State& state)
{
    TemporaryHome home;
    RipperBank bank;
    std::vector<float> block(128, 0.25f);
    for (int note = 40; note < 70; ++note)
        for (int b = 0; b < 2 * 44100 / 128; ++b)
            bank.Append(note, 90, block.data(), block.data(), 128);
    for (auto _ : state)
        bank.WriteFiles();
    state.counters["seconds_written"] = 60.0;
}
BENCHMARK(BM_RipperBankWritesSixtySecondsOfRecordings)->Unit(benchmark::kMillisecond);
} // namespace ripper_bench
