// The Halvard Expressor with six sounding voices on stereo 128-sample frames, as a share of one
// core at 44.1 kHz (target 3 %): per voice and sample eight band-passes and the script's
// envelopes, per sample the residual's gate and drive.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/halvard/HalvardExpressorModule.h"
#include "modules/framework/VoderirFrame.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <cmath>

static void HalvardExpressorSixVoices(benchmark::State& state)
{
    constexpr int kFrame = 128;
    constexpr double kRate = 44100.0;
    FakeModuleAPI host;
    HalvardExpressorProcessor expressor(host, 14, LoadData {});
    expressor.SetSampleRate(kRate, kFrame);
    expressor.Module().SelectProgram(15); // with the edge's note low-pass
    VoderirFrame frame;
    frame.durationInMs = float(1000.0 * kFrame / kRate);
    for (int note : { 40, 45, 50, 55, 59, 64 })
        frame.voices.AddVoice(VoderirFrame::Voice(1, note, 100.0f, float(note), false, 0));
    SignalBuffer audio(kFrame);
    long t = 0;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        StereoBlock* s = audio.AsStereo();
        for (int k = 0; k < kFrame; ++k)
        {
            const float x = 0.3f * std::sin(0.0235f * float(t + k)) + 0.2f * std::sin(0.0527f * float(t + k));
            s->left[k] = x;
            s->right[k] = -x;
        }
        t += kFrame;
        expressor.Module().ProcessAudio(audio, &frame);
        frame.voices.IncrementAges();
        benchmark::DoNotOptimize(audio.payload);
    });
    audio.Clear();
    state.counters["target_percent"] = 3.0;
}
BENCHMARK(HalvardExpressorSixVoices);
