// A 2 s stereo impulse response at 44.1 kHz, 128-sample blocks: the share of real time that the
// audio thread spends in the head partitions, that the tail steps take on their thread, and that a
// direct convolution of the same blocks would take.
#include "RealTimeFraction.h"
#include "dsp/TwoStageConvolver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kRate = 44100, kBlock = 128, kLength = 2 * kRate;
constexpr double kBlockSeconds = double(kBlock) / kRate;

std::vector<float> Noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = u(rng) * float(std::exp(-4.0 * double(i) / double(n)));
    return v;
}

// Runs the tail step in place and keeps the time it took apart from the head's.
class TimedConvolver : public TwoStageConvolver
{
public:
    double tailSeconds = 0.0;

protected:
    void startBackgroundProcessing() override
    {
        const auto t0 = std::chrono::steady_clock::now();
        doBackgroundProcessing();
        tailSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

void BM_TwoStageConvolverStereo(benchmark::State& state)
{
    TimedConvolver left, right;
    const auto hl = Noise(kLength, 1), hr = Noise(kLength, 2);
    left.init(kBlock, 8192, hl.data(), hl.size());
    right.init(kBlock, 8192, hr.data(), hr.size());
    const auto x = Noise(kBlock * 1024, 3);
    std::vector<float> yl(kBlock), yr(kBlock);
    size_t at = 0;
    int64_t blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        left.process(x.data() + at, yl.data(), kBlock);
        right.process(x.data() + at, yr.data(), kBlock);
        benchmark::DoNotOptimize(yl.data());
        benchmark::DoNotOptimize(yr.data());
        at = (at + kBlock) % x.size();
        ++blocks;
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double audio = double(blocks) * kBlockSeconds;
    const double tail = left.tailSeconds + right.tailSeconds;
    state.counters["audio_thread_rt_percent"] = 100.0 * (total - tail) / audio;
    state.counters["tail_thread_rt_percent"] = 100.0 * tail / audio;
}
BENCHMARK(BM_TwoStageConvolverStereo)->Unit(benchmark::kMicrosecond);

void BM_DirectConvolutionStereo(benchmark::State& state)
{
    const auto hl = Noise(kLength, 1), hr = Noise(kLength, 2);
    const auto x = Noise(kLength + kBlock, 3);
    std::vector<float> yl(kBlock), yr(kBlock);
    // One block of output needs the last kLength input samples for every output sample.
    MeasureRealTimeShare(state, kBlockSeconds, [&] {
        for (int i = 0; i < kBlock; ++i)
        {
            const float* in = x.data() + kLength + i;
            float sl = 0.0f, sr = 0.0f;
            for (int k = 0; k < kLength; ++k)
            {
                sl += in[-k] * hl[size_t(k)];
                sr += in[-k] * hr[size_t(k)];
            }
            yl[size_t(i)] = sl;
            yr[size_t(i)] = sr;
        }
        benchmark::DoNotOptimize(yl.data());
        benchmark::DoNotOptimize(yr.data());
    });
}
BENCHMARK(BM_DirectConvolutionStereo)->Unit(benchmark::kMillisecond)->Iterations(20);
}
