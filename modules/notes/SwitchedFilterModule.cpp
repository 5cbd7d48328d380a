/*
 * Supplies the switch handling and panel look that note filters inherit, reading the edit table.
 */
#include "modules/notes/SwitchedFilterModule.h"

bool SwitchedFilterModule::IsSwitchedOff()
{
    // Without a table the filter counts as switched on.
    return modulations != nullptr && modulations[kSwitch].Value() == 0.0;
}

VoderirModule::ParameterFace SwitchedFilterModule::DescribeSwitch(bool focused) const
{
    ParameterFace face;
    face.focused = focused;
    face.kind = modulations != nullptr && modulations[kSwitch].IsCable() ? ParameterFace::knobLabel
                                                                         : ParameterFace::powerSwitch;
    face.caption = " ";
    return face;
}

void SwitchedFilterModule::DrawParameter(int i, Texture* tex, bool focused)
{
    // Other parameters draw nothing here; a derived filter handles its own first and passes the
    // rest on, as StrikeFilterModule does.
    if (i == kSwitch)
        DrawFace(tex, DescribeSwitch(focused));
}

PanelAppearance SwitchedFilterModule::Apperance()
{
    PanelAppearance a;
    a.width = 1.5f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
