// The two MIDI input modules' blocks with 16 notes down and a controller moving, as a share of
// one 128-sample frame's real-time duration at 44100 Hz (aim: below 0.5 %).
#include "bench/NoMidiPorts.h"
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/LoadData.h"
#include "modules/midi/MIDIControlModule.h"
#include "modules/midi/MIDIDeviceModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;

// The caller names Module and passes a make function to build it, since one of the two
// constructors also needs an engine. The host and ports are declared before the module, so they
// outlive what was built on them.
template <typename Module, typename Make>
void SixteenNotesAndAController(benchmark::State& state, Make make)
{
    FakeModuleAPI host;
    NoMidiPorts ports;
    std::unique_ptr<Module> module = make(host, ports);
    module->SetSampleRate(false, int(kRate), kFrame);
    host.process = host.edit;
    // Notes 40 to 55 are sent once, before timing starts, and no note-off follows, so the measured
    // blocks run with all sixteen down.
    for (int n = 0; n < 16; ++n)
        module->HandleInput("Keys", juce::MidiMessage::noteOn(1, 40 + n, juce::uint8(100)));
    VoderirFrame frame;
    frame.durationInMs = 2.9f;
    SignalBuffer audio(kFrame);
    audio.AsStereo();
    int block = 0;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        ++block;
        // The modulo keeps the value within a controller's 7 bits: block 127 sends 127 and block
        // 128 sends 0. Each block's value differs from the one before.
        module->HandleInput("Keys", juce::MidiMessage::controllerEvent(1, 1, block % 128));
        const VoderirFrame* out = module->ProcessFrame(&frame);
        module->ProcessAudio(audio, out);
        module->PostProcess(out);
        benchmark::DoNotOptimize(out);
    });
    audio.Clear();
}
}

static void MidiControlBlock(benchmark::State& state)
{
    // Declared outside the helper so that the engine outlives the module, which is destroyed when
    // the helper returns.
    VoderirEngine engine(nullptr);
    SixteenNotesAndAController<MIDIControlModule>(state, [&](FakeModuleAPI& host, MidiPortSystem& ports) {
        return std::make_unique<MIDIControlModule>(host, engine, LoadData {}, ports);
    });
}
BENCHMARK(MidiControlBlock);

static void MidiDeviceBlock(benchmark::State& state)
{
    SixteenNotesAndAController<MIDIDeviceModule>(state, [](FakeModuleAPI& host, MidiPortSystem& ports) {
        return std::make_unique<MIDIDeviceModule>(host, LoadData {}, ports);
    });
}
BENCHMARK(MidiDeviceBlock);
