#pragma once
// What the note filters share: the switch on parameter 0 (off only at exactly 0 in the edit
// table), its face on the panel and the narrow panel without a standard power switch.

#include "modules/framework/VoderirModule.h"

class SwitchedFilterModule : public VoderirModule
{
public:
    static constexpr int kSwitch = 0;

    SwitchedFilterModule(ModuleAPI& api, int category) : VoderirModule(api, category) {}

    bool IsSwitchedOff() override;
    // Only the switch: a knob label while a cable drives it, else a switch face with a blank label.
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;
    ParameterFace DescribeSwitch(bool focused) const;
};
