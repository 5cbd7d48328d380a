// The mixer's panel: four fader columns (chains A, B, C and the output) with level meters, pan
// knobs under the chains and each chain's picture drawn across the fader area.
#include "modules/effects/MixerModule.h"

#include "engine/SlotInfo.h"
#include "modules/effects/MixerLaws.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>

namespace Mixer
{
namespace
{
// Within a column a fader value v sits at 0.04 + 0.92 (1 - v): the cap (0.08 high) is centred
// there, the slide's range spans the same band, and ticks and labels line up with both.
constexpr float kCapHeight = 0.08f;
constexpr Bounds kSlide { 0.0f, kCapHeight / 2.0f, 1.0f, 1.0f - kCapHeight };

float FaderY(float value)
{
    // A value of 0.7 gives 0.04 + 0.92 × 0.3 = 0.316 of the column's height, counted from the top.
    return kSlide.y + kSlide.h * (1.0f - std::clamp(value, 0.0f, 1.0f));
}

Bounds BarUpTo(float value)
{
    const float top = FaderY(value);
    // The bar runs to the column's foot, below the slide's range, so a stub 0.04 high remains at
    // value 0.
    return Bounds { 0.35f, top, 0.3f, 1.0f - top };
}

Bounds CapAt(float value)
{
    // At value 1 the cap covers 0 to 0.08 and at value 0 it covers 0.92 to 1, so it never leaves
    // the column.
    return Bounds { 0.15f, FaderY(value) - kCapHeight / 2.0f, 0.7f, kCapHeight };
}

// The panel's header texture covers its top 0.22, the body texture its bottom 0.79 (the base's
// DrawControls): panel bounds are recorded into whichever of the two they reach.
struct PanelBand
{
    // May be null; InBands then skips the band.
    Texture* texture;
    float top, height;
};

// Turns panel bounds into each texture's own 0 to 1 height; x and width stay, as only the height
// is split. A fader track from 0.13 to 0.53 reaches both bands: in the header it starts at 0.591,
// in the body at -0.101, so the two parts join up. Bounds that only touch a band's edge are not
// recorded there.
template <typename Record>
void InBands(const PanelBand (&bands)[2], const Bounds& b, Record record)
{
    for (const PanelBand& band : bands)
        if (band.texture != nullptr && b.y < band.top + band.height && b.y + b.h > band.top)
            record(*band.texture, Bounds { b.x, (b.y - band.top) / band.height, b.w, b.h / band.height });
}
}

float MixerModule::FaderPositionOfDB(float dB)
{
    // 0 dB gives 0.7 and -6 dB about 0.496. The -120 tick lies under the -100 floor and so sits at
    // the bottom.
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
    // Goes through the same complement as the audio, so the panel shows the gain that a cable from
    // this mixer really yields.
    return modulations != nullptr ? EffectiveGainValue(modulations[i], api.GetHost()) : 0.0f;
}

void MixerModule::RebuildChainSlots()
{
    // The list holds the host's own SlotInfo pointers, in rack order; the first entry found
    // belongs to column 0, the next to column 1.
    chainSlots.clear();
    for (int slot = kFirstChainSlot; slot <= kLastChainSlot; ++slot)
        if (SlotInfo* info = api.GetSlotInfo(slot); info != nullptr && info->name == "Chain")
            chainSlots.push_back(info);
}

Bounds MixerModule::PanelBounds(int column, const Bounds& inColumn) const
{
    // Each column is 0.2 of the panel wide, so column 2 starts at 0.5. Values outside 0 to 1 are
    // allowed and place things above or below the fader area.
    const float w = faderArea.w / 4.0f;
    return Bounds { faderArea.x + w * (float(column) + inColumn.x), faderArea.y + faderArea.h * inColumn.y,
                    w * inColumn.w, faderArea.h * inColumn.h };
}

void MixerModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    const Canvas2::Style& style = Style();
    // The bands overlap between 0.21 and 0.22, and marks that fall there are recorded into both.
    const PanelBand bands[2] = { { headerTexture, 0.0f, 0.22f }, { bodyTexture, 0.21f, 0.79f } };
    const float labelGrey = style.labelColor;

    // Fader tracks, from the bottom of the area up into the header.
    for (int column = 0; column < 4; ++column)
        InBands(bands, PanelBounds(column, Bounds { 0.45f, 0.0f, 0.1f, 1.0f }),
                [](Texture& t, const Bounds& b) { t.DrawRectangle(b, 0.0f, 0.0f, 0.08f); });
    for (float dB : kTickDB)
    {
        // The 0 dB tick lands at 0.13 + 0.4 × 0.316 = 0.256 of the panel. It uses FaderY like the
        // caps do, so a cap at 0.7 is centred on it.
        const float y = faderArea.y + faderArea.h * FaderY(FaderPositionOfDB(dB));
        InBands(bands, Bounds { faderArea.x, y, faderArea.w, 0.0f },
                [&](Texture& t, const Bounds& b) { t.DrawLine(b.x, b.y, b.x + b.w, b.y, 0.003f, labelGrey * 0.6f); });
    }
    constexpr float kLabelHeight = 0.03f;
    for (const ScaleLabel& label : kScaleLabels)
    {
        // Half the label's height is taken off to centre the text on its tick.
        const float y = faderArea.y + faderArea.h * FaderY(FaderPositionOfDB(label.dB)) - kLabelHeight / 2.0f;
        // Labels stand in both margins. The width is the left margin's 0.1, which fits on the
        // right as well because the area ends at 0.9.
        for (float x : { 0.0f, faderArea.x + faderArea.w })
            InBands(bands, Bounds { x, y, faderArea.x, kLabelHeight },
                    [&](Texture& t, const Bounds& b) { t.DrawText(label.text, b, labelGrey, 1, style.font); });
    }
    for (int column = 0; column < 4; ++column)
    {
        const std::string caption = ColumnCaption(column);
        if (caption.empty())
            continue;
        // The negative offset puts the caption above the faders, from 0.09 to 0.126 of the panel.
        InBands(bands, PanelBounds(column, Bounds { 0.0f, -0.1f, 1.0f, 0.09f }),
                [&](Texture& t, const Bounds& b) { t.DrawText(caption, b, labelGrey, 1, style.font); });
    }
    // Lands at 0.63 to 0.73 of the panel in the output column, which has no pan knob, beside the
    // chains' knobs.
    InBands(bands, PanelBounds(kOutput, Bounds { 0.0f, 1.25f, 1.0f, 0.25f }),
            [&](Texture& t, const Bounds& b) { t.DrawText("PAN", b, labelGrey, 1, style.font); });

    // The meter bars glow in their chain's colour: a lit face over the whole texture.
    if (meterTexture != nullptr)
    {
        meterTexture->Clear();
        meterTexture->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.3f);
        meterTexture->DrawLightRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 1.0f);
    }
    // DrawControls takes colours and pictures from this list alone, so a change in the rack's
    // chains shows after the next background paint.
    RebuildChainSlots();
}

void MixerModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Sprite area = MakeSprite(parent, faderArea);
    for (int i = 0; i < 4; ++i)
    {
        // There can be fewer chain slots than columns; a column without one is drawn grey.
        const bool hasSlot = size_t(i) < chainSlots.size();
        SetColor(hasSlot ? Color(chainSlots[size_t(i)]->GetColour()) : ColorGrey(0.7f));
        const Sprite column = area.Column(i, 4);
        // The level is turned into a fader value, so the bar's top can be read against the same
        // ticks as the cap.
        if (i < kChains)
            DrawSprite(MakeSprite(column, BarUpTo(ValueOfGain(scope.Level(i)))), meterTexture);
        if (modulations != nullptr)
        {
            const Sprite slide = column.SubSprite(kSlide);
            api.Slider(slide, slide, i, modulations[i], mouse);
        }
        // The slider edits the parameter itself, while the cap stands at the effective value; the
        // two differ when a cable from this mixer is complemented.
        DrawSprite(MakeSprite(column, CapAt(PanelGainValue(i))), parameterTextures[i]);
        api.RegisterWidget(0, i, column);
        // The knobs use the columns' own start and width, 0.1 + 0.2 i and 0.2, and so stand under
        // their faders.
        if (i < kChains)
            DrawKnob(parent, mouse, kFirstPan + i, Bounds { 0.1f + 0.2f * float(i), 0.6f, 0.2f, 0.2f }, 0.0f);
    }

    const Sprite picture = area.ScaledWidth(0.9f);
    // scopePoints has four rows, so further chain slots get no picture.
    const int pictures = std::min<int>(4, int(chainSlots.size()));
    for (int j = 0; j < pictures; ++j)
    {
        // The height counts downwards, so a point of +1 goes to 0, 0 to 0.5 and -1 to 1. A fourth
        // slot has no scope data and is a flat line in the middle.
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
    // With no face returned, DrawParameter leaves this texture untouched.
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
    // Parameters 0 to 3 get their meter face here; the pans and those above 7 have already
    // returned.
    const auto face = Describe(i, focused);
    if (face && tex != nullptr)
        tex->DrawMeterFace(face->value, 0.0f, face->highest, focused, Style());
}

PanelAppearance MixerModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 3.0f;
    return a;
}
}
