/*
 * Sorts incoming voices by their whole note into a passed and a rejected frame. Two atomic bounds
 * hold the range: the selectors are bound to them, Load fills them and ProcessFrame reads them
 * once per frame, so a new bound takes effect at the next frame without a lock. ProcessFrame first
 * follows the source frame, then routes each voice and finally counts them; the routing itself
 * lies in RoutingFilterModule.
 */
#include "modules/notes/PitchFilterModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/StateInt.h"
#include "render/Texture.h"

namespace
{
std::string PitchItem(int i)
{
    return PitchName(i, true);
}
}

PitchFilterModule::PitchSelector::PitchSelector(std::atomic<int>& bound) : SettingSelector(bound, kPitchItems, PitchItem)
{
}

PitchFilterModule::PitchFilterModule(ModuleAPI& moduleApi, const LoadData& data) : RoutingFilterModule(moduleApi)
{
    lowTexture = api.CreateTexture(1);
    highTexture = api.CreateTexture(1);
    RestoreState(data);
}

void PitchFilterModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (headerTexture != nullptr)
        headerTexture->DrawText("FROM", Bounds { 0.0f, 0.67f, 1.0f, 0.25f }, Style().labelColor, 1, 1);
    if (bodyTexture != nullptr)
        bodyTexture->DrawText("TO", Bounds { 0.0f, 0.2f, 1.0f, 0.08f }, Style().labelColor, 1, 1);
}

void PitchFilterModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    lowSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.05f, 0.22f, 0.9f, 0.11f }), lowTexture, mouse,
                             Style(), -1);
    highSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.05f, 0.44f, 0.9f, 0.11f }), highTexture, mouse,
                              Style(), -1);
    DrawSwitchRow(parent, mouse);
}

bool PitchFilterModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameter(writer, "enabled", kSwitch);
    writer.AppendKeyInt("from : ", GetFrom(), true);
    writer.AppendKeyInt("to : ", GetTo(), true);
    return true;
}

// Children may come in any order; a missing one leaves its setting as it was, and an unknown name
// is skipped. Without a tree nothing is touched and the result is false.
bool PitchFilterModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    for (const auto& child : data.tree->children)
    {
        if (child->name == "from")
            from.store(notes::StateInt(*child), std::memory_order_relaxed);
        else if (child->name == "to")
            to.store(notes::StateInt(*child), std::memory_order_relaxed);
        else if (child->name == "enabled")
            ReadParameter(*child, kSwitch, plain);
    }
    return true;
}

const VoderirFrame* PitchFilterModule::ProcessFrame(const VoderirFrame* input)
{
    // Without input the passed frame is returned as the last call left it.
    if (input == nullptr)
        return &Passed();
    const bool on = SwitchOn();
    const int low = GetFrom(), high = GetTo();
    FollowSource(*input);
    for (int i = 0, n = input->voices.LiveCount(); i < n; ++i)
    {
        const VoderirFrame::Voice& v = input->voices.voices[i];
        // Switched off, the test holds for every voice. With low 40 and high 64 it holds for both
        // ends but not for 65; if low is above high it holds for no note.
        Route(v, !on || (v.note >= low && v.note <= high), input->durationInMs);
    }
    CountVoices();
    return &Passed();
}
