#pragma once
// Two modulation sources, X and Y, set by dragging on a square pad. A drag records a trail of
// pointer positions; when it ends, X and Y replay the trail per voice age. Nothing is saved: a
// reloaded patch gives a fresh pad. The note frame passes through unchanged. The panel writes the
// pad's descriptors into the edit table itself; the audio side never does.

#include "modules/framework/LatestValue.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/framework/XYPadControl.h"

#include <cstdint>

class XYPadModule : public VoderirModule
{
public:
    static constexpr int kX = 0, kY = 1;
    static constexpr int kDescriptors = 4;

    explicit XYPadModule(ModuleAPI& api);

    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    PanelAppearance Apperance() override;

    // The pad inside a panel.
    static Sprite PadOf(const Sprite& parent);

    int GetStrokeState() const { return stroke; }
    const XYPadControl& Pad() const { return pads[0]; }
    const ModulationDesc& Side(int i) const { return sides[i]; }
    // The panel's thread only: the loudest voice of the last frame the audio side stepped.
    VoderirFrame::Voice Loudest() { return loudest.Read(); }

private:
    // The pad's descriptors into the edit table where they differ (the panel's thread, or the load).
    void WriteSides();

    int32_t stroke = -1;
    XYPadControl pads[4];
    ModulationDesc sides[kDescriptors];
    LatestValue<VoderirFrame::Voice> loudest;
    Texture* litTextures[2] = {};
    float drawn[2 * XYPadControl::kMaxTrail] = {};
};
