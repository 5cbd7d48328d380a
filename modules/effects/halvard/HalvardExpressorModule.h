#pragma once
// The Halvard Expressor: every tracked note's first eight harmonics are split from the input and
// given new sustain, dynamics, drive and balance; the remaining sound gets its own gate, dynamics
// and drive; both are added. Seven knobs and eight harmonic faders on a panel 4.0 wide.

#include "modules/effects/halvard/HalvardExpressorScript.h"
#include "modules/effects/halvard/ScriptedEffectModule.h"
#include "modules/framework/ModuleHostProcessor.h"

#include <memory>

// Made before the effect, which is handed the script as its context.
struct HalvardExpressorScriptOwner
{
    std::unique_ptr<HalvardExpressorScript> script = std::make_unique<HalvardExpressorScript>();
};

class HalvardExpressorModule : private HalvardExpressorScriptOwner, public ScriptedEffectModule
{
public:
    static constexpr int kNumParameters = HalvardExpressorScript::kNumParameters;
    static constexpr int kShownValues = 20;
    static constexpr float kWidth = 4.0f;

    HalvardExpressorModule(ModuleAPI& api, const LoadData& data);
    ~HalvardExpressorModule() override;

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    void PaintBackground(const std::string& title) override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    PanelAppearance Apperance() override;

    HalvardExpressorScript& Script() { return *script; }
    // The script's programs (the effect host itself never selects one).
    void SelectProgram(int index);

private:
    void BeginBlock() override { script->BeginBlock(); }
    void EndBlock() override { script->EndBlock(); }
    // The panel's descriptors take the script's values.
    void ShowScriptValues();

    Texture* meterTexture = nullptr;
};

// The rack processor of "Halvard Expressor".
class HalvardExpressorProcessor : public ModuleHostProcessor
{
public:
    HalvardExpressorProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
    HalvardExpressorModule& Module();
};
