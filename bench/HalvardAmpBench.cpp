// The transient and tonal amp splitting six sounding notes out of a stereo input in 256-sample
// blocks and in the rack's 128-sample frames, as a share of one core at 44.1 kHz (target: 3 %).
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/halvard/HalvardAmp2Module.h"
#include "modules/framework/VoderirFrame.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void HalvardAmpSixVoices(benchmark::State& state)
{
    const int block = int(state.range(0));
    constexpr double kRate = 44100.0;
    FakeModuleAPI host;
    HalvardAmp2Module amp(host);
    amp.SetSampleRate(false, int(kRate), 128);
    VoderirFrame frame;
    for (int note : { 40, 45, 50, 55, 59, 64 })
    {
        VoderirFrame::Voice v(note, note, 90.0f, float(note), false, 0);
        v.SetLevel(80.0f);
        for (auto& h : v.harmonics)
            h.amplitude = 0.05f; // measured: every harmonic stays with its band
        frame.voices.AddVoice(v);
    }
    SignalBuffer audio(block);
    long t = 0;
    MeasureRealTimeShare(state, block / kRate, [&] {
        StereoBlock* s = audio.AsStereo();
        for (int k = 0; k < block; ++k)
            s->left[k] = s->right[k] = 0.3f * std::sin(0.0627f * float(t + k)) + 0.2f * std::sin(0.0941f * float(t + k));
        t += block;
        amp.ProcessAudio(audio, &frame);
        frame.voices.IncrementAges();
        benchmark::DoNotOptimize(audio.payload);
    });
    audio.Clear();
    state.counters["target_percent"] = 3.0;
}
BENCHMARK(HalvardAmpSixVoices)->Arg(256)->Arg(128);
