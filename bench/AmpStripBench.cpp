// The tube pre-amp on a stereo frame and the DoridArav strip, as shares of one core at 44.1 kHz
// with 128-sample frames (targets: 3 % for the amp, whose triode solves Newton's method per sample
// at twice the rate, and 1 % for the strip), and the amp's worst aliasing product below 16 kHz for
// full-scale 110 and 440 Hz sines at full drive, against -60 dB under the fundamental.
#include "bench/AudioBlockShare.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/DoridAravModule.h"
#include "modules/effects/atk/PreAmpModule.h"
#include "modules/effects/atk/TubeAmpProcessor.h"
#include "modules/framework/VoderirFrame.h"
#include "support/AliasingProducts.h"
#include "tests/modules/framework/FakeModuleAPI.h"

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

// The strongest spectral peak below 16 kHz that is not a harmonic of hz, in dB under the
// fundamental (2^16 points).
double WorstAliasDB(double hz)
{
    return aliasing::WorstProductDB(DrivenSine(hz, 1 << 16), kRate, hz, 16000.0);
}
}

static void TubeAmpStereoFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    TubeAmpProcessor amp(host, kSlot, LoadData {});
    host.GetProcessModulations(kSlot)[PreAmpModule::kDrive].SetValue(0.7);
    amp.SetSampleRate(kRate, kFrame);
    MeasureAudioBlocks(
        state, kFrame, kRate,
        [&](SignalBuffer& audio, long& t) {
            StereoBlock* s = audio.AsStereo();
            for (int k = 0; k < kFrame; ++k)
            {
                s->left[k] = 0.5f * std::sin(0.031f * float(t + k));
                s->right[k] = 0.5f * std::sin(0.047f * float(t + k));
            }
            t += kFrame;
        },
        [&](SignalBuffer& audio, VoderirFrame* frame) { amp.Module().ProcessAudio(audio, frame); });
    state.counters["target_percent"] = 3.0;
}
BENCHMARK(TubeAmpStereoFrame);

static void DoridAravFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    DoridAravProcessor strip(host, kSlot, LoadData {});
    host.GetRenderModulations(kSlot)[DoridArav::DoridAravModule::kDrive].SetValue(0.5);
    strip.SetSampleRate(kRate, kFrame);
    MeasureAudioBlocks(
        state, kFrame, kRate,
        [&](SignalBuffer& audio, long& t) {
            MonoBlock* m = audio.AsMono();
            for (int k = 0; k < kFrame; ++k)
                m->samples[k] = 0.3f * std::sin(0.031f * float(t + k));
            t += kFrame;
        },
        [&](SignalBuffer& audio, VoderirFrame* frame) { strip.Module().ProcessAudio(audio, frame); });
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
