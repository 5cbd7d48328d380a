// The Test synth: how long one module takes to build (its 64 wavetables), one 128-sample frame of
// 16 held notes as a share of that frame's real-time duration at 44100 Hz, and its aliasing.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/NoteConversions.h"
#include "modules/synths/StringsModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

static void TestSynthConstruction(benchmark::State& state)
{
    FakeModuleAPI api;
    for (auto _ : state)
    {
        auto module = std::make_unique<StringsModule>(api);
        benchmark::DoNotOptimize(module->Table(60));
    }
}
BENCHMARK(TestSynthConstruction)->Unit(benchmark::kMillisecond)->Iterations(2);

static void TestSynthSixteenHeldNotes(benchmark::State& state)
{
    FakeModuleAPI api;
    StringsModule module(api);
    api.process = api.edit;
    module.SetSampleRate(false, 44100, 128);
    VoderirFrame frame;
    frame.durationInMs = 128.0f / 44.1f;
    for (int k = 0; k < VoderirFrame::maxVoices; ++k)
        frame.voices.AddVoice(VoderirFrame::Voice(5000 + k, 40 + 3 * k, 100.0f, float(40 + 3 * k), false, 0));
    MeasureRealTimeShare(state, 128.0 / 44100.0, [&] {
        SignalBuffer buffer(128);
        buffer.AsStereo();
        benchmark::DoNotOptimize(module.ProcessAudio(buffer, &frame));
        buffer.Clear();
        for (int k = 0; k < frame.voices.numVoices; ++k)
        {
            auto& v = frame.voices.voices[k];
            v.Update(v.Pitch(), 100.0f, 0.5f, frame.durationInMs);
        }
    });
}
BENCHMARK(TestSynthSixteenHeldNotes);

// Aliasing at E6 (1318.5 Hz) with BRIGHTNESS at 1: the ladder's saturation makes harmonics far
// above the 4x oversampled band, and what the decimator lets fold back lands between the note's
// harmonics. The figure is that folded power relative to the power in the harmonic bands, in dB.
static void TestSynthAliasingAtE6(benchmark::State& state)
{
    constexpr int rate = 44100, order = 15, size = 1 << order;
    constexpr float note = 88.0f;
    FakeModuleAPI api;
    std::srand(1); // the tables' random phases, so every run measures the same tables
    StringsModule module(api);
    api.process = api.edit;
    ModulationDesc& brightness = api.GetProcessModulations(0)[4];
    brightness = ModulationDesc(ModulationDesc::ZERO);
    brightness.SetValue(1.0);
    module.SetSampleRate(false, rate, 128);

    std::vector<float> out;
    for (auto _ : state)
    {
        VoderirFrame frame;
        frame.durationInMs = 128.0f / 44.1f;
        frame.voices.AddVoice(VoderirFrame::Voice(4242, int(note), 100.0f, note, false, 0));
        out.clear();
        const int frames = (size + rate / 2) / 128 + 1; // half a second to settle, then the window
        for (int f = 0; f < frames; ++f)
        {
            SignalBuffer buffer(128);
            const StereoBlock* stereo = buffer.AsStereo();
            module.ProcessAudio(buffer, &frame);
            out.insert(out.end(), stereo->left, stereo->left + 128);
            buffer.Clear();
            auto& v = frame.voices.voices[0];
            v.Update(note, 100.0f, 1.0f, frame.durationInMs);
            frame.voices.IncrementAges();
        }
    }

    std::vector<float> spectrum(2 * size, 0.0f);
    const size_t start = out.size() - size_t(size);
    for (int i = 0; i < size; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * i / (size - 1));
        spectrum[size_t(i)] = float(out[start + size_t(i)] * hann);
    }
    juce::dsp::FFT fft(order);
    fft.performFrequencyOnlyForwardTransform(spectrum.data());

    const double binHz = double(rate) / size, f0 = PitchToHz(note);
    std::vector<bool> harmonic(size / 2 + 1, false);
    for (int k = 1; k * f0 < rate / 2.0; ++k)
    {
        // Each harmonic of the pad is spread over 11 cents; three times that, and the window's
        // main lobe, count as the harmonic.
        const double spread = 3.0 * k * f0 * (std::pow(2.0, 11.0 / 1200.0) - 1.0);
        const int lo = int(std::floor((k * f0 - spread) / binHz)) - 4, hi = int(std::ceil((k * f0 + spread) / binHz)) + 4;
        for (int b = std::max(lo, 0); b <= std::min(hi, size / 2); ++b)
            harmonic[size_t(b)] = true;
    }
    double inBands = 0.0, folded = 0.0;
    const int lowest = int(f0 / 2.0 / binHz);
    for (int b = lowest; b <= size / 2; ++b)
    {
        const double p = double(spectrum[size_t(b)]) * spectrum[size_t(b)];
        (harmonic[size_t(b)] ? inBands : folded) += p;
    }
    state.counters["folded_dB"] = inBands > 0.0 ? 10.0 * std::log10(std::max(folded, 1e-30) / inBands) : 0.0;
}
BENCHMARK(TestSynthAliasingAtE6)->Unit(benchmark::kMillisecond)->Iterations(1);
