// The mixer's panel: four fader columns (chains A, B, C and the output) with level meters, pan
// knobs under the chains and each chain's picture drawn across the fader area.
#include "modules/effects/MixerModule.h"

#include "engine/SlotInfo.h"
#include "modules/effects/MixerLaws.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"

#include <algorithm>

namespace Mixer
{
namespace
{
// Fader columns span the area; y grows downwards, so a value v sits at 1 - v of the height.
Bounds BarUpTo(float value)
{
    const float v = std::clamp(value, 0.0f, 1.0f);
    return Bounds { 0.35f, 1.0f - v, 0.3f, v };
}

Bounds CapAt(float value)
{
    const float v = std::clamp(value, 0.0f, 1.0f);
    return Bounds { 0.15f, 0.96f - 0.92f * v, 0.7f, 0.08f };
}
}

float MixerModule::FaderPositionOfDB(float dB)
{
    return ValueOfGain(DBToGain(dB, -100.0f));
}

std::string MixerModule::ColumnCaption(int column) const
{
    static const char* const chainCaptions[kChains] = { "TRANS.", "HALVARD AMP", "SYNTH" };
    if (column == kOutput)
        return "MASTER";
    if (column >= 0 && column < kChains && ampLayout)
        return chainCaptions[column];
    return {};
}

float MixerModule::PanelGainValue(int i) const
{
    return modulations != nullptr ? EffectiveGainValue(modulations[i], api.GetHost()) : 0.0f;
}

void MixerModule::RebuildChainSlots()
{
    chainSlots.clear();
    for (int slot = kFirstChainSlot; slot <= kLastChainSlot; ++slot)
        if (SlotInfo* info = api.GetSlotInfo(slot); info != nullptr && info->name == "Chain")
            chainSlots.push_back(info);
}

void MixerModule::PaintBackground(const std::string& title)
{
    // The ticks (kTickDB), scale labels (kScaleLabels), fader tracks, column captions and the
    // "PAN" label are recorded into the background texture by the renderer's texture layer.
    VoderirModule::PaintBackground(title);
    RebuildChainSlots();
}

void MixerModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Sprite area = MakeSprite(parent, faderArea);
    for (int i = 0; i < 4; ++i)
    {
        const bool hasSlot = size_t(i) < chainSlots.size();
        SetColor(hasSlot ? Color(chainSlots[size_t(i)]->GetColour()) : ColorGrey(0.7f));
        const Sprite column = area.Column(i, 4);
        if (i < kChains)
            DrawSprite(MakeSprite(column, BarUpTo(ValueOfGain(scope.Level(i)))), meterTexture);
        const Sprite cap = MakeSprite(column, CapAt(PanelGainValue(i)));
        if (mouse.Over(column))
            api.SetFocusParameter(api.GetHost(), i);
        DrawSprite(cap, parameterTextures[i]);
        api.RegisterWidget(0, i, column);
        if (i < kChains)
        {
            const int pan = kFirstPan + i;
            const Sprite knob = MakeSprite(parent, Bounds { 0.1f + 0.2f * float(i), 0.6f, 0.2f, 0.2f }, 1.0f);
            if (mouse.Over(knob))
                api.SetFocusParameter(api.GetHost(), pan);
            DrawSprite(knob, parameterTextures[pan]);
            api.RegisterWidget(0, pan, knob);
        }
    }

    const Sprite picture = area.ScaledWidth(0.9f);
    const int pictures = std::min<int>(4, int(chainSlots.size()));
    for (int j = 0; j < pictures; ++j)
    {
        for (int k = 0; k < scopePointCount; ++k)
            scopePoints[j][k] = j < kChains ? std::clamp(0.5f - 0.5f * scope.Point(j, k), 0.0f, 1.0f) : 0.5f;
        SetColor(Color(chainSlots[size_t(j)]->GetColour()));
        api.DrawPointLine(picture, scopePoints[j], scopePointCount, PanelGainValue(j) / 10.0f, 0.0f, 1.0f);
    }
}

std::optional<SteppedFace> MixerModule::Describe(int i, bool focused)
{
    SteppedFace face;
    if (i >= 0 && i <= kOutput)
    {
        face.focused = focused;
        face.kind = ParameterFace::valueLabel; // the fader's meter face
        face.value = PanelGainValue(i);
        face.highest = 1.0f;
        return face;
    }
    if (i >= kFirstPan && i < kFirstPan + kChains)
    {
        static_cast<ParameterFace&>(face) = DescribeKnob(i, focused, "");
        return face;
    }
    if (i == 7)
        return std::nullopt;
    static_cast<ParameterFace&>(face) = DescribeParameter(i, focused);
    return face;
}

void MixerModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i >= kFirstPan && i < kFirstPan + kChains)
    {
        PaintKnob(i, tex, focused, "");
        return;
    }
    if (i > 7)
    {
        VoderirModule::DrawParameter(i, tex, focused);
        return;
    }
    // The meter faces are recorded into the texture by the renderer's texture layer.
    (void) Describe(i, focused);
}

PanelAppearance MixerModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 3.0f;
    return a;
}
}
