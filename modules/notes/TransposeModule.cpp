/*
 * Turns three knobs and a switch into one pitch shift and applies it to the voices of each input
 * frame. ProcessFrame reads the processing table, keeps the whole steps for the getters and passes
 * the combined shift to notes::FollowRemapped, which works on the state frame and the id map. The
 * kKnobs table drives defaults, saving, loading, faces and layout alike.
 */
#include "modules/notes/TransposeModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/notes/NoteAdmission.h"
#include "modules/notes/RemappedVoices.h"
#include "render/MouseState.h"

#include <algorithm>
#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;

// Same order as kKnobs, since DrawControls uses one index for both.
const Bounds kKnobBounds[3] = { { 0.0f, 0.12f, 0.5f, 0.22f }, { 0.5f, 0.12f, 0.5f, 0.22f }, { 0.0f, 0.38f, 1.0f, 0.27f } };
}

const TransposeModule::Knob TransposeModule::kKnobs[3] = {
    { kSemitones, "semitones", "SEMITONES", -12, 0.5f },
    { kCents, "cents", "CENTS", -50, 0.5f },
    { kOctaves, "octaves", "OCTAVES", -2, 0.25f },
};

int TransposeModule::Knob::Shift(double v) const
{
    const double x = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    // Floor rounds negative shifts properly where a bare cast would not: octaves at 0.25 give
    // floor(-0.5) = -1, while truncation would give 0.
    return int(std::floor(x * double(Steps() - 1) + lowest + 0.5));
}

TransposeModule::TransposeModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 2)
{
    state.controllers.reserve(notes::controllerCapacity);
    if (modulations != nullptr)
    {
        // Defaults are set before RestoreState so that they cannot replace restored values.
        for (const Knob& k : kKnobs)
            modulations[k.parameter].SetValue(k.defaultValue);
        modulations[kSwitch].SetValue(0.0);
    }
    RestoreState(data);
    api.SetParameterFlags(0, kSwitch, 4);
}

std::string TransposeModule::ShiftText(int shift)
{
    return (shift > 0 ? "+" : "") + std::to_string(shift);
}

bool TransposeModule::Save(ByteBuffer& writer, FileTree*)
{
    for (const Knob& k : kKnobs)
        WriteParameter(writer, k.key, k.parameter);
    WriteParameter(writer, "switch", kSwitch);
    return true;
}

bool TransposeModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    for (const auto& child : data.tree->children)
    {
        if (child->name == "switch")
            ReadParameter(*child, kSwitch, plain);
        for (const Knob& k : kKnobs)
            if (child->name == k.key)
                ReadParameter(*child, k.parameter, plain);
    }
    return true;
}

const VoderirFrame* TransposeModule::ProcessFrame(const VoderirFrame* input)
{
    // Without input the state frame and the three shift values stay as the last call left them.
    if (input == nullptr)
        return &state;
    const ModulationDesc* table = processModulations;
    semitones = table != nullptr ? kKnobs[0].Shift(table[kSemitones].Value()) : 0;
    cents = table != nullptr ? kKnobs[1].Shift(table[kCents].Value()) : 0;
    // A missing table gives the same shifts as the knob defaults, hence -1 here and 0 above.
    octaves = table != nullptr ? kKnobs[2].Shift(table[kOctaves].Value()) : -1;
    // One octave down, 7 semitones and 50 cents up make -12 + 7 + 0.5 = -4.5. Note 60 then becomes
    // floor(60 - 4.5 + 0.5) = 56, and pitch 60.0 becomes 55.5.
    const Shift shift { table != nullptr && table[kSwitch].Value() > 0.5,
                        float(octaves * 12) + float(semitones) + float(cents) / 100.0f };
    notes::FollowRemapped(*input, state, voiceMap, shift, notes::RemapAdmission {});
    return &state;
}

std::optional<SteppedFace> TransposeModule::Describe(int i, bool focused)
{
    SteppedFace face;
    face.focused = focused;
    if (modulations == nullptr)
        return std::nullopt;
    if (i == kSwitch)
    {
        face.kind = modulations[kSwitch].IsCable() ? ParameterFace::knobLabel : ParameterFace::powerSwitch;
        face.caption = " ";
        return face;
    }
    for (const Knob& k : kKnobs)
    {
        if (k.parameter != i)
            continue;
        const double v = modulations[i].Value();
        face.kind = ParameterFace::valueLabel;
        face.value = float(v);
        face.highest = 1.0f;
        face.caption = k.caption;
        // The text goes through the same Shift as ProcessFrame, so the panel shows the rounded
        // step that is applied.
        face.text = ShiftText(k.Shift(v));
        face.steps = k.Steps();
        return face;
    }
    return std::nullopt;
}

void TransposeModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (const auto face = Describe(i, focused))
        DrawSteppedFace(tex, *face, Style());
}

void TransposeModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    for (int k = 0; k < 3; ++k)
        DrawKnob(parent, mouse, kKnobs[k].parameter, kKnobBounds[k], 0.0f);
}

PanelAppearance TransposeModule::Apperance()
{
    PanelAppearance a;
    a.width = 2.0f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 3;
    return a;
}
