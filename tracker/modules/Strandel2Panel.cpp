// The guitar tracker's panel: credit line, the two selectors, the gain and gate knobs, the beam
// display of the last hop's notes, the help texture and the parameter faces. Render thread only;
// what the audio or tracking side shows here is read from atomics without waiting.
#include "tracker/modules/Strandel2Module.h"

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/PanelAppearance.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"
#include "render/WarningView.h"
#include "tracker/modules/TrackerCreditLine.h"
#include "tracker/modules/TrackerPanelText.h"
#include "tracker/modules/TrackerParameterFaces.h"

#include <algorithm>
#include <cmath>

namespace
{

// In value order: item i stands for parameter value i / 2 and for configuration i + 1, so
// reordering the names would mislabel the modes.
const char* const kPolyphonyItems[] = { "MONOPHONIC", "POLYPHONIC NO BENDS", "POLYPHONIC EXPRESSIVE" };
const char* const kExcessWarning = "Warning: excess samples - causing tracking latency.";
const char* const kGainHelp =
    "Before boosting the input gain, make sure your audio interface gain is set for a clean and dynamic input!";
const char* const kGateHelp =
    "Notes will trigger when the indicator is above the gate. Set this low for low latency and high responsiveness.";

// Shared by the note beams and the help texture, which is laid over them.
const Bounds kDisplayBounds { 0.0f, 0.1f, 1.0f, 0.44f };
}

std::string Strandel2Module::PolyphonySelector::GetItemName(int i)
{
    return i >= 0 && i < 3 ? kPolyphonyItems[i] : "-";
}

// Spreads the items evenly over 0..1, the inverse of SelectedIndex: item 1 of 3 gives 1 / 2 = 0.5.
// Without a modulation table the choice is dropped.
void Strandel2Module::PolyphonySelector::DoAction(int index)
{
    module->api.Disconnect(0, kPolyphony, 0);
    if (module->modulations != nullptr)
        module->modulations[kPolyphony].SetValue(std::clamp(float(index) / float(GetNumItems() - 1), 0.0f, 1.0f));
}

int Strandel2Module::PolyphonySelector::SelectedIndex()
{
    // A missing table reads as 1.0, which selects the expressive item, as does the initial
    // polyphonyValue.
    const double v = module->modulations != nullptr ? module->modulations[kPolyphony].Value() : 1.0;
    // Rounds to the nearest item: 0.5 gives floor(1.5) = 1, and 0.2 gives floor(0.9) = 0. The
    // finite test comes first because converting a NaN to int is undefined.
    return std::isfinite(v) ? std::clamp(int(std::floor(v * 2.0 + 0.5)), 0, 2) : 2;
}

void Strandel2Module::LowestNoteSelector::DrawBackground(Texture* tex, const Canvas2::Style& style)
{
    tex->Clear();
    tex->DrawRectangle(Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.05f, 0.0f, style.backgroundColor + 0.05f);
}

int Strandel2Module::LowestNoteSelector::GetNumItems()
{
    // Both ends count, so the present range of 40 to 40 gives one item.
    return module->highestSelectableNote - module->lowestSelectableNote + 1;
}

std::string Strandel2Module::LowestNoteSelector::GetItemName(int i)
{
    return TrackerNoteName(module->lowestSelectableNote + i);
}

void Strandel2Module::LowestNoteSelector::DoAction(int index)
{
    // Stored as a note number, not an index; SelectedIndex subtracts the same base again.
    module->selectedLowestNote = module->lowestSelectableNote + index;
}

int Strandel2Module::LowestNoteSelector::SelectedIndex()
{
    return module->selectedLowestNote - module->lowestSelectableNote;
}

void Strandel2Module::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    PaintCreditLine(headerTexture, Style());
    // The expressive stage is used unchecked here, so it must exist before the first paint.
    expressive->PaintBackground(title);
}

void Strandel2Module::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Canvas2::Style& style = Style();

    // Compares with the set actually built, not the one asked for, so the selector is refreshed
    // once the builder has finished a mode change.
    if (const int built = GetConfiguration(); built != drawnConfiguration)
    {
        drawnConfiguration = built;
        polyphonySelector.initialised = false;
    }
    const Sprite polyphony = MakeSprite(parent, Bounds { 0.06f, 0.6f, 0.5f, 0.08f });
    polyphonySelector.DrawSelector(api, polyphony, parameterTextures[kPolyphony], mouse, style, -1);
    api.RegisterWidget(0, kPolyphony, polyphony);

    const Sprite lowest = MakeSprite(parent, Bounds { 0.61f, 0.6f, 0.33f, 0.08f });
    // Taken before the selector handles the mouse, so the notice does not depend on what the
    // selector does with the click.
    const bool lowestClicked = mouse.Over(lowest) && mouse.Click();
    lowestNoteSelector.DrawSelector(api, lowest, parameterTextures[kLowestNote], mouse, style, -1);
    if (lowestClicked)
        page.OpenView(new WarningView(api, &page, kLowestNoteNotice));

    // Read once, so the gain knob and the beam display show the same level within a frame.
    const float level = GetInputLevel();
    const Sprite gain = MakeSprite(parent, Bounds { 0.0f, 0.77f, 0.5f, 0.22f }, 1.0f);
    DrawInputGainKnob(api, gain, kInputGain, modulations, parameterTextures[kInputGain], level, mouse);

    const Sprite gate = MakeSprite(parent, Bounds { 0.5f, 0.77f, 0.5f, 0.22f }, 1.0f);
    // Holding the shared pointer keeps this recognizer alive to the end of the drawing, even if a
    // rebuild replaces it meanwhile.
    const auto primaryNow = GetPrimary();
    if (modulations != nullptr && api.Knob(gate, kGate, modulations[kGate], mouse))
    {
        const float g = float(modulations[kGate].Value());
        api.SetGate(g);
        for (const auto& recognizer : { primaryNow, GetSecondary() })
            if (recognizer != nullptr)
                recognizer->SetSensitivity(g * 0.5f);
    }
    // Doubling the level mirrors the halving of the gate above: a gate of 0.4 sets a sensitivity
    // of 0.2, and a level of 0.2 is drawn at 0.4, on the knob's scale.
    DrawSprite(gate, parameterTextures[kGate], primaryNow != nullptr ? 2.0f * primaryNow->GetLevel() : 0.0f);

    const int topic = mouse.Over(gate) ? kGateTopic : mouse.Over(gain) ? kGainTopic : kLogoTopic;

    int ages[6] = {};
    float pitches[6] = {}, levels[6] = {};
    // The local arrays and the beam tables hold six voices while the shared ones hold eight, so
    // the clamp keeps the loop in bounds.
    const int count = std::clamp(GetShownVoiceCount(), 0, 6);
    for (int i = 0; i < count; ++i)
    {
        ages[i] = shownAges[i].load(std::memory_order_relaxed);
        pitches[i] = shownPitches[i].load(std::memory_order_relaxed);
        levels[i] = shownLevels[i].load(std::memory_order_relaxed);
    }
    const Sprite display = MakeSprite(parent, kDisplayBounds);
    DrawPrism(GUITAR, *this, display, lowestSelectableNote, level, ages, pitches, levels, count, nullptr, noteBeams,
              noteBeams2, false, mouse);

    // Must precede the sprite below, so that the texture already carries this frame's topic.
    ShowHelp(topic);
    DrawSprite(display, helpTexture, 0.0f);
}

void Strandel2Module::ShowHelp(int topic)
{
    // The warning replaces the topic before the comparison, so both its appearance and its end
    // count as a change and repaint the texture.
    const int shown = HasExcessSamples() ? int(kExcessTopic) : topic;
    // Spares a repaint on each frame; helpTopic starts at -1, which matches no topic, so the first
    // call gets past this.
    if (shown == helpTopic)
        return;
    helpTopic = shown;
    if (helpTexture == nullptr)
        return;
    helpTexture->Clear();
    const Canvas2::Style& style = Style();
    DrawCommandList& list = helpTexture->GetList(0);
    auto text = [&](const char* line) {
        list.SetColour(ColorGrey(style.labelColor));
        list.Text(line, 0.0f, 0.2f, 1.0f, 0.6f, 7, 1);
    };
    switch (shown)
    {
        case kLogoTopic:
            // The logo is a little darker than the panel: a background of 0.5 gives 0.45 in a flat
            // style and 0.4 otherwise.
            helpTexture->DrawLogo(1, 0.1f, 0.18f, 1.0f, -0.78f, 0.0f, 0.0f,
                                  style.backgroundColor - (style.flat ? 0.05f : 0.1f));
            break;
        case kExcessTopic: text(kExcessWarning); break;
        case kGainTopic:
        case kGateTopic:
            // The backing goes into the list before the text, which would otherwise be covered by
            // it.
            list.ColouredRectangle(0.0f, 0.2f, 1.0f, 0.8f, 0.0f, ColorGrey(style.backgroundColor));
            text(shown == kGainTopic ? kGainHelp : kGateHelp);
            break;
        // An unknown topic leaves the texture cleared.
        default: break;
    }
}

void Strandel2Module::DrawParameter(int i, Texture* tex, bool focused)
{
    DrawTrackerParameter(i, tex, focused, Style(), modulations);
}

PanelAppearance Strandel2Module::Apperance()
{
    return TrackerPanelAppearance();
}
