// Panel frames on the render thread, in microseconds: the top panel (patch settings) and the
// looper and live-track panels over a loop of 1,000 phrases. Target: under 200 us each.
#include "app/StrandelInterface.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/SecretModuleAPI.h"
#include "modules/framework/TexturedFakeAPI.h"
#include "modules/looper/LooperModules.h"
#include "ui/TestPages.h"
#include "ui/patches/PatchSettingsModule.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Stands in for the application behind the panels. It answers with fixed values from its own
// members, so the timings depend on the panel code and not on a running engine or a scan.
class PanelBenchHost : public TexturedFakeAPI
{
public:
    // The host keeps no pointer to the object it creates, so releasing it is up to the caller.
    ModuleAPI* CreateChildAPI() override { return new SecretModuleAPI(*this, 0); }
    CurrentPatch& GetCurrentPatch() override { return patch; }
    bool GetScanProgress(std::string& text, int& count) override
    {
        text.clear();
        count = 7;
        return false;
    }
    // Points into this object: 100 zeros that stay valid as long as the host lives.
    const float* GetCpuMeters() override { return meters; }
    CurrentPatch patch;
    float meters[100] = {};
};

class StatsLoop : public TestRenderLoop
{
public:
    using TestRenderLoop::TestRenderLoop;
    bool GetStats(int& a, int& b, int& c) override
    {
        // n is raised before use, so the first call gives b = 58 + 10 = 68, the second 58, and so
        // on in turn.
        a = 60, b = 58 + (++n % 2) * 10, c = 120; // the text changes every other frame
        return true;
    }
    int n = 0;
};

// Re-declares two of the module's members as public and inherits its constructors, so the
// benchmark can fill a loop directly instead of recording one.
template <class Module>
struct PanelProbe : Module
{
    using Module::Module;
    using Module::PublishPhrase;
    using Module::SetLoopLength;
};

// Publishes the phrases once, then times a processing step followed by a drawn frame, with the
// play head moving on between frames.
template <class Module>
void LoopPanelFrame(benchmark::State& state)
{
    PanelBenchHost host;
    host.playHead.playing = 1;
    StatsLoop page(host);
    auto module = std::make_unique<PanelProbe<Module>>(host, LoadData {});
    module->SetSampleRate(false, 44100, 128);
    constexpr int phrases = 1000, steps = 64;
    // Each phrase has its own run of 64 pitches in one array of 64,000 floats, while the level and
    // harmonic arrays are shared by all phrases.
    std::vector<float> pitch(steps * phrases), level(steps, 40.0f);
    std::vector<LiveTracks::HarmonicStep> harmonics(steps);
    for (int p = 0; p < phrases; ++p)
    {
        // Pitches run from 40 to 75 and start again after 36 phrases.
        std::fill_n(pitch.begin() + p * steps, steps, 40.0f + float(p % 36));
        // Ids start at 1. Eight phrases share each start step: p = 0 to 7 begin at 0, p = 8 to 15
        // at 64, and p = 999 at 124 * 64 = 7936.
        module->PublishPhrase(p + 1, (p / 8) * steps, steps, pitch.data() + p * steps, level.data(), harmonics.data());
    }
    // 125 * 64 = 8000 steps, exactly where the last group of phrases ends (7936 + 64).
    module->SetLoopLength(phrases / 8 * steps);
    VoderirFrame in;
    // About the length of 128 samples at 44100 Hz, matching the rate and block size set above.
    in.durationInMs = 2.9f;
    Sprite panel(800, 300);
    MouseState mouse;
    mouse.mx = 300, mouse.my = 100;
    double beat = 0.0;
    for (auto _ : state)
    {
        // Emptied each pass, so that sprites do not pile up over the iterations and slow the later
        // ones.
        host.sprites.clear();
        host.playHead.beats = beat;
        beat += 0.05;
        module->ProcessFrame(&in);
        module->DrawFrame(panel, mouse, KeyRecords {}, page);
        benchmark::DoNotOptimize(host.sprites.data());
    }
}
}

// The background is painted once before the loop, so only the per-frame work is timed: the tempo
// change, the post-process step and the drawing.
static void PatchSettingsPanelFrame(benchmark::State& state)
{
    PanelBenchHost host;
    host.hostSlot = 34;
    host.patch.currentPatchPath = "/home/user/patches/Live set/x.patch";
    StatsLoop page(host);
    VoderirEngine engine(nullptr);
    PatchSettingsModule module(host, engine, LoadData {});
    module.PaintBackground("");
    Sprite panel(1800, 200);
    MouseState mouse;
    mouse.mx = 700, mouse.my = 100;
    int tempo = 100;
    for (auto _ : state)
    {
        host.sprites.clear();
        // tempo counts up from 100, so the play head reads 101 on the first frame, 100 on the
        // second, and keeps alternating.
        host.playHead.tempo = 100 + (++tempo % 2); // the selector follows a moving tempo
        module.PostProcess(nullptr);
        module.DrawFrame(panel, mouse, KeyRecords {}, page);
        benchmark::DoNotOptimize(host.sprites.data());
    }
}
BENCHMARK(PatchSettingsPanelFrame)->Unit(benchmark::kMicrosecond);

static void LooperPanelFrameOverAThousandPhrases(benchmark::State& state) { LoopPanelFrame<LooperModule>(state); }
BENCHMARK(LooperPanelFrameOverAThousandPhrases)->Unit(benchmark::kMicrosecond);

static void LiveTrackPanelFrameOverAThousandPhrases(benchmark::State& state) { LoopPanelFrame<TrackModule>(state); }
BENCHMARK(LiveTrackPanelFrameOverAThousandPhrases)->Unit(benchmark::kMicrosecond);
