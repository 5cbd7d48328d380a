// The module-level controls of a panel: power, sync and parameter switches and knobs.

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VoderirModule.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <cmath>

namespace
{
    constexpr Bounds kWhole { 0.0f, 0.0f, 1.0f, 1.0f };
}

bool VoderirModule::DrawSwitch(const Sprite& parent, Texture* tex, int parameter, char label, MouseState& mouse)
{
    // The limit is the descriptor table's 100 entries, wider than the 24 parameters that own a
    // texture. A refused parameter is neither toggled nor drawn.
    if (modulations == nullptr || parameter < 0 || parameter >= kTableSize)
        return false;
    const bool changed = ToggleSwitch(parent, tex, parameter, label, mouse);
    // Lit by the value as the click left it.
    ShowSwitch(parent, tex, modulations[parameter].Value() > 0.5 ? 1.0f : 0.0f);
    return changed;
}

bool VoderirModule::DrawSwitch(const Sprite& parent, Texture* tex, int parameter, float meter, char label,
                               MouseState& mouse)
{
    if (modulations == nullptr || parameter < 0 || parameter >= kTableSize)
        return false;
    const bool changed = ToggleSwitch(parent, tex, parameter, label, mouse);
    // The meter was fixed by the caller before the click was handled, so it need not follow the
    // parameter's value; the sync switch passes its beat lamp here.
    ShowSwitch(parent, tex, meter);
    return changed;
}

// Indexes modulations without a check, so a caller must first rule out a null table and an index
// outside it, as both DrawSwitch forms do.
bool VoderirModule::ToggleSwitch(const Sprite& parent, Texture* tex, int parameter, char label, MouseState& mouse)
{
    const bool over = mouse.Over(parent);
    if (over)
        api.SetFocusParameter(api.GetHost(), parameter);
    const bool changed = api.Switch(parent, parameter, modulations[parameter], mouse);
    // The face is recorded again only when the switch reports a change; on other frames ShowSwitch
    // draws the texture as it stands. With a null texture the parameter still toggles, but nothing
    // is shown.
    if (changed && over && tex != nullptr)
    {
        tex->Clear();
        tex->DrawSwitch(label, mouse.pressed != 0, true, Style());
    }
    return changed;
}

void VoderirModule::ShowSwitch(const Sprite& parent, Texture* tex, float meter)
{
    if (tex != nullptr)
        api.DrawSprite(parent, *tex, kWhole, 1.0f, meter);
}

void VoderirModule::DrawMainSwitch(const Sprite& parent, MouseState& mouse)
{
    // The widths are compared exactly, so a panel of width 3.5 returns before the switch is drawn
    // or registered as a widget.
    const float width = Apperance().width;
    Bounds bounds;
    if (width == 4.0f)
        bounds = { 0.39f, 0.77f, 0.22f, 0.22f };
    else if (width == 3.0f)
        bounds = { 0.53f, 0.77f, 0.28f, 0.22f };
    else if (width == 2.0f)
        bounds = { 0.25f, 0.77f, 0.5f, 0.22f };
    else if (width == 1.5f)
        bounds = { 0.0f, 0.77f, 1.0f, 0.22f };
    else
        return;
    const Sprite sprite = api.MakeSprite(parent, bounds, 0.0f);
    DrawSwitch(sprite, parameterTextures[0], 0, ' ', mouse);
    api.RegisterWidget(api.GetHost(), 0, sprite);
}

void VoderirModule::DrawSyncSwitch(const Sprite& parent, MouseState& mouse, float displayPPQ)
{
    // Lit while the fraction of the position is below 0.1: 2.05 lights it, 2.5 does not, and a
    // negative position keeps it dark. This local hides the member of the same name, which stays
    // unchanged.
    const float lamp = displayPPQ >= 0.0f && std::fabs(displayPPQ - std::trunc(displayPPQ)) < 0.1f ? 1.0f : 0.0f;
    // The width is truncated here, so 3.5 is placed like 3, and whatever is neither 3 nor 4 takes
    // the last bounds.
    const int width = int(Apperance().width);
    const Bounds bounds = width == 4   ? Bounds { 0.26f, 0.885f, 0.14f, 0.11f }
                          : width == 3 ? Bounds { 0.01f, 0.885f, 0.18f, 0.11f }
                                       : Bounds { 0.01f, 0.885f, 0.22f, 0.11f };
    DrawSwitch(api.MakeSprite(parent, bounds, 0.0f), parameterTextures[1], 1, lamp, 'S', mouse);
}

bool VoderirModule::DrawKnob(const Sprite& parent, MouseState& mouse, int parameter, Bounds bounds, float meter)
{
    if (modulations == nullptr || parameter < 0 || parameter >= kTableSize)
        return false;
    const Sprite sprite = api.MakeSprite(parent, bounds, 1.0f);
    const bool changed = api.Knob(sprite, parameter, modulations[parameter], mouse);
    // Parameters 24 to 99 have no texture: their knob still turns and is registered, but no face
    // is drawn.
    if (Texture* tex = GetParameterTexture(parameter))
        api.DrawSprite(sprite, *tex, kWhole, 1.0f, meter);
    api.RegisterWidget(api.GetHost(), parameter, sprite);
    return changed;
}
