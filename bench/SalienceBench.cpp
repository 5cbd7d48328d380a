// Cost of one hop's harmonic salience analysis, reported as `rt_percent`: the share of one
// 256-sample hop's real-time duration at 44100 Hz (5.8 ms) that one call takes on one core, in
// per cent. One variant builds a fresh record per hop, the other resets one kept record.
#include "bench/RealTimeFraction.h"
#include "tracker/frontend/HarmonicSalience.h"
#include "tracker/frontend/STFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kHopSeconds = 256.0 / 44100.0;

// The spectrum of a steady A2 (110 Hz, ten harmonics at 1/k) through the recognizers' STFT.
std::vector<float> ToneSpectrum(uint32_t windowLength, float gain)
{
    STFT stft(windowLength, 8192, 8);
    std::vector<float> block(256);
    long n = 0;
    for (int b = 0; b < 12; ++b)
    {
        for (float& sample : block)
        {
            double x = 0.0;
            for (int k = 1; k <= 10; ++k)
                x += std::sin(2.0 * 3.14159265358979 * k * 110.0 * double(n) / 44100.0) / k;
            sample = float(0.1 * x);
            ++n;
        }
        stft.Push(block.data(), 256, gain);
    }
    std::vector<float> spectrum(1024);
    stft.Analyse(spectrum.data(), 1024);
    spectrum[0] = 0.0f;
    return spectrum;
}

// state.range(0): 1 for the monophonic set-up (exponent 18), 0 for the polyphonic one (8).
void BM_HarmonicSalienceHop(benchmark::State& state)
{
    const bool mono = state.range(0) == 1;
    const std::vector<float> spectrum = ToneSpectrum(mono ? 1152 : 2048, mono ? 0.66f : 0.33f);
    MeasureRealTimeShare(state, kHopSeconds, [&] {
        auto record = std::make_unique<SalienceRecord>();
        benchmark::DoNotOptimize(HarmonicSalience(*record, spectrum.data(), 44100, mono ? 18 : 8, 1.5f));
        benchmark::DoNotOptimize(record->firstPitch);
    });
}
BENCHMARK(BM_HarmonicSalienceHop)->ArgName("mono")->Arg(1)->Arg(0);
} // namespace

namespace
{
// The same hop on one record that is reset every hop, as the recognizers keep it.
void BM_HarmonicSalienceHopReusedRecord(benchmark::State& state)
{
    const bool mono = state.range(0) == 1;
    const std::vector<float> spectrum = ToneSpectrum(mono ? 1152 : 2048, mono ? 0.66f : 0.33f);
    auto record = std::make_unique<SalienceRecord>();
    MeasureRealTimeShare(state, kHopSeconds, [&] {
        record->Reset();
        benchmark::DoNotOptimize(HarmonicSalience(*record, spectrum.data(), 44100, mono ? 18 : 8, 1.5f));
        benchmark::DoNotOptimize(record->firstPitch);
    });
}
BENCHMARK(BM_HarmonicSalienceHopReusedRecord)->ArgName("mono")->Arg(1)->Arg(0);
} // namespace
