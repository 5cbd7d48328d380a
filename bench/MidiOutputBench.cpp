// The MIDI output module turning a frame of six bending, breathing voices into MIDI, in each of
// its three formats, as a share of one 128-sample frame's real-time duration at 44100 Hz. The
// block's MIDI goes to the engine's outgoing queue, which the host drains every frame.
#include "bench/NoMidiPorts.h"
#include "bench/RealTimeFraction.h"
#include "bench/WobblingVoices.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"
#include "modules/midi/MIDIOutputModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;

void SixBendingVoices(benchmark::State& state, int format)
{
    FakeModuleAPI host;
    VoderirEngine engine(nullptr);
    NoMidiPorts ports;
    MIDIOutputModule module(host, engine, LoadData {}, ports);
    module.SetSampleRate(false, int(kRate), kFrame);
    module.Format().Set(format);
    host.process = host.edit;

    VoderirFrame frame;
    AddSixVoices(frame);
    SignalBuffer audio(kFrame);
    audio.AsStereo();
    juce::MidiBuffer hostTrack;
    hostTrack.ensureSize(65536);
    int block = 0;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        ++block;
        WobbleVoices(frame, block);
        module.ProcessAudio(audio, module.ProcessFrame(&frame));
        hostTrack.clear();
        engine.DrainMidiOutput(hostTrack);
        benchmark::DoNotOptimize(hostTrack.data.getRawDataPointer());
    });
    audio.Clear();
}
}

static void MidiOutputLegacy(benchmark::State& state)
{
    SixBendingVoices(state, 0);
}
BENCHMARK(MidiOutputLegacy);

static void MidiOutputMultiChannel(benchmark::State& state)
{
    SixBendingVoices(state, 1);
}
BENCHMARK(MidiOutputMultiChannel);

static void MidiOutputMpe(benchmark::State& state)
{
    SixBendingVoices(state, 2);
}
BENCHMARK(MidiOutputMpe);
