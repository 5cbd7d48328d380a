// The ladder filter modules on stereo 128-sample frames (their parameters read every frame), as
// a share of one frame's real-time duration at 44100 Hz; and the ZAVE Filter's aliasing, driven
// hard by a full-scale 1 kHz sine at 44100 Hz (at 48000 Hz the aliases of 1 kHz harmonics would
// land on harmonics): the strongest component that is no harmonic below 16 kHz and below 20 kHz
// (dB against the fundamental, and its frequency) and all of them together, below 20 kHz and up
// to the Nyquist frequency. Goals: 0.5 % and 1.5 % of a core; -60 dB below 16 kHz.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/synths/VALadderModule.h"
#include "modules/synths/WernerMoogModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kFrame = 128;
constexpr int kRate = 44100;
constexpr double kPi = 3.141592653589793;

template <typename Module>
void StereoFrames(benchmark::State& state, Module& module, FakeModuleAPI& host)
{
    ModulationDesc* table = host.GetProcessModulations(0);
    table[WernerMoogModule::kCutoff].SetValue(0.6);
    table[WernerMoogModule::kResonance].SetValue(0.4);
    table[WernerMoogModule::kDamping].SetValue(0.7);
    table[WernerMoogModule::kDrive].SetValue(0.5);
    module.SetSampleRate(false, kRate, kFrame);
    SignalBuffer audio(kFrame);
    int frame = 0;
    MeasureRealTimeShare(state, kFrame / double(kRate), [&] {
        StereoBlock* s = audio.AsStereo();
        s->count = kFrame;
        for (int k = 0; k < kFrame; ++k)
            s->left[k] = s->right[k] = 0.5f * std::sin(0.031f * float(frame * kFrame + k));
        ++frame;
        module.ProcessAudio(audio, nullptr);
        benchmark::DoNotOptimize(audio.payload);
    });
    audio.Clear();
}

// Full-scale 1 kHz through the ZAVE Filter at drive 10 and damping 1; the output's spectrum
// (Blackman-Harris window over 2^16 samples after a second of settling) searched outside the
// harmonics' main lobes.
void Aliasing(benchmark::State& state, double cutoff)
{
    constexpr int order = 16, n = 1 << order;
    double below16 = -300.0, below20 = -300.0, at20 = 0.0, total = 0.0, total20 = 0.0;
    for (auto _ : state)
    {
        FakeModuleAPI host;
        WernerMoogModule zave(host, LoadData {});
        ModulationDesc* table = host.GetProcessModulations(0);
        table[WernerMoogModule::kCutoff].SetValue(cutoff);
        table[WernerMoogModule::kDamping].SetValue(1.0);
        table[WernerMoogModule::kDrive].SetValue(1.0);
        zave.SetSampleRate(false, kRate, kFrame);
        std::vector<float> out;
        SignalBuffer audio(kFrame);
        for (int start = 0; start < kRate + n; start += kFrame)
        {
            MonoBlock* m = audio.AsMono();
            m->count = kFrame;
            for (int k = 0; k < kFrame; ++k)
                m->samples[k] = float(std::sin(2.0 * kPi * 1000.0 * double(start + k) / kRate));
            zave.ProcessAudio(audio, nullptr);
            out.insert(out.end(), m->samples, m->samples + kFrame);
        }
        audio.Clear();

        std::vector<float> buffer(size_t(2 * n), 0.0f);
        const size_t from = out.size() - size_t(n);
        for (int i = 0; i < n; ++i)
        {
            const double x = 2.0 * kPi * i / n;
            const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
            buffer[size_t(i)] = float(out[from + size_t(i)] * w);
        }
        juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(buffer.data());
        const double binHz = double(kRate) / n;
        double fundamental = 0.0;
        for (int k = 0; k < n / 2; ++k)
        {
            const double hz = k * binHz;
            const double power = double(buffer[size_t(k)]) * buffer[size_t(k)];
            const double nearest = std::round(hz / 1000.0) * 1000.0;
            if (std::abs(hz - 1000.0) < 6.0 * binHz)
                fundamental += power;
            if (std::abs(hz - nearest) < 6.0 * binHz || hz < 20.0)
                continue; // a harmonic's main lobe, or the window's own lowest bins
            total += power;
            total20 += hz < 20000.0 ? power : 0.0;
            const double dB = 10.0 * std::log10(power + 1e-300);
            if (hz < 16000.0)
                below16 = std::max(below16, dB);
            if (hz < 20000.0 && dB > below20)
                below20 = dB, at20 = hz;
        }
        // Each line's power is spread over the window's main lobe: the peak bin against the
        // fundamental's peak bin.
        const double peak = 10.0 * std::log10(double(buffer[size_t(std::lround(1000.0 / binHz))]) * buffer[size_t(std::lround(1000.0 / binHz))]);
        below16 -= peak;
        below20 -= peak;
        total = 10.0 * std::log10(total / fundamental);
        total20 = 10.0 * std::log10(total20 / fundamental);
    }
    state.counters["below_16k_dB"] = below16;
    state.counters["below_20k_dB"] = below20;
    state.counters["below_20k_at_Hz"] = at20;
    state.counters["total_dB"] = total;
    state.counters["total_below_20k_dB"] = total20;
    state.counters["limit_16k_dB"] = -60.0;
}
}

static void VALadderStereoFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    VALadderModule ladder(host);
    StereoFrames(state, ladder, host);
}
BENCHMARK(VALadderStereoFrame);

static void ZaveFilterStereoFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    WernerMoogModule zave(host, LoadData {});
    StereoFrames(state, zave, host);
}
BENCHMARK(ZaveFilterStereoFrame);

static void ZaveFilterAliasingCutoff1(benchmark::State& state)
{
    Aliasing(state, 1.0);
}
BENCHMARK(ZaveFilterAliasingCutoff1)->Iterations(1)->Unit(benchmark::kMillisecond);

static void ZaveFilterAliasingCutoff08(benchmark::State& state)
{
    Aliasing(state, 0.8);
}
BENCHMARK(ZaveFilterAliasingCutoff08)->Iterations(1)->Unit(benchmark::kMillisecond);
