// The MIDI output family's panel passes on the render thread (the base's selectors, knobs and
// bars; the hosted plug-in module's programs and four bound knobs), each as the time of one
// frame's DrawControls, and the MIDI troubleshooter's block (six bending voices translated and
// read into its arrays) as a share of one 128-sample frame's real-time duration at 44100 Hz.
#include "bench/RealTimeFraction.h"
#include "bench/WobblingVoices.h"
#include "engine/SignalBuffer.h"
#include "modules/midi/ExternalVSTModule.h"
#include "modules/midi/MIDITroubleshootModule.h"
#include "render/MouseState.h"
#include "tests/modules/framework/TexturedFakeAPI.h"
#include "tests/modules/midi/RecordingPlugin.h"
#include "tests/modules/midi/TestParameters.h"
#include "tests/ui/TestPages.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;

struct PanelBenchOutput final : AbstractMIDIOutputModule
{
    explicit PanelBenchOutput(ModuleAPI& api) : AbstractMIDIOutputModule(api, true) { CreateProcessor(); }
    void DeliverMIDI(SignalBuffer&, const VoderirFrame&, const juce::MidiBuffer&, juce::MidiBuffer&) override {}
};

void PanelPasses(benchmark::State& state, TexturedFakeAPI& api, VoderirModule& module)
{
    api.process = api.edit;
    TestRenderLoop page(api);
    MouseState mouse;
    const Sprite panel(400, 300);
    module.PaintBackground("bench");
    module.DrawControls(panel, mouse, page); // the faces are painted once
    for (auto _ : state)
    {
        api.sprites.clear();
        api.widgets.clear();
        module.DrawControls(panel, mouse, page);
        page.RaiseFrameCount();
        benchmark::DoNotOptimize(api.sprites.data());
    }
}
}

static void MidiOutputBasePanelPass(benchmark::State& state)
{
    TexturedFakeAPI api;
    PanelBenchOutput module(api);
    PanelPasses(state, api, module);
}
BENCHMARK(MidiOutputBasePanelPass)->Unit(benchmark::kMicrosecond);

static void HostedPluginPanelPass(benchmark::State& state)
{
    TexturedFakeAPI api;
    midi_tests::RecordingPlugin plugin(2);
    for (int i = 0; i < 4; ++i)
        plugin.addHostedParameter(midi_tests::Parameter("Knob " + juce::String(i)));
    ExternalVSTModule module(api, &plugin, 2, 2, true, true, LoadData {});
    for (int slot = 0; slot < 4; ++slot)
        module.AssignParameter(slot, slot, ("Knob " + std::to_string(slot)).c_str(), 0.5f);
    PanelPasses(state, api, module);
}
BENCHMARK(HostedPluginPanelPass)->Unit(benchmark::kMicrosecond);

static void MidiTroubleshooterBlock(benchmark::State& state)
{
    TexturedFakeAPI api;
    MIDITroubleshootModule module(api);
    module.SetSampleRate(false, int(kRate), kFrame);
    api.process = api.edit;
    VoderirFrame frame;
    AddSixVoices(frame);
    SignalBuffer audio(kFrame);
    audio.AsStereo();
    int block = 0;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        ++block;
        WobbleVoices(frame, block);
        benchmark::DoNotOptimize(module.ProcessAudio(audio, module.ProcessFrame(&frame)));
    });
    audio.Clear();
}
BENCHMARK(MidiTroubleshooterBlock);
