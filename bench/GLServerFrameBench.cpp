// One frame of a rack-like page on the OpenGL server (Xvfb, Mesa's software renderer): 40 panels
// with about 1000 lit sprites and 20 scope lines, four panels' meters redrawn every frame. Reports
// the time the server takes for a frame, the share of it spent rasterising the changed textures,
// and the draw calls per frame; and the longest frame while a warning page opens over it.
#include "render/GLWindowHarness.h"
#include "render/SecretTexture.h"
#include "render/WarningView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int panels = 40, columns = 8, knobsPerPanel = 24, lines = 20, linePoints = 128;

class RackScenePage : public View
{
public:
    explicit RackScenePage(ModuleAPI& host, RenderComponent* owner = nullptr) : View(host, 0), api(host), loop(owner)
    {
        ModuleAPI& c = *GetCanvas();
        for (int p = 0; p < panels; ++p)
        {
            auto* face = static_cast<SecretTexture*>(c.CreateTexture(SecretTexture::lit));
            face->DrawRectangle({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.05f, 0.0f, 0.3f);
            face->DrawRectangle({ 0.05f, 0.05f, 0.9f, 0.9f }, 0.05f, 0.02f, 0.5f);
            faces.push_back(face);
            auto* meter = static_cast<SecretTexture*>(c.CreateTexture(SecretTexture::lit));
            meters.push_back(meter);
        }
        for (int k = 0; k < 8; ++k)
        {
            auto* knob = static_cast<SecretTexture*>(c.CreateTexture(SecretTexture::lit));
            knob->DrawEllipse({ 0.1f, 0.1f, 0.8f, 0.8f }, 0.0f, 0.4f + 0.05f * float(k), true);
            knobs.push_back(knob);
        }
        scope.resize(size_t(linePoints));
    }

    bool Update(const Sprite& window, MouseState&, std::vector<KeyEvent>&) override
    {
        // Pages open and close on the render thread, between the frames' pages.
        if (loop != nullptr && request.exchange(0) == 1)
            loop->OpenView(warning = new WarningView(api, loop, "Not enough graphics memory allocated!"));
        else if (loop != nullptr && warning != nullptr && closeRequest.exchange(false))
        {
            loop->CloseView(warning);
            warning = nullptr;
        }
        ModuleAPI& c = *GetCanvas();
        const float ph = window.hh / float(panels / columns);
        for (int p = 0; p < panels; ++p)
        {
            Sprite panel = window.SubSprite({ float(p % columns) / columns, float(p / columns) * ph / window.hh,
                                              1.0f / columns, ph / window.hh });
            c.SetColor(0xff406080u);
            c.DrawSprite(panel.Scaled(0.96f), faces[size_t(p)], 0.0f, 0.0f);
            for (int k = 0; k < knobsPerPanel - 1; ++k)
            {
                Sprite knob = panel.SubSprite({ 0.05f + 0.15f * float(k % 6), 0.1f + 0.2f * float(k / 6), 0.12f, 0.16f });
                c.DrawSprite(knob, knobs[size_t(k % 8)], 0.0f, 0.0f);
            }
            if (p % 10 == frame % 10 || p % 10 == (frame + 5) % 10)
            {
                meters[size_t(p)]->Clear();
                meters[size_t(p)]->DrawRectangle({ 0.0f, 1.0f - level(p), 1.0f, level(p) }, 0.0f, 0.0f, 0.7f);
                meters[size_t(p)]->DrawLightRectangle({ 0.0f, 1.0f - level(p), 1.0f, level(p) }, 0.8f);
            }
            c.DrawSprite(panel.SubSprite({ 0.92f, 0.1f, 0.05f, 0.8f }), meters[size_t(p)], 0.0f, 0.5f);
            if (p % 2 == 0)
            {
                for (int i = 0; i < linePoints; ++i)
                    scope[size_t(i)] = 0.5f + 0.3f * std::sin(float(i + frame) * 0.2f);
                c.SetColor(0xff60ff60u);
                c.DrawPointLine(panel.SubSprite({ 0.05f, 0.85f, 0.8f, 0.1f }), scope.data(), linePoints, 0.01f, 0.0f,
                                1.0f);
            }
        }
        ++frame;
        return true;
    }

    float level(int p) const { return 0.2f + 0.6f * std::fabs(std::sin(float(frame + p) * 0.1f)); }

    std::vector<SecretTexture*> faces, meters, knobs;
    std::vector<float> scope;
    int frame = 0;
    ModuleAPI& api;
    RenderComponent* loop;
    View* warning = nullptr;
    std::atomic<int> request { 0 };
    std::atomic<bool> closeRequest { false };
};

// A 1200 x 700 window showing the rack scene, after its first 20 frames; no window, with the
// benchmark skipped, when there is no display or no frame comes.
struct RackWindow
{
    explicit RackWindow(benchmark::State& state)
    {
        if (!GLWindow::HasDisplay())
        {
            state.SkipWithError("no display (run under xvfb-run)");
            return;
        }
        window = std::make_unique<GLWindow>(false, std::function<void(GLServer&)> {}, 1200, 700);
        rack = new RackScenePage(window->host, &window->loop);
        window->loop.OpenView(rack);
        if (!window->WaitFrames(20))
        {
            state.SkipWithError("no frames");
            window.reset();
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<GLWindow> window;
    RackScenePage* rack = nullptr;
};

void GLServerRackFrame(benchmark::State& state)
{
    RackWindow r(state);
    if (r.window == nullptr)
        return;
    GLWindow& w = *r.window;
    const double render0 = w.server->renderMs.load(), raster0 = w.server->rasteriseMs.load();
    const int frames0 = w.server->calls.load();
    for (auto _ : state)
        w.WaitFrames(1);
    const double frames = double(w.server->calls.load() - frames0);
    const double render = w.server->renderMs.load() - render0, raster = w.server->rasteriseMs.load() - raster0;
    int renderRate = 0, frameRate = 0, drawCalls = 0;
    w.server->GetStats(renderRate, frameRate, drawCalls);
    state.counters["frame_ms"] = frames > 0 ? render / frames : 0.0;
    state.counters["raster_share_pct"] = render > 0 ? 100.0 * raster / render : 0.0;
    state.counters["draw_calls"] = drawCalls;
    state.counters["gl_errors"] = w.server->errors.load();
}

// Opening a warning page over the rack: the page's first frame fills a fresh layer-1 atlas page,
// which is then rebuilt. Reports the longest render-thread frame while the page opens.
void GLServerWarningOverRack(benchmark::State& state)
{
    RackWindow r(state);
    if (r.window == nullptr)
        return;
    GLWindow& w = *r.window;
    double longest = 0.0, steady = 0.0;
    for (auto _ : state)
    {
        w.server->longestMs = 0.0;
        w.WaitFrames(5);
        steady = std::max(steady, w.server->longestMs.load());
        w.server->longestMs = 0.0;
        r.rack->request = 1;
        w.WaitFrames(6);
        longest = std::max(longest, w.server->longestMs.load());
        r.rack->closeRequest = true;
        w.WaitFrames(3);
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["rack_frame_ms"] = steady;
    state.counters["gl_errors"] = w.server->errors.load();
}
}

BENCHMARK(GLServerRackFrame)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(GLServerWarningOverRack)->Iterations(5)->Unit(benchmark::kMillisecond);
