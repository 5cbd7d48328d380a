// The tube pre-amp on a stereo frame and the DoridArav strip, as shares of one core at 44.1 kHz
// with 128-sample frames (targets: 3 % for the amp, whose triode solves Newton's method per sample
// at twice the rate, and 1 % for the strip), and the amp's worst aliasing product below 16 kHz for
// full-scale 110 and 440 Hz sines at full drive, against -60 dB under the fundamental.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/DoridAravModule.h"
#include "modules/effects/atk/PreAmpModule.h"
#include "modules/effects/atk/TubeAmpProcessor.h"
#include "modules/framework/VoderirFrame.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kFrame = 128, kSlot = 3;
constexpr double kRate = 44100.0;

// The amp's output for a full-scale sine at full drive, steady state.
std::vector<float> DrivenSine(double hz, int samples)
{
    FakeModuleAPI host;
    TubeAmpProcessor amp(host, kSlot, LoadData {});
    host.GetProcessModulations(kSlot)[PreAmpModule::kDrive].SetValue(1.0);
    amp.SetSampleRate(kRate, kFrame);
    VoderirFrame frame;
    std::vector<float> out;
    const int settle = int(kRate / 2);
    for (long t = 0; int(out.size()) < samples; t += kFrame)
    {
        SignalBuffer audio(kFrame);
        MonoBlock* m = audio.AsMono();
        for (int k = 0; k < kFrame; ++k)
            m->samples[k] = float(std::sin(2.0 * M_PI * hz * double(t + k) / kRate));
        amp.Module().ProcessAudio(audio, &frame);
        if (t >= settle)
            out.insert(out.end(), audio.AsMono()->samples, audio.AsMono()->samples + kFrame);
        audio.Clear();
    }
    out.resize(size_t(samples));
    return out;
}

// The strongest spectral peak below 16 kHz that is neither a harmonic of hz nor near DC, in dB
// under the fundamental (Blackman-Harris window, 2^16 points).
double WorstAliasDB(double hz)
{
    constexpr int order = 16, n = 1 << order;
    const std::vector<float> y = DrivenSine(hz, n);
    std::vector<float> data(2 * n, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.35875 - 0.48829 * std::cos(2 * M_PI * i / n) + 0.14128 * std::cos(4 * M_PI * i / n)
                         - 0.01168 * std::cos(6 * M_PI * i / n);
        data[size_t(i)] = float(w * y[size_t(i)]);
    }
    juce::dsp::FFT fft(order);
    fft.performFrequencyOnlyForwardTransform(data.data());
    const double binHz = kRate / n;
    const auto level = [&](int bin) { return double(data[size_t(bin)]); };
    double fundamental = 0.0;
    const int f0 = int(std::lround(hz / binHz));
    for (int b = f0 - 6; b <= f0 + 6; ++b)
        fundamental = std::max(fundamental, level(b));
    double worst = 0.0;
    for (int b = int(20.0 / binHz); b < int(16000.0 / binHz); ++b)
    {
        const double f = b * binHz;
        const double nearest = std::round(f / hz) * hz;
        if (std::abs(f - nearest) <= 6 * binHz)
            continue; // a harmonic's main lobe
        worst = std::max(worst, level(b));
    }
    return 20.0 * std::log10(std::max(worst, 1e-30) / fundamental);
}
}

static void TubeAmpStereoFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    TubeAmpProcessor amp(host, kSlot, LoadData {});
    host.GetProcessModulations(kSlot)[PreAmpModule::kDrive].SetValue(0.7);
    amp.SetSampleRate(kRate, kFrame);
    VoderirFrame frame;
    SignalBuffer audio(kFrame);
    long t = 0;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        StereoBlock* s = audio.AsStereo();
        for (int k = 0; k < kFrame; ++k)
        {
            s->left[k] = 0.5f * std::sin(0.031f * float(t + k));
            s->right[k] = 0.5f * std::sin(0.047f * float(t + k));
        }
        t += kFrame;
        amp.Module().ProcessAudio(audio, &frame);
        benchmark::DoNotOptimize(audio.payload);
    });
    audio.Clear();
    state.counters["target_percent"] = 3.0;
}
BENCHMARK(TubeAmpStereoFrame);

static void DoridAravFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    DoridAravProcessor strip(host, kSlot, LoadData {});
    host.GetRenderModulations(kSlot)[DoridArav::DoridAravModule::kDrive].SetValue(0.5);
    strip.SetSampleRate(kRate, kFrame);
    VoderirFrame frame;
    SignalBuffer audio(kFrame);
    long t = 0;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        MonoBlock* m = audio.AsMono();
        for (int k = 0; k < kFrame; ++k)
            m->samples[k] = 0.3f * std::sin(0.031f * float(t + k));
        t += kFrame;
        strip.Module().ProcessAudio(audio, &frame);
        benchmark::DoNotOptimize(audio.payload);
    });
    audio.Clear();
    state.counters["target_percent"] = 1.0;
}
BENCHMARK(DoridAravFrame);

static void TubeAmpAliasing(benchmark::State& state)
{
    double worst110 = 0.0, worst440 = 0.0;
    for (auto _ : state)
    {
        worst110 = WorstAliasDB(110.0);
        worst440 = WorstAliasDB(440.0);
    }
    state.counters["worst_alias_dB_110Hz"] = worst110;
    state.counters["worst_alias_dB_440Hz"] = worst440;
    state.counters["target_dB"] = -60.0;
}
BENCHMARK(TubeAmpAliasing)->Iterations(1)->Unit(benchmark::kMillisecond);
