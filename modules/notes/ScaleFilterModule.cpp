/*
 * Filters notes by key in two stages. The input is first rewritten into a frame of whole-semitone
 * voices, and those voices are then routed by a twelve-bit mask of the scale's degrees. Root and
 * mode are relaxed atomics that the selectors and Load write and ProcessFrame reads once per call,
 * so one frame is judged by one pair of values.
 */
#include "modules/notes/ScaleFilterModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/NoteAdmission.h"
#include "modules/notes/StateInt.h"
#include "modules/notes/TriggerInsteadOfBending.h"

namespace
{
// Bit d stands for d semitones above the root: 0xAB5 has bits 0, 2, 4, 5, 7, 9 and 11 set, and
// 0x5AD has 0, 2, 3, 5, 7, 8 and 10.
constexpr int majorMask = 0xAB5;
constexpr int minorMask = 0x5AD;
const char* const modeNames[] = { "CHROMATIC", "MAJOR", "MINOR" };

std::string RootItem(int i)
{
    return PitchName(i, false);
}

std::string ModeItem(int i)
{
    return modeNames[i];
}

int Mod12(int v)
{
    // The remainder of a negative int is negative or zero in C++, hence the second step: -1 gives
    // -1, then 11.
    return (v % 12 + 12) % 12;
}
}

ScaleFilterModule::RootSelector::RootSelector(ScaleFilterModule& m) : SettingSelector(m.root, 12, RootItem) {}

ScaleFilterModule::KeySelector::KeySelector(ScaleFilterModule& m) : SettingSelector(m.mode, kModes, ModeItem) {}

std::string ScaleFilterModule::KeySelector::GetItemName(int i)
{
    return i >= 0 && i < kModes ? ModeItem(i) : std::string();
}

ScaleFilterModule::ScaleFilterModule(ModuleAPI& moduleApi, const LoadData& data) : RoutingFilterModule(moduleApi)
{
    semitones.controllers.reserve(notes::controllerCapacity);
    rootTexture = api.CreateTexture(1);
    keyTexture = api.CreateTexture(1);
    RestoreState(data);
}

bool ScaleFilterModule::InScale(int note, int rootClass, int m)
{
    if (m == chromatic)
        return true;
    // A loaded mode can be any int; one outside the three matches no note.
    if (m != major && m != minor)
        return false;
    // Both sides are reduced first, so the difference stays within -11 to 11 and cannot overflow.
    // Note 61 on root 2 gives 1 - 2 = -1, degree 11, which is in the major mask but not in the
    // minor one.
    const int degree = Mod12(Mod12(note) - Mod12(rootClass));
    return (((m == major ? majorMask : minorMask) >> degree) & 1) != 0;
}

void ScaleFilterModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    rootSelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.05f, 0.22f, 0.9f, 0.1f }), rootTexture, mouse,
                              Style(), -1);
    keySelector.DrawSelector(api, MakeSprite(parent, Bounds { 0.05f, 0.33f, 0.9f, 0.1f }), keyTexture, mouse,
                             Style(), -1);
    DrawSwitchRow(parent, mouse);
}

bool ScaleFilterModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameter(writer, "enabled", kSwitch);
    writer.AppendKeyInt("root : ", GetRoot(), true);
    writer.AppendKeyInt("mode : ", GetMode(), true);
    return true;
}

bool ScaleFilterModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    // A setting whose key is absent from the tree keeps its present value.
    for (const auto& child : data.tree->children)
    {
        if (child->name == "root")
            root.store(notes::StateInt(*child), std::memory_order_relaxed);
        else if (child->name == "mode")
            mode.store(notes::StateInt(*child), std::memory_order_relaxed);
        else if (child->name == "enabled")
            ReadParameter(*child, kSwitch, plain);
    }
    return true;
}

const VoderirFrame* ScaleFilterModule::ProcessFrame(const VoderirFrame* input)
{
    if (input == nullptr)
        return &Passed();
    const bool on = SwitchOn();
    const int rootClass = GetRoot(), m = GetMode();
    TriggerInsteadOfBending(*input, semitones, 0, semitoneIds, false);
    // The kept frames follow the semitone voices, not the input, because Route copies its ids from
    // there.
    FollowSource(semitones);
    for (int i = 0, n = semitones.voices.LiveCount(); i < n; ++i)
    {
        const VoderirFrame::Voice& v = semitones.voices.voices[i];
        // With the switch off every new note passes, but notes already rejected stay rejected
        // until they end.
        Route(v, !on || InScale(v.note, rootClass, m), semitones.durationInMs);
    }
    CountVoices();
    return &Passed();
}
