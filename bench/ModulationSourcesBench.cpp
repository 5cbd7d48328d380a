// The modulation sources and the on-screen keyboard: building a Modulators module (its wobble
// table), and each module's panel pass and frame as a share of the real-time duration of one
// frame (128 samples at 44100 Hz).
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/notes/ChordWheelProcessor.h"
#include "modules/notes/KeyboardModule.h"
#include "modules/notes/ModulatorsModule.h"
#include "modules/notes/XYPadModule.h"
#include "render/MouseState.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;

// Eight voices gliding slowly, as a played chord would.
struct Chord
{
    VoderirFrame frame;
    int step = 0;
    Chord()
    {
        frame.durationInMs = float(1000.0 * kFrame / kRate);
        for (int i = 0; i < 8; ++i)
            frame.voices.AddVoice(VoderirFrame::Voice(800000 + i, 45 + 4 * i, 90.0f, float(45 + 4 * i), false, 0));
    }
    // Returns a reference to the one frame the chord owns, so a later call changes what an earlier
    // caller still refers to.
    const VoderirFrame& Next()
    {
        for (int i = 0; i < frame.voices.numVoices; ++i)
        {
            auto& v = frame.voices.voices[i];
            // The pitch is worked out from the note and not from the last pitch, so the glide
            // stays within 0.3 of the note and cannot drift. One swing takes 2 pi / 0.05, about
            // 126 frames or 0.36 s, and each voice runs one radian ahead of the voice before it.
            v.Update(float(v.note) + 0.3f * std::sin(0.05f * float(step) + float(i)), 70.0f, 0.5f, frame.durationInMs);
        }
        ++step;
        return frame;
    }
};

// A host whose drawing calls record nothing, so that a pass costs what the module does.
struct QuietHost : FakeModuleAPI
{
    void DrawSprite(const Sprite&, Texture*, float, float) override {}
    void RegisterWidget(PluginHostID, int, const Sprite&) override {}
};

// The whole callback is timed, so the chord update and any processing call made in it count toward
// the share along with the drawing.
template <typename Draw>
void PanelPasses(benchmark::State& state, Draw&& draw)
{
    alignas(64) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage);
    MouseState mouse;
    int frame = 0;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        // The pointer sweeps x from 100 to 299 and y from 40 to 89, and the button changes every
        // 30 frames (0 for frames 0 to 29, 1 for 30 to 59), so the passes meet presses and
        // releases at varying places.
        mouse.mx = 100 + frame % 200;
        mouse.my = 40 + frame % 50;
        mouse.pressed = (frame / 30) % 2;
        ++frame;
        draw(page, mouse);
    });
}

void ModulatorsConstruction(benchmark::State& state)
{
    FakeModuleAPI host;
    for (auto _ : state)
    {
        // Built and destroyed inside the loop, so each iteration pays for both.
        ModulatorsModule module(host, LoadData {});
        benchmark::DoNotOptimize(module.WobbleTable());
    }
}

void ModulatorsPanel(benchmark::State& state)
{
    QuietHost host;
    ModulatorsModule module(host, LoadData {});
    Chord chord;
    module.SetSampleRate(false, int(kRate), kFrame);
    PanelPasses(state, [&](RenderComponent& page, MouseState& mouse) {
        // Comes before DrawControls so that the module has been given this frame's voices when it
        // draws.
        module.PostProcess(&chord.Next());
        module.DrawControls(Sprite(300, 400), mouse, page);
    });
}

void ModulatorsFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    ModulatorsModule module(host, LoadData {});
    Chord chord;
    SignalBuffer audio;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        const VoderirFrame* out = module.ProcessAudio(audio, &chord.Next());
        module.PostProcess(out);
        benchmark::DoNotOptimize(out);
    });
}

void KeyboardPanel(benchmark::State& state)
{
    QuietHost host;
    KeyboardModule module(host, LoadData {});
    Chord chord;
    SignalBuffer audio;
    PanelPasses(state, [&](RenderComponent& page, MouseState& mouse) {
        // The audio step's output feeds PostProcess here, so its cost is part of this panel's
        // share.
        module.PostProcess(module.ProcessAudio(audio, &chord.Next()));
        module.DrawControls(Sprite(900, 100), mouse, page);
    });
}

void KeyboardFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    KeyboardModule module(host, LoadData {});
    Chord chord;
    SignalBuffer audio;
    int step = 0;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        // One event every 10 frames, about 29 ms. The step has already been raised when the key is
        // chosen, so the keys are 61, 71, 69, 67, 65, 63 and then 61 again.
        if (step++ % 10 == 0)
            module.PushKeyEvent({ 60 + step % 12, float(60 + step % 12), 80.0f, 0.5f });
        const VoderirFrame* out = module.ProcessAudio(audio, &chord.Next());
        module.PostProcess(out);
        benchmark::DoNotOptimize(out);
    });
}

void XYPadPanel(benchmark::State& state)
{
    QuietHost host;
    XYPadModule module(host);
    Chord chord;
    PanelPasses(state, [&](RenderComponent& page, MouseState& mouse) {
        // The pad takes its voices through ProcessFrame, so no audio buffer is needed.
        module.PostProcess(module.ProcessFrame(&chord.Next()));
        module.DrawControls(Sprite(200, 300), mouse, page);
    });
}

void XYPadFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    XYPadModule module(host);
    Chord chord;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        const VoderirFrame* out = module.ProcessFrame(&chord.Next());
        module.PostProcess(out);
        benchmark::DoNotOptimize(out);
    });
}

void ChordWheelFrame(benchmark::State& state)
{
    ChordWheelProcessor wheel;
    Chord chord;
    SignalBuffer audio;
    // With no host and no PostProcess call, the share covers ProcessAudio and the chord's own
    // update.
    MeasureRealTimeShare(state, kFrame / kRate, [&] { benchmark::DoNotOptimize(wheel.ProcessAudio(audio, &chord.Next())); });
}
}

// Construction is reported as plain time over five fixed iterations; the rest leave the count to
// the library.
BENCHMARK(ModulatorsConstruction)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ModulatorsPanel);
BENCHMARK(ModulatorsFrame);
BENCHMARK(KeyboardPanel);
BENCHMARK(KeyboardFrame);
BENCHMARK(XYPadPanel);
BENCHMARK(XYPadFrame);
BENCHMARK(ChordWheelFrame);
