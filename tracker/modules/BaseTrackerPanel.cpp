// The bass and violin trackers' panel: credit line, the string-set selector of the cello
// edition, the gain, gate and noise-floor knobs, the beam display of the last hop's notes and a
// help texture with the logo or the text of the knob under the pointer. Render thread only; what
// the audio side shows here is read from atomics without waiting.
#include "tracker/modules/BaseTrackerModule.h"

#include "modules/framework/InstrumentType.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "render/Texture.h"
#include "tracker/modules/TrackerCreditLine.h"
#include "tracker/modules/TrackerParameterFaces.h"

#include <algorithm>

namespace
{

struct StringSet
{
    const char* name;
    int lowest, highest;
};
// The lowest notes here are also the keys SelectedIndex switches on, and the order is the item
// order of the selector; change the three together.
const StringSet kStringSets[] = {
    { "E1 BASS", 28, 83 }, { "C2 CELLO", 36, 91 }, { "C3 VIOLA", 48, 100 }, { "G3 VIOLIN", 55, 100 }
};

const char* const kGainHelp = "Leave this at 0 dB and use the gain on your interface instead! Make sure you can play "
                              "the full dynamic range, but without clipping.";
const char* const kGateHelp =
    "Notes will trigger when the indicator is above the gate. Set this low for low latency and high responsiveness.";
const char* const kNoiseFloorHelp =
    "Set input gain first. Experimental: Below this noise floor, notes will not be tracked.";

const Bounds kDisplayBounds { 0.0f, 0.1f, 1.0f, 0.44f };

bool ShowsStringSets(int code) { return code == 30 || code == 100; }
}

// An index outside 0..3 gives a dash, so the table is not read past its ends.
std::string BaseTrackerModule::LowestNoteSelector::GetItemName(int i)
{
    return i >= 0 && i < 4 ? kStringSets[i].name : "-";
}

// Index 0 and any index outside the table fall back to 28. The highest note follows from the
// lowest: 28 gives 83 and 36 gives 91, while 48 and 55 give 100.
void BaseTrackerModule::LowestNoteSelector::DoAction(int index)
{
    const int lowest = index >= 1 && index <= 3 ? kStringSets[index].lowest : 28;
    module->SetRange(lowest, lowest < 45 ? lowest + 55 : 100);
}

// The choice is not stored but read back from the lowest note, so a tracker built with lowest note
// 36 shows item 1 from the start, whatever its highest note. A lowest note that matches no case
// shows as item 0.
int BaseTrackerModule::LowestNoteSelector::SelectedIndex()
{
    switch (module->GetLowestNote())
    {
        case 36: return 1;
        case 48: return 2;
        case 55: return 3;
        default: return 0;
    }
}

void BaseTrackerModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    PaintCreditLine(headerTexture, Style());
    stage->PaintBackground(title);
}

// Knobs come before the display because the topic for the help texture depends on which of their
// sprites the pointer is over.
void BaseTrackerModule::DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords&, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Canvas2::Style& style = Style();

    if (ShowsStringSets(instrumentCode))
    {
        const Sprite selector = MakeSprite(parent, Bounds { 0.61f, 0.6f, 0.33f, 0.11f });
        lowestNoteSelector.DrawSelector(api, selector, parameterTextures[kLowestNoteSelector], mouse, style, -1);
    }

    const float level = GetInputLevel();
    const Sprite gain = MakeSprite(parent, Bounds { 0.0f, 0.55f, 0.5f, 0.22f }, 1.0f);
    DrawInputGainKnob(api, gain, kInputGain, modulations, parameterTextures[kInputGain], level, mouse);

    const Sprite gate = MakeSprite(parent, Bounds { 0.5f, 0.77f, 0.5f, 0.22f }, 1.0f);
    const float gateMeter = stage->GetGateMeter();
    // The gate is passed on to the stage only when the knob call returns true. The noise floor
    // below needs no such call, since TrackHop reads that parameter anew for each hop.
    if (modulations != nullptr && api.Knob(gate, kGate, modulations[kGate], mouse))
        stage->SetGate(float(modulations[kGate].Value()));
    DrawSprite(gate, parameterTextures[kGate], gateMeter);

    const Sprite noiseFloor = MakeSprite(parent, Bounds { 0.0f, 0.77f, 0.5f, 0.22f }, 1.0f);
    const float measured = dft->PeakLevelDB();
    if (modulations != nullptr)
        api.Knob(noiseFloor, kNoiseFloor, modulations[kNoiseFloor], mouse);
    // This undoes the mapping in TrackHop, so the meter shares the knob's scale: a peak of -90 dB
    // shows as 0, -80 as 0.5 and -70 as 1.
    DrawSprite(noiseFloor, parameterTextures[kNoiseFloor], (measured + 90.0f) / 20.0f);

    // The first match wins, and a pointer over none of the three knobs brings back the logo.
    const int topic = mouse.Over(noiseFloor) ? kNoiseFloorTopic
                      : mouse.Over(gate)     ? kGateTopic
                      : mouse.Over(gain)     ? kGainTopic
                                             : kLogoTopic;

    int ages[6] = {};
    float pitches[6] = {}, levels[6] = {};
    // The clamp keeps the index inside the six-entry local arrays, and the copies give the drawing
    // call one fixed set of values while the audio side may store new ones.
    const int count = std::clamp(GetShownVoiceCount(), 0, 6);
    for (int i = 0; i < count; ++i)
    {
        pitches[i] = shownPitches[i].load(std::memory_order_relaxed);
        levels[i] = shownLevels[i].load(std::memory_order_relaxed);
    }
    const Sprite display = MakeSprite(parent, kDisplayBounds);
    // The note passed is an octave below the range, 16 for a lowest note of 28. The two beam
    // arrays are members, so what they hold lasts from one frame to the next.
    DrawPrism(InstrumentType(instrumentCode), *this, display, GetLowestNote() - 12, level, ages, pitches, levels, count,
              nullptr, noteBeams, noteBeams2, false, mouse);

    // The texture is brought up to date before it is drawn, and it is drawn last so that it lies
    // over the beams, which share its sprite.
    ShowHelp(topic);
    DrawSprite(display, helpTexture, 0.0f);
}

// Repaints only on a change of topic; helpTopic starts at -1, which is no topic, so the first call
// does paint.
void BaseTrackerModule::ShowHelp(int topic)
{
    if (topic == helpTopic)
        return;
    // Noted ahead of the texture check, so GetHelpTopic follows the pointer even when there is no
    // texture.
    helpTopic = topic;
    if (helpTexture == nullptr)
        return;
    helpTexture->Clear();
    const Canvas2::Style& style = Style();
    DrawCommandList& list = helpTexture->GetList(0);
    const char* text = nullptr;
    switch (topic)
    {
        case kLogoTopic:
        {
            const int variant = instrumentCode == 10 || instrumentCode == 20 ? 1 : 2;
            helpTexture->DrawLogo(variant, 0.0f, 0.18f, 1.0f, -0.78f, 0.0f, 0.0f, style.backgroundColor - 0.1f);
            return;
        }
        case kGainTopic: text = kGainHelp; break;
        case kGateTopic: text = kGateHelp; break;
        case kNoiseFloorTopic: text = kNoiseFloorHelp; break;
        // The texture has been cleared by now, so an unknown topic leaves it blank.
        default: return;
    }
    list.ColouredRectangle(0.0f, 0.2f, 1.0f, 0.8f, 0.0f, ColorGrey(style.backgroundColor));
    list.SetColour(ColorGrey(style.labelColor));
    list.Text(text, 0.0f, 0.2f, 1.0f, 0.6f, 7, 1);
}

void BaseTrackerModule::DrawParameter(int i, Texture* tex, bool focused)
{
    DrawTrackerParameter(i, tex, focused, Style(), modulations);
}

PanelAppearance BaseTrackerModule::Apperance()
{
    return TrackerPanelAppearance();
}
