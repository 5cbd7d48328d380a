/*
 * Turns a drag on the pad into the X and Y descriptors and keeps them in the module's modulation
 * table. On the audio side ProcessFrame picks one voice and publishes it. DrawControls does the
 * panel's work in a fixed order: it steps the stroke, calls WriteSides, then draws the trail and
 * the knobs for the published voice. The stroke is 0 while a drag records and -1 otherwise.
 */
#include "modules/notes/XYPadModule.h"

#include "engine/PlayHeadInfo.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
ModulationDesc PlainOne()
{
    ModulationDesc d(ModulationDesc::ZERO);
    d.scale = 1.0f;
    return d;
}

// Both axes share one trail, and kind tells which value of each point is replayed. The table is
// referred to in place, not copied, so the pad must outlive the descriptor.
ModulationDesc Replay(int kind, const XYPadControl& pad)
{
    ModulationDesc d(kind);
    d.tableCount = pad.trailCount;
    d.table = &pad.trail[0][0];
    return d;
}
}

XYPadModule::XYPadModule(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 2)
{
    for (XYPadControl& p : pads)
    {
        p.x = 0.5f;
        p.y = 0.5f;
    }
    for (ModulationDesc& d : sides)
        d = PlainOne();
    for (Texture*& t : litTextures)
        t = api.CreateTexture(1);
    api.SetParameterFlags(0, kX, 5);
    api.SetParameterFlags(0, kY, 5);
    WriteSides();
}

Sprite XYPadModule::PadOf(const Sprite& parent)
{
    return parent.SliceX(0.05f, 0.9f).SliceY(0.1f, 0.9f).FitAspectTop(1.0f);
}

const VoderirFrame* XYPadModule::ProcessFrame(const VoderirFrame* input)
{
    const VoderirFrame::Voice* best = nullptr;
    float bestLevel = 0.0f;
    for (int i = 0; input != nullptr && i < input->voices.LiveCount(); ++i)
    {
        const VoderirFrame::Voice& v = input->voices.voices[i];
        // Levels under 1 count as 1 and only a higher level replaces the choice, so of two voices
        // at 0.2 and 0.7 the first stays.
        const float level = std::max(v.Level(), 1.0f);
        if (best == nullptr || level > bestLevel)
        {
            best = &v;
            bestLevel = level;
        }
    }
    // Published even without a voice, so that the panel does not go on showing one that has ended.
    loudest.Publish(best != nullptr ? *best : VoderirFrame::Voice {});
    return input;
}

void XYPadModule::WriteSides()
{
    // Without a table nothing is written; DrawControls calls this on each draw, so the descriptors
    // arrive once there is one.
    if (modulations == nullptr)
        return;
    // A cable plugged into an output, or a load's value, gives way to the pad's own descriptor.
    for (int i = 0; i < kDescriptors; ++i)
        if (std::memcmp(static_cast<const void*>(&modulations[i]), &sides[i], sizeof(ModulationDesc)) != 0)
            modulations[i] = sides[i];
}

void XYPadModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    for (Texture* t : litTextures)
        if (t != nullptr)
        {
            t->Clear();
            t->DrawLightRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 1.0f);
        }
}

void XYPadModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Sprite pad = PadOf(parent);
    XYPadControl& control = pads[0];

    if (mouse.justPressed != 0 && mouse.Over(pad))
    {
        control.x = control.y = 0.5f;
        control.trailCount = 0;
        control.active = false;
        stroke = 0;
    }
    if (mouse.Over(pad) && mouse.pressed != 0)
    {
        if (stroke == 0)
        {
            control.Update(pad, mouse, sides[kX], sides[kY]);
            mouse.mute = 1;
        }
    }
    else if (stroke >= 0)
    {
        // Reached on release and also when the pointer leaves the pad. A single point is no path
        // to replay, so the descriptors then stay as they are.
        if (control.active && control.trailCount >= 2)
        {
            sides[kX] = Replay(ModulationDesc::VOICE_TABLE_FIRST, control);
            sides[kY] = Replay(ModulationDesc::VOICE_TABLE_SECOND, control);
        }
        control.active = false;
        // A pointer dragged back onto the pad with the button still down records nothing until the
        // next press.
        stroke = -1;
    }
    WriteSides();

    const VoderirFrame::Voice shown = Loudest();
    const int count = std::clamp(int(control.trailCount), 0, int(XYPadControl::kMaxTrail));
    for (int i = 0; i < count; ++i)
    {
        drawn[2 * i] = control.trail[i][0];
        // The second value is turned over for drawing: 0.25 is drawn at 0.75.
        drawn[2 * i + 1] = 1.0f - control.trail[i][1];
    }
    if (count >= 2)
    {
        DrawLine(pad, drawn, count, 0.03f);
        if (!control.active)
        {
            // Lays the part already replayed over the whole trail, starting again after its end:
            // with 4 points, ages 0 to 5 give 0, 1, 2, 3, 4, 0, and only 2 to 4 draw a line.
            const int upTo = int(std::max(shown.age, 0) % (count + 1));
            if (upTo >= 2 && upTo <= count)
                DrawLine(pad, drawn, upTo, 0.03f);
        }
    }

    const float beat = float(api.GetPlayHead().beats);
    const float x = sides[kX].ValueForVoice(&shown, shown.age * 256, 0.0f, beat);
    const float y = sides[kY].ValueForVoice(&shown, shown.age * 256, 0.0f, beat);
    const Sprite strip = MakeSprite(parent, Bounds { 0.05f, 0.8f, 0.6f, 0.18f });
    DrawKnob(strip, mouse, kX, Bounds { 0.66f, 0.0f, 0.33f, 1.0f }, x);
    DrawKnob(strip, mouse, kY, Bounds { 0.99f, 0.0f, 0.33f, 1.0f }, y);
}

void XYPadModule::DrawParameter(int, Texture* tex, bool focused)
{
    if (tex == nullptr)
        return;
    tex->Clear();
    tex->DrawKnobLabel(focused ? 1 : 0, false, Style(), nullptr);
}

PanelAppearance XYPadModule::Apperance()
{
    PanelAppearance a;
    a.width = 3.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
