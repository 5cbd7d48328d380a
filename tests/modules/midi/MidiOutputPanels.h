#pragma once
// What the output family's panel tests share: a host API that keeps its textures and records what
// a panel draws (sprites with their textures and lamps, lines with their colour), asks to
// disconnect and opens; pages get canvases of their own, and rack blocks run as the rack runs them.

#include "MidiOutputRig.h"
#include "RecordingPlugin.h"

#include "modules/framework/TexturedFakeAPI.h"
#include "modules/midi/AbstractMIDIOutputModule.h"
#include "render/MouseState.h"
#include "ui/TestPages.h"

#include <cmath>
#include <vector>

namespace midi_panel_tests
{
struct PanelAPI : TexturedFakeAPI
{
    struct Drawn
    {
        Sprite sprite;
        Texture* texture;
        float meter;
    };
    struct Line
    {
        uint32_t colour;
        float thickness;
        std::vector<float> points;
    };

    ModuleAPI* CreateChildAPI() override { return new TexturedFakeAPI(); }
    void DrawSprite(const Sprite& s, Texture* t, float a, float meter) override
    {
        FakeModuleAPI::DrawSprite(s, t, a, meter);
        drawn.push_back({ s, t, meter });
    }
    void DrawSprite(const Sprite& parent, Texture& t, Bounds b, float a, float meter) override
    {
        FakeModuleAPI::DrawSprite(parent, t, b, a, meter);
        drawn.push_back({ parent.SubSprite(b), &t, meter });
    }
    void SetColor(uint32_t argb) override { colour = argb; }
    void DrawLine(const Sprite&, const float* p, int count, float thickness, float, float, bool) override
    {
        lines.push_back({ colour, thickness, std::vector<float>(p, p + 2 * count) });
    }
    void Disconnect(PluginHostID, int parameter, int kind) override { disconnects.push_back({ parameter, kind }); }

    // The sprites of the last frame that showed this texture.
    std::vector<Drawn> DrawnWith(const Texture* t) const
    {
        std::vector<Drawn> found;
        for (const Drawn& d : drawn)
            if (d.texture == t && t != nullptr)
                found.push_back(d);
        return found;
    }
    const WidgetRecord* Widget(int parameter) const
    {
        for (const WidgetRecord& w : widgets)
            if (w.parameter == parameter)
                return &w;
        return nullptr;
    }
    bool Holds(const char* text) const
    {
        for (const auto& t : textures)
            if (t->ContainsText(text))
                return true;
        return false;
    }
    void NewFrame()
    {
        drawn.clear();
        lines.clear();
        widgets.clear();
        sprites.clear();
    }

    std::vector<Drawn> drawn;
    std::vector<Line> lines;
    std::vector<std::pair<int, int>> disconnects;
    uint32_t colour = 0;
};

// A panel and its page stack, drawn frame by frame with a pointer of the test's.
struct PanelFrames
{
    static constexpr int kWidth = 400, kHeight = 300;
    PanelAPI& api;
    TestRenderLoop page { api };
    Sprite panel { kWidth, kHeight };
    MouseState mouse;

    explicit PanelFrames(PanelAPI& host) : api(host) {}
    void Draw(VoderirModule& module)
    {
        api.NewFrame();
        module.DrawControls(panel, mouse, page);
        page.RaiseFrameCount();
        mouse.click = mouse.justPressed = 0;
        mouse.mute = 0;
    }
    // A click (press and release, no drag) at a point of the panel given as fractions.
    void ClickAt(VoderirModule& module, float fx, float fy)
    {
        mouse.mx = int(panel.xx + fx * panel.ww);
        mouse.my = int(panel.yy + fy * panel.hh);
        mouse.click = 1;
        Draw(module);
    }
    float RelativeX(const Sprite& s) const { return (s.xx - panel.xx) / panel.ww; }
    float RelativeY(const Sprite& s) const { return (s.yy - panel.yy) / panel.hh; }
};

// One rack block through a module: frame in, audio block, translated frame out.
inline void RunBlock(AbstractMIDIOutputModule& module, ::FrameSource& source)
{
    module.ProcessFrame(&source.frame);
    SignalBuffer audio(128);
    module.ProcessAudio(audio, &source.frame);
    audio.Clear();
    source.Age();
}
}
