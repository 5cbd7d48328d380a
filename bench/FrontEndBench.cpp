// Cost of the tracker front end per 256-sample hop, reported as `rt_percent`: the share of
// one hop's real-time duration at 44100 Hz (5.8 ms) that one call takes on one core, in per
// cent. The DFT front end is meant to stay below 1.
#include "bench/RealTimeFraction.h"
#include "tests/modules/framework/FakeModuleAPI.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/frontend/STFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kHopSeconds = 256.0 / 44100.0;

std::vector<float> Guitarish(size_t n)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / 44100.0;
        x[i] = static_cast<float>(0.3 * std::sin(2.0 * 3.14159265358979 * 110.0 * t)
                                  + 0.1 * std::sin(2.0 * 3.14159265358979 * 330.0 * t));
    }
    return x;
}

void BM_DFTModuleHop(benchmark::State& state)
{
    FakeModuleAPI api;
    DFTModule dft(api);
    dft.SetSampleRate(44100, 256);
    const std::vector<float> input = Guitarish(256 * 64);
    size_t hop = 0;
    MeasureRealTimeShare(state, kHopSeconds, [&] {
        dft.ProcessAudio(input.data() + 256 * (hop++ % 64), 256);
        benchmark::DoNotOptimize(dft.Spectra().longSpectrum[100]);
    });
}
BENCHMARK(BM_DFTModuleHop);

void BM_STFTAnalysis8192(benchmark::State& state)
{
    // The guitar recognizers' set-up at 44100 Hz: a 2048-sample Welch window in 8192 points.
    STFT stft(2048, 8192, 8);
    const std::vector<float> input = Guitarish(256 * 64);
    std::vector<float> spectrum(1024);
    size_t hop = 0;
    MeasureRealTimeShare(state, kHopSeconds, [&] {
        stft.Push(input.data() + 256 * (hop++ % 64), 256, 0.66f);
        stft.Analyse(spectrum.data(), 1024);
        benchmark::DoNotOptimize(spectrum[100]);
    });
}
BENCHMARK(BM_STFTAnalysis8192);
} // namespace
