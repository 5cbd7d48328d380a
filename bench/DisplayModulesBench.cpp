// The display modules' audio steps at 44100 Hz: the Spectrum per 128-sample frame as a share of
// one core (target at most 2 %), its resonator bank's cost per sample for 256 bins, and Latency
// Measure per frame. Each frame's iteration also copies the prepared input into the block.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/LatencyMeasureModule.h"
#include "modules/effects/ResonatorBank.h"
#include "modules/effects/SpectrumModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace display_modules_bench
{
constexpr int kFrame = 128;
constexpr int kRate = 44100;

// One second of stereo frames of a chord of three partials and a little noise, made before the
// clock runs; each iteration copies the next one into the block.
struct Input
{
    std::vector<StereoBlock> frames = std::vector<StereoBlock>(size_t(kRate / kFrame));
    size_t next = 0;

    Input()
    {
        int64_t at = 0;
        for (StereoBlock& s : frames)
        {
            s.count = kFrame;
            for (int k = 0; k < kFrame; ++k, ++at)
            {
                const double t = double(at) / kRate;
                const float x = float(0.3 * std::sin(2.0 * M_PI * 440.0 * t) + 0.2 * std::sin(2.0 * M_PI * 660.0 * t)
                                      + 0.1 * std::sin(2.0 * M_PI * 1320.0 * t));
                s.left[k] = s.right[k] = x + 1e-3f * float((at * 7919) % 101 - 50) / 50.0f;
            }
        }
    }
    void Into(SignalBuffer& audio)
    {
        std::memcpy(audio.AsStereo(), &frames[next], sizeof(StereoBlock));
        next = (next + 1) % frames.size();
    }
};

// A module's audio step on the prepared frames, as a share of their real-time duration.
template <typename Module>
void MeasureFrames(benchmark::State& state, Module& module, const VoderirFrame& frame)
{
    SignalBuffer audio(kFrame);
    Input input;
    MeasureRealTimeShare(state, double(kFrame) / kRate, [&] {
        input.Into(audio);
        benchmark::DoNotOptimize(module.ProcessAudio(audio, &frame));
    });
    audio.Clear();
}

void SpectrumFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    SpectrumModule module(host);
    module.SetSampleRate(false, kRate, kFrame);
    MeasureFrames(state, module, VoderirFrame {});
}
BENCHMARK(SpectrumFrame);

// ns_per_sample: one sample through all 768 resonators of 256 bins.
void ResonatorBankPerSample(benchmark::State& state)
{
    double frequencies[257] = {}, windows[256];
    for (int i = 0; i < 256; ++i)
    {
        frequencies[i] = 280.0 * std::pow(5000.0 / 280.0, i / 255.0);
        windows[i] = 2048.0;
    }
    ResonatorBank bank;
    bank.SetWindowLengths(windows);
    bank.Configure(frequencies, 256, 3, float(kRate));
    float x[kFrame];
    for (int k = 0; k < kFrame; ++k)
        x[k] = 0.5f * std::sin(0.07f * float(k));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        bank.Process(x, kFrame);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0)
        state.counters["ns_per_sample"] = elapsed.count() / (double(state.iterations()) * kFrame);
}
BENCHMARK(ResonatorBankPerSample);

void LatencyMeasureFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    LatencyMeasureModule module(host);
    VoderirFrame frame;
    VoderirFrame::Voice voice(1, 52, 80.0f, 52.0f, false, 0);
    voice.SetLevel(90.0f);
    frame.voices.AddVoice(voice);
    MeasureFrames(state, module, frame);
}
BENCHMARK(LatencyMeasureFrame);
} // namespace display_modules_bench
