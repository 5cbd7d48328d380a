/*
 * Draws the controls that several tracker panels have in common. DrawInputGainKnob handles the
 * mouse, passes a changed gain to the host and then draws the level, while DrawTrackerParameter
 * only paints a label from a small table of faces. Neither keeps state of its own; values come
 * from the caller's modulations array, which is indexed by parameter number and may be null.
 */
#include "tracker/modules/TrackerParameterFaces.h"

#include "modules/framework/GainConversions.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModuleAPI.h"
#include "render/CanvasColor.h"
#include "render/Texture.h"
#include "tracker/modules/TrackerPanelText.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace
{
constexpr int kInputGain = 2, kGate = 6, kNoiseFloor = 8, kButton = 9;
constexpr uint32_t kClippingColour = 0xffd04040;
constexpr float kClippingDB = -6.0f;
}

void DrawInputGainKnob(ModuleAPI& api, const Sprite& knob, int parameter, ModulationDesc* modulations,
                       Texture* texture, float level, MouseState& mouse)
{
    // The null test comes first because the array is indexed in the same condition.
    if (modulations != nullptr && api.Knob(knob, parameter, modulations[parameter], mouse))
        api.SetInputGain(float(modulations[parameter].Value()));
    const CanvasColor panelColour = api.GetColor();
    if (GainToDB(level, -100.0f) > kClippingDB)
        api.SetColor(kClippingColour);
    // The level in decibels is mapped to a 0..1 fill: -15 dB gives (-15 + 60) / 60 = 0.75.
    api.DrawSprite(knob, texture, 0.0f, (GainToDB(level, -60.0f) + 60.0f) / 60.0f);
    api.SetColor(panelColour);
}

void DrawTrackerParameter(int i, Texture* tex, bool focused, const Canvas2::Style& style,
                          const ModulationDesc* modulations)
{
    if (tex == nullptr)
        return;
    if (i == kButton)
    {
        tex->DrawKnobLabel(0, true, style, nullptr);
        return;
    }
    struct Face
    {
        int index;
        const char* caption;
        int ticks;
    };
    static const Face faces[] = { { 0, "?", 0 }, { kInputGain, "INPUT GAIN", 21 }, { kGate, "GATE", 101 },
                                  { kNoiseFloor, "NOISE FLOOR", 21 } };
    const auto face = std::find_if(std::begin(faces), std::end(faces), [i](const Face& f) { return f.index == i; });
    // Leaving here also keeps an index without a face from being used on the modulations array
    // below.
    if (face == std::end(faces))
        return;
    const float v = modulations != nullptr ? float(modulations[i].Value()) : 0.0f;
    std::string valueText;
    // "?" and "GATE" get no text of their own, so a null pointer is passed for them below.
    if (i == kInputGain)
        valueText = InputGainText(v);
    else if (i == kNoiseFloor)
        valueText = NoiseFloorText(v);
    tex->DrawValueLabel(v, 0.0f, 1.0f, focused, style, face->caption, valueText.empty() ? nullptr : valueText.c_str(),
                        face->ticks);
}

PanelAppearance TrackerPanelAppearance()
{
    PanelAppearance appearance;
    appearance.width = 2.0f;
    appearance.colour = ColorGrey(0.3f);
    appearance.switchStyle = 0;
    return appearance;
}
