/*
 * Splits the input voices by strike against a threshold and returns the frame of those that pass.
 * The threshold is kept as a fraction of 128: the panel, Save and Load work on the edit table,
 * while ProcessFrame reads the processing table. Each frame follows its source first, then routes
 * every live voice, counts the result and leaves the strongest strike in an atomic for the knob's
 * meter.
 */
#include "modules/notes/StrikeFilterModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/notes/StateInt.h"

#include <algorithm>
#include <cmath>

StrikeFilterModule::StrikeFilterModule(ModuleAPI& moduleApi, const LoadData& data) : RoutingFilterModule(moduleApi)
{
    // Set before RestoreState, so that this default cannot overwrite a restored threshold.
    if (modulations != nullptr)
        modulations[kThreshold].SetValue(0.5);
    RestoreState(data);
}

void StrikeFilterModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    DrawKnob(parent, mouse, kThreshold, Bounds { 0.0f, 0.38f, 1.0f, 0.27f }, GetMeter());
    DrawSwitchRow(parent, mouse);
}

bool StrikeFilterModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameter(writer, "enabled", kSwitch);
    const double v = modulations != nullptr ? modulations[kThreshold].Value() : 0.5;
    // Rounded to the nearest whole strike: 0.5 is written as 64 and loads as 64 / 128 = 0.5, but a
    // value between two steps comes back as the nearer one.
    writer.AppendKeyInt("from : ", int(std::floor(v * 128.0 + 0.5)), true);
    return true;
}

bool StrikeFilterModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    for (const auto& child : data.tree->children)
    {
        // Text that is no number gives threshold 0, and a number above 128 is clamped to 1.
        if (child->name == "from")
        {
            if (modulations != nullptr)
                modulations[kThreshold].SetValue(std::clamp(notes::StateInt(*child) / 128.0, 0.0, 1.0));
        }
        else if (child->name == "enabled")
            ReadParameter(*child, kSwitch, plain);
    }
    return true;
}

const VoderirFrame* StrikeFilterModule::ProcessFrame(const VoderirFrame* input)
{
    if (input == nullptr)
        return &Passed();
    const bool on = SwitchOn();
    const float threshold =
        processModulations != nullptr ? float(processModulations[kThreshold].Value() * 128.0) : 64.0f;
    FollowSource(*input);
    float strongest = 0.0f;
    for (int i = 0, n = input->voices.LiveCount(); i < n; ++i)
    {
        const VoderirFrame::Voice& v = input->voices.voices[i];
        // The negated comparison lets a strike that is not a number pass. With the switch off
        // every voice is routed as passing.
        Route(v, !on || !(v.strike < threshold), input->durationInMs);
        // An infinite or NaN strike is left out so that the meter stays finite.
        if (std::isfinite(v.strike))
            strongest = std::max(strongest, v.strike / 128.0f);
    }
    meter.store(strongest, std::memory_order_relaxed);
    CountVoices();
    return &Passed();
}

VoderirModule::ParameterFace StrikeFilterModule::DescribeThreshold(bool focused) const
{
    ParameterFace face;
    face.focused = focused;
    face.kind = ParameterFace::valueLabel;
    face.value = modulations != nullptr ? float(modulations[kThreshold].Value()) : 0.0f;
    face.highest = 1.0f;
    face.caption = "THRESHOLD";
    return face;
}

void StrikeFilterModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i == kThreshold)
        DrawFace(tex, DescribeThreshold(focused));
    else
        SwitchedFilterModule::DrawParameter(i, tex, focused);
}
