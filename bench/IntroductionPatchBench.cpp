// One 128-sample frame of the first patch's modules, six strings sounding: Transpose and Sustain
// rewrite the tracker's frame, the Test synth renders it and the Poly Tuner reads it, as a share
// of the frame's real-time duration at 44100 Hz.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/PolyTunerModule.h"
#include "modules/notes/SustainModule.h"
#include "modules/notes/TransposeModule.h"
#include "modules/synths/StringsModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

static void IntroductionPatchSixStrings(benchmark::State& state)
{
    // Each module on a host of its own, as each sits in its own rack slot.
    FakeModuleAPI transposeHost, sustainHost, synthHost, tunerHost;
    TransposeModule transpose(transposeHost, LoadData {});
    SustainModule sustain(sustainHost, LoadData {});
    StringsModule synth(synthHost);
    PolyTunerModule tuner(tunerHost);
    transposeHost.edit[TransposeModule::kSwitch].SetValue(1.0);
    sustainHost.edit[SustainModule::kSwitch].SetValue(1.0);
    for (FakeModuleAPI* host : { &transposeHost, &sustainHost, &synthHost, &tunerHost })
        host->process = host->edit;
    synth.SetSampleRate(false, 44100, 128);

    VoderirFrame frame;
    frame.durationInMs = 128.0f / 44.1f;
    const int strings[] = { 40, 45, 50, 55, 59, 64 };
    for (int k = 0; k < 6; ++k)
        frame.voices.AddVoice(VoderirFrame::Voice(7000 + k, strings[k], 100.0f, float(strings[k]), false, 0));
    MeasureRealTimeShare(state, 128.0 / 44100.0, [&] {
        const VoderirFrame* f = sustain.ProcessFrame(transpose.ProcessFrame(&frame));
        SignalBuffer buffer(128);
        buffer.AsStereo();
        benchmark::DoNotOptimize(tuner.ProcessAudio(buffer, synth.ProcessAudio(buffer, f)));
        buffer.Clear();
        for (int k = 0; k < frame.voices.numVoices; ++k)
        {
            auto& v = frame.voices.voices[k];
            v.Update(v.Pitch(), 100.0f, 0.5f, frame.durationInMs);
        }
    });
}
BENCHMARK(IntroductionPatchSixStrings);
