/*
 * Keeps two settings, the allowed bend and the strike mode, as atomics shared by the selectors,
 * the saved state and the frame processing. ProcessFrame reads both once per frame and lets
 * TriggerInsteadOfBending work on the state frame, with voiceMap carrying the link between input
 * and state ids from frame to frame. Save writes both settings and Load reads them back.
 */
#include "modules/notes/ChromaticModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/notes/NoteAdmission.h"
#include "modules/notes/TriggerInsteadOfBending.h"
#include "render/Texture.h"

#include <algorithm>

namespace
{
std::string BendItem(int i)
{
    static const char* const items[ChromaticModule::kBendItems] = {
        "NO BENDS ALLOWED", "ALLOW BENDS OF 1 SEMITONE", "ALLOW BENDS OF 2 SEMITONES", "ALLOW BENDS OF 3 SEMITONES",
        "ALLOW BENDS OF 4 SEMITONES",
    };
    // The index is used unchecked and must lie in 0..4.
    return items[i];
}

std::string StrikeItem(int i)
{
    return i == ChromaticModule::preserveStrike ? "PRESERVE STRIKE" : "REEVALUATE STRIKE";
}
}

// Built from the module's atomic, which the class declares before the selectors and so initialises
// first.
ChromaticModule::MaxBendRangeSelector::MaxBendRangeSelector(ChromaticModule& m)
    : SettingSelector(m.maxBend, kBendItems, BendItem)
{
}

ChromaticModule::StrikeSelector::StrikeSelector(ChromaticModule& m)
    : SettingSelector(m.strikeMode, kStrikeItems, StrikeItem)
{
}

ChromaticModule::ChromaticModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 2)
{
    state.controllers.reserve(notes::controllerCapacity);
    bendTexture = api.CreateTexture(1);
    strikeTexture = api.CreateTexture(1);
    // Comes last, so that restored settings replace the initial ones.
    RestoreState(data);
}

bool ChromaticModule::Save(ByteBuffer& writer, FileTree*)
{
    writer.AppendKeyInt("bends : ", GetMaxBend(), true);
    writer.AppendKeyInt("strike : ", GetStrikeMode(), true);
    return true;
}

bool ChromaticModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const auto read = [&](const char* key, std::atomic<int>& setting, int items) {
        // The current value serves as the fallback, and the clamp keeps the index inside the item
        // list: a bends value of 9 becomes 4.
        setting.store(std::clamp(data.tree->GetInt(key, setting.load()), 0, items - 1), std::memory_order_relaxed);
    };
    read("bends", maxBend, kBendItems);
    read("strike", strikeMode, kStrikeItems);
    return true;
}

void ChromaticModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (bodyTexture != nullptr)
        bodyTexture->DrawText("TRIGGER INSTEAD OF BENDING", Bounds { 0.0f, 0.5f, 1.0f, 0.45f }, Style().labelColor, 2,
                              1);
}

void ChromaticModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    if (bendTexture != nullptr)
        bendSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.0f, 0.22f, 1.0f, 0.1f }), bendTexture, mouse,
                                  Style(), -1);
    if (strikeTexture != nullptr)
        strikeSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.0f, 0.33f, 1.0f, 0.1f }), strikeTexture,
                                    mouse, Style(), -1);
}

void ChromaticModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
}

const VoderirFrame* ChromaticModule::ProcessFrame(const VoderirFrame* input)
{
    // Without input the state frame goes out as the last call left it.
    if (input == nullptr)
        return &state;
    // The item index is itself the bend in semitones, so item 2 allows 2.
    const int bend = std::clamp(GetMaxBend(), 0, kBendItems - 1);
    TriggerInsteadOfBending(*input, state, bend, voiceMap, GetStrikeMode() == preserveStrike);
    return &state;
}

PanelAppearance ChromaticModule::Apperance()
{
    PanelAppearance a;
    a.width = 1.5f;
    a.colour = PanelAppearance::OpaqueBlack();
    a.switchStyle = 0;
    return a;
}
