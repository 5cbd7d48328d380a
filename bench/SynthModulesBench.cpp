// Each built-in synth module fed a frame of 16 held voices (the engines sound eight of them), as a
// share of one 128-sample frame's real-time duration at 44100 Hz.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/synths/DX10Processor.h"
#include "modules/synths/DX10SynthModule.h"
#include "modules/synths/JX10Processor.h"
#include "modules/synths/JX10SynthModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <type_traits>

namespace
{
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;

template <typename Processor>
void SixteenHeldVoices(benchmark::State& state)
{
    FakeModuleAPI host;
    Processor synth(host, 5, LoadData {});
    ModulationDesc* edit = host.GetRenderModulations(5);
    ModulationDesc* process = host.GetProcessModulations(5);
    for (int i = 0; i < synth.Module().NumParameters(); ++i)
        process[i] = edit[i];
    if constexpr (std::is_same_v<Processor, DX10Processor>)
        process[1].SetValue(1.0); // no decay while held, so that eight voices keep sounding
    synth.SetSampleRate(kRate, kFrame);
    VoderirFrame frame;
    for (int v = 0; v < VoderirFrame::maxVoices; ++v)
        frame.voices.AddVoice(VoderirFrame::Voice(100 + v, 40 + 3 * v, 100.0f, float(40 + 3 * v), false, 0));
    SignalBuffer audio(kFrame);
    audio.AsStereo();
    synth.Module().ProcessAudio(audio, &frame);
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        frame.voices.IncrementAges();
        synth.Module().ProcessAudio(audio, &frame);
        benchmark::DoNotOptimize(audio.payload);
    });
    audio.Clear();
}
}

static void DX10SixteenHeldVoices(benchmark::State& state)
{
    SixteenHeldVoices<DX10Processor>(state);
}
BENCHMARK(DX10SixteenHeldVoices);

static void JX10SixteenHeldVoices(benchmark::State& state)
{
    SixteenHeldVoices<JX10Processor>(state);
}
BENCHMARK(JX10SixteenHeldVoices);
