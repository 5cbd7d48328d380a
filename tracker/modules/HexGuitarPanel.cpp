// The hexaphonic tracker's panel: credit line, the "No HEX input!" button while the input is not
// of the string-lane kind, the two knobs, the lowest-note selector and the beam display of the
// merged voices. Render thread only; the audio side's values are read from atomics.
#include "tracker/modules/HexGuitarModule.h"

#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"
#include "tracker/modules/TrackerCreditLine.h"
#include "tracker/modules/TrackerPanelText.h"

#include <algorithm>
#include <cmath>

int HexGuitarModule::LowestNoteSelector::GetNumItems()
{
    // Both ends count: notes 40 to 104 give 65 items.
    return module->highestNote - module->lowestNote + 1;
}

std::string HexGuitarModule::LowestNoteSelector::GetItemName(int i)
{
    return TrackerNoteName(kLowestNote + i);
}

void HexGuitarModule::LowestNoteSelector::DoAction(int index)
{
    // Item 0 is note 40, so index 24 stores note 64; SelectedIndex subtracts the same base to get
    // the index back.
    module->selectedLowestNote = kLowestNote + index;
}

int HexGuitarModule::LowestNoteSelector::SelectedIndex()
{
    return module->selectedLowestNote - kLowestNote;
}

void HexGuitarModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    // Painted after the base class, so that the base's own painting cannot cover the credit line.
    PaintCreditLine(headerTexture, Style());
}

void HexGuitarModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Canvas2::Style& style = api.GetStyle();
    const bool flat = style.flat;

    if (!HasHexInput())
    {
        const Sprite button = parent.SliceY(0.24f, 0.08f).ScaledWidth(0.8f);
        DrawSprite(button, noInputTexture, 0.0f);
        // OpenViewOfKind may return null; the click then opens nothing.
        if (mouse.Over(button) && mouse.Click())
            if (View* devices = page.OpenViewOfKind(kAudioDevicesPage, int(api.GetHost())))
                page.OpenView(devices);
    }

    const Sprite gate = parent.SubSprite(Bounds { 0.0f, 0.74f, 1.0f, 0.25f }).FitAspect(1.0f);
    // Without a modulation table the knob is left out, but its texture is still drawn.
    if (modulations != nullptr)
        api.Knob(gate, kNoiseGate, modulations[kNoiseGate], mouse);
    DrawSprite(gate, parameterTextures[kNoiseGate], 0.5f);

    const Sprite gain = parent.SubSprite(Bounds { 0.025f, 0.53f, 0.45f, 0.2f }).FitAspect(1.0f);
    if (modulations != nullptr)
        api.Knob(gain, kInputGain, modulations[kInputGain], mouse);
    // Maps -60 to 0 dB onto 0 to 1: -30 dB gives (-30 + 60) / 60 = 0.5.
    DrawSprite(gain, parameterTextures[kInputGain], (GainToDB(inputLevel, -60.0f) + 60.0f) / 60.0f);

    const Sprite selector = api.MakeSprite(parent, Bounds { 0.76f, 0.55f, 0.2f, 0.08f }, 0.0f);
    lowestNoteSelector.DrawSelector(api, selector, parameterTextures[kLowestNoteSelector], mouse, style, -1);

    int ages[6] = {};
    float pitches[6] = {}, levels[6] = {};
    // Show stores the count unclamped and fills up to eight slots, while these arrays hold six;
    // the clamp keeps the loop inside them.
    const int count = std::clamp(GetShownVoiceCount(), 0, 6);
    for (int i = 0; i < count; ++i)
    {
        // The loads are separate and relaxed, so one picture can mix values of two hops.
        ages[i] = shownAges[i].load(std::memory_order_relaxed);
        pitches[i] = shownPitches[i].load(std::memory_order_relaxed);
        levels[i] = shownLevels[i].load(std::memory_order_relaxed);
    }
    const Sprite display = parent.SubSprite(Bounds { 0.1f, 0.14f, 0.8f, 0.36f });
    DrawPrism(GUITAR, *this, display, kLowestNote, inputLevel, ages, pitches, levels, count, inBeam, noteBeams,
              nullptr, flat, mouse);
}

void HexGuitarModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (tex == nullptr)
        return;
    const Canvas2::Style& style = Style();
    // Read before the switch, so i must be a valid index of the table even for a parameter that no
    // case draws.
    const float v = modulations != nullptr ? float(modulations[i].Value()) : 0.0f;
    switch (i)
    {
        case kNoiseGate: tex->DrawValueLabel(v, 0.0f, 1.0f, focused, style, "NOISE GATE", nullptr, 0); break;
        case kSwitch: tex->DrawSwitch('P', false, focused, style); break;
        case kInputGain:
            // The temporary string lives only until this statement ends, so its pointer must not
            // be kept after the call.
            tex->DrawValueLabel(v, 0.0f, 1.0f, focused, style, "INPUT GAIN", CentredGainText(v).c_str(), 0);
            break;
        // The lowest-note selector lands here; DrawControls hands its texture to DrawSelector
        // instead.
        default: break;
    }
}
