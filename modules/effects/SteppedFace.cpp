/*
 * Splits the painting of a switch-and-knob panel in two: DescribeSwitchAndKnob turns a parameter
 * index into a plain description, and DrawSteppedFace picks the texture call that suits it.
 */
#include "modules/effects/SteppedFace.h"

#include "render/Texture.h"

SteppedFace DescribeSwitchAndKnob(const SwitchAndKnob& panel, int i, bool focused, const ModulationDesc* table)
{
    SteppedFace face;
    face.focused = focused;
    if (i == panel.switchParameter)
    {
        face.kind = VoderirModule::ParameterFace::powerSwitch;
        face.caption = " ";
        return face;
    }
    face.kind = VoderirModule::ParameterFace::knobLabel;
    // The table is indexed only for the panel's own knob and only when there is one; other cases
    // get the placeholder caption.
    if (i != panel.knobParameter || table == nullptr)
    {
        face.caption = "...";
        return face;
    }
    face.value = float(table[i].Value());
    face.highest = 1.0f;
    face.caption = panel.caption;
    face.text = panel.text(face.value);
    face.steps = panel.steps;
    return face;
}

void DrawSteppedFace(Texture* tex, const SteppedFace& face, const Canvas2::Style& style)
{
    if (tex == nullptr)
        return;
    using Kind = VoderirModule::ParameterFace::Kind;
    const char* caption = face.caption.empty() ? nullptr : face.caption.c_str();
    switch (face.kind)
    {
        case Kind::powerSwitch:
        case Kind::syncSwitch:
            tex->DrawSwitch(face.caption.empty() ? ' ' : face.caption[0], false, face.focused, style);
            return;
        case Kind::knobLabel:
            // A knob with neither text nor steps has no value to show and gets the bare label.
            // With either of them it goes on to the value label, as valueLabel does.
            if (face.text.empty() && face.steps == 0)
            {
                tex->DrawKnobLabel(face.focused ? 1 : 0, false, style, caption);
                return;
            }
            break;
        case Kind::valueLabel:
            break;
    }
    // The caption and text pointers belong to face, so they hold only while it lives; an empty
    // string is passed as null.
    tex->DrawValueLabel(face.value, 0.0f, face.highest, face.focused, style, caption,
                        face.text.empty() ? nullptr : face.text.c_str(), face.steps);
}
