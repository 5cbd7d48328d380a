// The modulators' panel: per row the handles and their drag rules, the curve, the caption that
// opens the kind list, and the output socket other modules take a cable from.
#include "modules/notes/ModulatorsModule.h"

#include "engine/PlayHeadInfo.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace
{
const char* const kLabelNames[11] = { "FREQ", "MAX", "MIN", "DEPTH", "MID", "0", "A", "D", "S", "INV", "B" };

// For these kinds DragHandle lets each handle go down to 0. For the others only the first handle
// may, and the rest stop at 0.01.
bool VoiceRangeKind(int kind)
{
    return kind == ModulationDesc::STRIKE || kind == ModulationDesc::PRESSURE || kind == ModulationDesc::BRIGHTNESS;
}

bool SameDrawnValues(const ModulationDesc& a, const ModulationDesc& b)
{
    return a.kind == b.kind && a.scale == b.scale && a.time1 == b.time1 && a.low == b.low && a.time2 == b.time2
           && a.high == b.high && a.time3 == b.time3 && a.level3 == b.level3;
}

// clamp would hand a NaN straight through to the sprite and line coordinates, hence the test
// first. Infinity reads as 0 as well, not as 1.
float Finite01(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
}

void ModulatorsModule::Selector::DrawBackground(Texture* tex, const Canvas2::Style&)
{
    tex->Clear();
    tex->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, module.selectorGrey);
    tex->DrawLightRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.2f);
}

// y shifts the list by a fraction of a row: with 5 visible items, item 2 at y = 0.5 starts at (2 +
// 0.5) / 5, half way down. The item in the middle is drawn brighter.
void ModulatorsModule::Selector::DrawItem(int i, float y, Texture* tex, const Canvas2::Style& style)
{
    const float n = float(scroller.numVisibleItems);
    tex->DrawText(GetItemName(i), Bounds { 0.05f, (float(i) + y) / n, 0.9f, 1.0f / n }, IsMiddle(i, y) ? 0.9f : 0.65f, 3,
                  style.font);
}

Texture* ModulatorsModule::LabelTexture(const char* label) const
{
    for (int i = 0; i < 11; ++i)
        if (std::strcmp(kLabelNames[i], label) == 0)
            return labels[i];
    return nullptr;
}

void ModulatorsModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    selectorGrey = Style().flat ? 0.15f : 0.4f;
    for (int i = 0; i < 11; ++i)
        if (labels[i] != nullptr)
        {
            labels[i]->Clear();
            labels[i]->DrawButtonFace(kLabelNames[i], Style());
        }
    if (rowTexture != nullptr)
    {
        rowTexture->Clear();
        rowTexture->DrawInsetPanel(0.0f, 0.0f, 1.0f, 1.0f);
    }
    for (ModulationDesc& d : lastDrawn)
        d.kind = -1; // captions are drawn again
}

void ModulatorsModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    LinkChildren();
    for (int m = 0; m < kModulators; ++m)
        DrawSprite(MakeSprite(parent, Bounds { 0.02f, 0.12f + 0.22f * float(m), 0.96f, 0.2f }), rowTexture);
    // Cleared before the rows are drawn. Until the button is up a handle stays held across frames,
    // even when the pointer passes over other handles.
    if (mouse.pressed == 0)
        draggedHandle = -1;
    for (int m = 0; m < kModulators; ++m)
        DrawRow(parent, mouse, page, m);
}

// Takes the handle's cable off, then writes the value under the pointer. Height counts from the
// bottom, so a pointer a quarter of the way down gives 1 - 0.25 = 0.75. A height that is not
// finite reads as the top edge.
void ModulatorsModule::DragHandle(const Sprite& graph, MouseState& mouse, int m, int k)
{
    ModulationDesc& d = modulations[m];
    api.Disconnect(0, SubParameter(m, k), ModulationDesc::NONE);
    const float relY = mouse.DragRelativeY(graph);
    const float v = 1.0f - (std::isfinite(relY) ? relY : 0.0f);
    const bool fullRange = k == 0 || VoiceRangeKind(d.kind);
    Field(d, k) = std::clamp(v, fullRange ? 0.0f : 0.01f, 1.0f);
    if (d.kind == ModulationDesc::ADSR && k >= 1)
    {
        const float relX = mouse.DragRelativeX(graph);
        Time(d, k) = std::clamp(std::isfinite(relX) ? relX : 0.0f, 0.01f, 1.0f);
    }
}

void ModulatorsModule::DrawRow(const Sprite& parent, MouseState& mouse, RenderComponent& page, int m)
{
    if (modulations == nullptr)
        return;
    ModulationDesc& d = modulations[m];
    const float rowY = 0.14f + 0.22f * float(m);
    const Sprite graph = MakeSprite(parent, Bounds { 0.04f, rowY, 0.66f, 0.16f });
    // Ten per cent larger than the graph, so that handles lying on its edge can be reached. While
    // this is false a held handle keeps its value but stays held until the release.
    const bool active = mouse.DragOver(graph.Scaled(1.1f));
    const float handleSize = 0.65f * graph.hh;
    const PlayHeadInfo playHead = api.GetPlayHead();
    const float beat = float(playHead.beats);

    for (int k = 0; k < ModulationDesc::numChildren; ++k)
    {
        const float hx = HandleX(d, k);
        if (hx < 0.0f)
            continue;
        const int sub = SubParameter(m, k);
        Sprite handle;
        handle.xx = graph.xx + Finite01(hx) * graph.ww - handleSize / 2.0f;
        handle.yy = graph.yy + (1.0f - Finite01(Field(d, k))) * graph.hh - handleSize / 2.0f;
        handle.ww = handle.hh = handleSize;
        // draggedHandle is free only until the first hit, so of overlapping handles the one with
        // the lowest k is taken, and one press moves one handle.
        if (active && mouse.pressed != 0 && draggedHandle < 0 && mouse.DragOver(handle))
            draggedHandle = sub;
        if (active && draggedHandle == sub)
            DragHandle(graph, mouse, m, k);
        const bool cabled = modulations[sub].kind != ModulationDesc::NONE;
        const bool showLabel = mouse.DragOver(graph) || cabled;
        DrawSprite(handle, showLabel ? LabelTexture(HandleLabel(d.kind, k)) : nullptr, mouse.DragOver(handle) ? 1.0f : 0.0f);
        api.RegisterWidget(0, sub, handle);
    }

    // The curve: the envelope over one second, or the scrolling history of the other kinds.
    const float rate = sampleRate > 0.0 ? float(sampleRate) : 44100.0f;
    const float current = d.ValueForVoice(&displayVoice, 0, rate, beat);
    float* points = curves[m];
    if (d.kind == ModulationDesc::ADSR)
    {
        // Samples the envelope at kHistory times from 0 to 1 second; t * rate is the sample
        // offset. Points are x, y pairs with y pointing down, hence 1 - value.
        for (int i = 0; i < kHistory; ++i)
        {
            const float t = float(i) / float(kHistory - 1);
            points[2 * i] = t;
            points[2 * i + 1] = 1.0f - Finite01(d.ValueForVoice(&displayVoice, int(t * rate), rate, beat));
        }
        DrawLine(graph, points, kHistory, 0.02f);
        // The part of the envelope already played: at 250 ms the first quarter of the points is
        // drawn again, thicker. A line needs two points, and after one second the emphasis ends.
        const int young = std::clamp(int(elapsedMs / 1000.0f * float(kHistory)), 0, kHistory);
        if (elapsedMs < 1000.0f && young >= 2)
        {
            std::memcpy(recent[m], points, sizeof(float) * 2 * size_t(young));
            DrawLine(graph, recent[m], young, 0.04f);
        }
    }
    else
    {
        // The ranges overlap, so memmove and not memcpy. Each drawn frame drops the oldest value
        // and appends one, which ties the scrolling speed to the frame rate.
        std::memmove(histories[m], histories[m] + 1, sizeof(float) * (kHistory - 1));
        histories[m][kHistory - 1] = std::isfinite(current) ? current : 0.0f;
        for (int i = 0; i < kHistory; ++i)
        {
            points[2 * i] = float(i) / float(kHistory - 1);
            points[2 * i + 1] = 1.0f - Finite01(histories[m][i]);
        }
        DrawLine(graph, points, kHistory, 0.02f);
        // The newest values are at the end, so the thick part is copied from the tail and grows
        // leftwards by 64 points a second, up to kHistory: 250 ms asks for 16 points.
        const int young = std::clamp(int(elapsedMs / 1000.0f * 64.0f), 0, kHistory);
        if (young >= 2)
        {
            std::memcpy(recent[m], points + 2 * (kHistory - young), sizeof(float) * 2 * size_t(young));
            DrawLine(graph, recent[m], young, 0.04f);
        }
    }

    // The caption, drawn again only when the descriptor changed.
    const Sprite caption = MakeSprite(parent, Bounds { 0.7f, rowY + 0.12f, 0.3f, 0.04f });
    if (!SameDrawnValues(d, lastDrawn[m]) && captions[m] != nullptr)
    {
        std::string name = SavedName(d.kind);
        // toupper is undefined for negative values, which a plain char may hold.
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        captions[m]->Clear();
        captions[m]->DrawText(name, Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.65f, 1, Style().font);
        lastDrawn[m] = d;
    }
    DrawSprite(caption, captions[m]);
    if (mouse.Click() && mouse.Over(caption))
    {
        // Used up here, so that controls handled later in this frame do not react to the same
        // click.
        mouse.click = 0;
        OpenKindList(api, page, *selectors[m]);
    }

    // The output socket.
    const Sprite socket = MakeSprite(parent, Bounds { 0.75f, rowY, 0.2f, 0.12f }, 1.0f);
    DrawSprite(socket, parameterTextures[m], Finite01(current));
    api.RegisterWidget(0, m, socket);
    if (mouse.Over(socket))
        api.SetFocusParameter(m);
}
