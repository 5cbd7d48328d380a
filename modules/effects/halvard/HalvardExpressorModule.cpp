/*
 * Draws the panel of the harmonic effect and saves and loads its values. The script holds the
 * values that sound; the modulation descriptors are the panel's copy. ShowScriptValues refreshes
 * that copy before drawing and saving, while a moved control or a loaded parameter goes through
 * its descriptor into the script. Code that changes one side must therefore carry the value to the
 * other.
 */
#include "modules/effects/halvard/HalvardExpressorModule.h"

#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "render/Texture.h"

#include <algorithm>

namespace
{
constexpr Bounds kWhole { 0.0f, 0.0f, 1.0f, 1.0f };
constexpr float kKnobWidth = 0.25f, kKnobHeight = 0.22f;
struct KnobPlace
{
    int parameter;
    float x, y;
};
// Four knobs run down the left edge and three more continue along the bottom. Rows are 0.22 apart,
// the knob height, so they touch without overlapping.
const KnobPlace kKnobs[] = {
    { HalvardExpressorScript::kSustain, 0.0f, 0.11f },   { HalvardExpressorScript::kAttack, 0.0f, 0.33f },
    { HalvardExpressorScript::kDynamics, 0.0f, 0.55f },  { HalvardExpressorScript::kEdge, 0.0f, 0.77f },
    { HalvardExpressorScript::kPlucktone, 0.25f, 0.77f }, { HalvardExpressorScript::kSubs, 0.5f, 0.77f },
    { HalvardExpressorScript::kNoisegate, 0.75f, 0.77f },
};
// The faders' area, its width scaled to 0.9 about its centre.
constexpr float kFaderAreaWidth = 0.75f * 0.9f;
// The area is 0.675 wide and starts at 0.2875, which leaves 0.0375 free on either side.
constexpr Bounds kFaderArea { 0.25f + (0.75f - kFaderAreaWidth) / 2.0f, 0.27f, kFaderAreaWidth, 0.39f };
const char* const kIntervals[8] = { "Root", "Oct", "Fifth", "Oct", "Third", "Fifth", "b7th", "Oct" };
constexpr float kCaptionLeft = 0.28f, kCaptionStep = 0.67f / 8.0f;
}

HalvardExpressorModule::HalvardExpressorModule(ModuleAPI& moduleApi, const LoadData& data)
    : ScriptedEffectModule(moduleApi, 1, 0, HalvardExpressorScript::Table(), &HalvardExpressorScript::Entries(),
                           script.get())
{
    meterTexture = api.CreateTexture(1);
    CollectParameterNames("Sustain");
    ShowScriptValues();
    // The descriptors hold the script's defaults before the saved state is read, and are refreshed
    // afterwards to show what the restore left in the script.
    RestoreState(data);
    ShowScriptValues();
}

HalvardExpressorModule::~HalvardExpressorModule() = default;

// Copies more slots than the script has parameters; the script's own getter answers 0 for an index
// past its last one.
void HalvardExpressorModule::ShowScriptValues()
{
    if (modulations == nullptr)
        return;
    for (int i = 0; i < kShownValues; ++i)
        modulations[i].SetValue(float(std::clamp(GetParameterValue(i), 0.0, 1.0)));
}

// Changes the script alone. The panel's descriptors follow at the next draw or save.
void HalvardExpressorModule::SelectProgram(int index)
{
    if (entries.SetCurrentProgram != nullptr)
        entries.SetCurrentProgram(entryContext, index);
}

bool HalvardExpressorModule::Save(ByteBuffer& writer, FileTree*)
{
    ShowScriptValues(); // what was loaded in binary form is saved too
    for (int i = 0; i < kNumParameters; ++i)
        WriteParameter(writer, GetParameterName(i), i);
    return true;
}

// Matches by name, so the order in the tree does not matter. A parameter without an entry keeps
// its value, and of duplicate entries the first is used. The result is true even if no name
// matched; false means there was no tree.
bool HalvardExpressorModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    for (int i = 0; i < kNumParameters; ++i)
        for (const auto& child : data.tree->children)
            if (child->name == GetParameterName(i))
            {
                if (ReadParameter(*child, i, plain))
                    SetParameterValue(i, modulations[i].Value());
                break;
            }
    return true;
}

void HalvardExpressorModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (headerTexture != nullptr)
        for (int i = 0; i < 8; ++i)
        {
            const float x = kCaptionLeft + float(i) * kCaptionStep;
            const std::string number = "H" + std::to_string(i + 1);
            // Under the title, small enough for the interval names to fit their columns.
            headerTexture->DrawCaption(number.c_str(), x, 0.58f, kCaptionStep, 0.16f, Style().labelColor);
            headerTexture->DrawCaption(kIntervals[i], x, 0.78f, kCaptionStep, 0.16f, Style().labelColor);
        }
    if (meterTexture != nullptr)
    {
        meterTexture->Clear();
        meterTexture->DrawLightRectangle(kWhole, 1.0f);
    }
}

void HalvardExpressorModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    if (modulations == nullptr)
        return;
    // Must come before the controls: they edit the descriptors, and a stale one would show an old
    // value and could write it back over a program change.
    ShowScriptValues();
    for (const KnobPlace& k : kKnobs)
        if (DrawKnob(parent, mouse, k.parameter, Bounds { k.x, k.y, kKnobWidth, kKnobHeight }, 0.0f))
            SetParameterValue(k.parameter, modulations[k.parameter].Value());

    const Sprite area = api.MakeSprite(parent, kFaderArea, 0.0f);
    for (int i = 0; i < 8; ++i)
    {
        const int parameter = kFirstFader + i;
        // Columns start 1/8 apart but are 1/9 wide, which leaves a gap of 1/72 of the area between
        // faders.
        const Sprite column = api.MakeSprite(area, Bounds { float(i) / 8.0f, 0.0f, 1.0f / 9.0f, 1.0f }, 0.0f);
        if (meterTexture != nullptr)
            api.DrawSprite(column, *meterTexture, kWhole, 0.0f);
        if (api.Slider(column, column, parameter, modulations[parameter], mouse))
            SetParameterValue(parameter, modulations[parameter].Value());
        if (Texture* tex = GetParameterTexture(parameter))
            api.DrawSprite(column, *tex, kWhole, 0.0f);
        api.RegisterWidget(api.GetHost(), parameter, column);
    }
}

PanelAppearance HalvardExpressorModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = kWidth;
    return a;
}

HalvardExpressorProcessor::HalvardExpressorProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "Halvard Expressor", hostId)
{
    BuildModule<HalvardExpressorModule>(data);
}

HalvardExpressorModule& HalvardExpressorProcessor::Module()
{
    return *static_cast<HalvardExpressorModule*>(GetModule());
}
