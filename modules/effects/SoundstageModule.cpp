/*
 * Lets the user drag three markers over a stage, records a drag as a trail and plays the trail
 * back. DrawControls does the work of a frame: it picks a marker up, feeds the held one or, once
 * the button is up or the pointer has left the panel, calls Release, and then draws markers and
 * trails. The member dragged, -1 when nothing is held, carries that state between frames.
 * MarkerPosition turns a trail and the frame index into a place for hit tests and drawing alike,
 * so a press meets the marker where that frame has it.
 */
#include "modules/effects/SoundstageModule.h"

#include "engine/SlotInfo.h"
#include "modules/effects/GlowingNotice.h"
#include "modules/effects/PlainEllipseFace.h"
#include "modules/framework/ModuleAPI.h"
#include "render/DrawCommandList.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>

namespace Soundstage
{
namespace
{
constexpr FloatPoint kResting[SoundstageModule::kMarkers] = { { 0.3f, 0.5f }, { 0.5f, 0.5f }, { 0.7f, 0.5f } };

// A marker's box around its position (y upwards) on the stage.
Bounds BoxAt(FloatPoint p)
{
    const float half = SoundstageModule::kBox / 2.0f;
    // Boxes count y downwards, hence the flip: a marker at (0.3, 0.5) gets the box from (0.2, 0.4)
    // to (0.4, 0.6).
    return { p.x - half, 1.0f - p.y - half, SoundstageModule::kBox, SoundstageModule::kBox };
}

bool Inside(const Bounds& b, FloatPoint p)
{
    // The right and bottom edges are left out, so two boxes that share an edge do not both claim a
    // pointer on it.
    return p.x >= b.x && p.x < b.x + b.w && p.y >= b.y && p.y < b.y + b.h;
}

int PositiveModulo(int a, int m)
{
    // The remainder takes the sign of a: -1 % 6 is -1, which becomes 5.
    const int r = a % m;
    return r < 0 ? r + m : r;
}
}

SoundstageModule::SoundstageModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 1)
{
    for (Texture*& t : textures)
        t = api.CreateTexture(1);
    for (ModulationDesc& r : records)
        r = ModulationDesc(ModulationDesc::ZERO);
    for (int m = 0; m < kMarkers; ++m)
    {
        markers[m].x = kResting[m].x;
        markers[m].y = kResting[m].y;
    }
}

void SoundstageModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
}

Sprite SoundstageModule::StageOf(const Sprite& parent)
{
    return parent.SliceY(0.3f, 0.6f).Scaled(0.9f);
}

// Four points have a period of 6 and give 0, 1, 2, 3, 2, 1, so the end points are not repeated at
// the turns. One point would make the period 0 and the modulo a division by zero, which is why
// MarkerPosition handles that case itself.
int SoundstageModule::TrailPoint(int n, int frameIndex)
{
    const int period = 2 * n - 2;
    const int t = PositiveModulo(frameIndex, period);
    return t < n ? t : period - t;
}

FloatPoint SoundstageModule::MarkerPosition(int marker, int frameIndex) const
{
    const XYPadControl& pad = markers[marker];
    const int n = std::clamp(int(pad.trailCount), 0, int(XYPadControl::kMaxTrail));
    if (n == 0)
        return kResting[marker];
    const int k = n == 1 ? 0 : TrailPoint(n, frameIndex);
    return { pad.trail[k][0], pad.trail[k][1] };
}

bool SoundstageModule::RackHoldsAModule()
{
    for (int slot = 1; slot <= kMaxCableHost; ++slot)
        if (const SlotInfo* info = api.GetSlotInfo(slot); info != nullptr && info->hostId.load() != 0)
            return true;
    return false;
}

// Publishes the finished trail and ends the drag. The active flag is cleared at pick-up and again
// here, so a trail is not published a second time; one of fewer than two points leaves the records
// as they were.
void SoundstageModule::Release()
{
    for (XYPadControl& pad : markers)
    {
        if (pad.active && pad.trailCount >= 2)
        {
            // Path modulations with the kind's default value fields, over the trail.
            records[0] = ModulationDesc(ModulationDesc::VOICE_TABLE_FIRST);
            records[1] = ModulationDesc(ModulationDesc::VOICE_TABLE_SECOND);
            for (ModulationDesc* r : { &records[0], &records[1] })
            {
                // The count is in points, not floats: a trail of 5 points gives 5, over 10 floats
                // with x and y in turn. Both records share the table, which is the marker's own
                // array and not a copy; only their kinds differ.
                r->tableCount = pad.trailCount;
                r->table = &pad.trail[0][0];
            }
        }
        pad.active = false;
    }
    dragged = -1;
}

void SoundstageModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    // The notice lives in the last texture, and DrawControls finds it by the same index.
    WriteGlowingNotice(textures[kTextures - 1], kNotice, Style());
    if (bodyTexture != nullptr)
    {
        DrawCommandList& body = bodyTexture->GetList(0);
        body.Triangle(0.1f, 0.4f, 0.5f, 0.7f, 0.9f, 0.4f, ColorGrey(0.3f));
        body.ColouredEllipse(0.1f, 0.2f, 0.8f, 0.3f, 0.0f, ColorGrey(0.4f));
    }
    if (textures[0] != nullptr)
    {
        textures[0]->Clear();
        textures[0]->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.5f);
        textures[0]->DrawLightRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.01f);
    }
}

void SoundstageModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Sprite stage = StageOf(parent);
    const int frameIndex = api.GetFrameIndex();

    // Markers 1 and 2 are picked up as marker 0 is: the first box under the pointer.
    if (mouse.justPressed != 0 && mouse.Over(parent) && RackHoldsAModule())
    {
        const FloatPoint pointer = stage.RelativePoint(float(mouse.mx), float(mouse.my));
        for (int m = 0; m < kMarkers; ++m)
            if (Inside(BoxAt(MarkerPosition(m, frameIndex)), pointer))
            {
                // The old trail is dropped at pick-up, and where boxes overlap the lowest marker
                // index wins.
                markers[m].trailCount = 0;
                markers[m].active = false;
                dragged = m;
                break;
            }
    }
    if (dragged >= 0 && mouse.pressed != 0 && mouse.Over(parent))
    {
        // The drag's pointer values go to descriptors of their own: records 0 and 1 change only
        // when a trail of two points or more is released.
        markers[dragged].Update(stage, mouse, dragX, dragY);
        // Other modules can see that the pointer is taken: SpectrumModule ignores a press while
        // mute is not 0.
        mouse.mute = 1;
    }
    else if (dragged >= 0)
        Release();

    for (int m = 0; m < kMarkers; ++m)
    {
        if (m != dragged)
            DrawSprite(MakeSprite(stage, BoxAt(MarkerPosition(m, frameIndex))), parameterTextures[m]);
        const XYPadControl& pad = markers[m];
        // The clamp keeps the reads inside the trail array and the writes inside drawnTrails.
        const int n = std::clamp(int(pad.trailCount), 0, int(XYPadControl::kMaxTrail));
        if (n == 0)
            continue;
        for (int k = 0; k < n; ++k)
        {
            drawnTrails[m][2 * k] = pad.trail[k][0];
            // Trail points count y upwards and the drawn line downwards, so 0.8 becomes 0.2.
            drawnTrails[m][2 * k + 1] = 1.0f - pad.trail[k][1];
        }
        // The held marker shows its whole trail. The others draw theirs growing by a point a
        // frame: with 3 points, 0, 1, 2, 3 and then 0 again, where the extra step is a frame
        // without a line.
        const int shown = m == dragged ? n : PositiveModulo(frameIndex, n + 1);
        if (shown > 0)
            DrawLine(stage, drawnTrails[m], shown, kTrailThickness);
    }

    api.SetColor(kNoticeColour);
    DrawSprite(MakeSprite(parent, Bounds { 0.25f, 0.14f, 0.5f, 0.15f }), textures[kTextures - 1]);
    const Sprite strip = MakeSprite(parent, Bounds { 0.05f, 0.8f, 0.6f, 0.18f });
    const float thirds[3] = { 0.0f, 0.33f, 0.66f };
    // These are parameters 4, 5 and 6; DrawParameter can show a value on 4 and on 9 below, while 5
    // and 6 get the plain ellipse.
    for (int k = 0; k < 3; ++k)
        DrawKnob(strip, mouse, 4 + k, Bounds { thirds[k], 0.0f, 0.33f, 1.0f }, 0.0f);
    DrawKnob(parent, mouse, 9, Bounds { 0.66f, 0.7f, 0.33f, 0.3f }, 0.0f);
}

void SoundstageModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (tex == nullptr || i < 0 || i >= 20)
        return;
    // The null test must stand before modulations is indexed. A parameter fed by a cable gets the
    // plain ellipse too.
    const bool valueFace = (i <= 4 || i == 9) && modulations != nullptr && !modulations[i].IsCable();
    if (!valueFace)
    {
        DrawPlainEllipseFace(tex);
        return;
    }
    ParameterFace face;
    face.kind = ParameterFace::valueLabel;
    face.focused = focused;
    face.value = float(modulations[i].Value());
    face.highest = modulations[i].HighestValue();
    face.text = "...";
    DrawFace(tex, face);
}
}
