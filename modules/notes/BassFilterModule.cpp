/*
 * Passes on at most one input note, the bass, as a voice with its own id. ProcessFrame has
 * FollowVoices carry on or end the sounding bass before Admit looks for a new one, so a bass that
 * ends can be replaced within the same frame. The voice count stored afterwards tells the panel
 * whether a bass sounds. The state frame is returned even while the switch is off, so the input
 * never bypasses the filter.
 */
#include "modules/notes/BassFilterModule.h"

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/FiniteInput.h"
#include "modules/notes/NoteAdmission.h"
#include "modules/notes/StateInt.h"
#include "render/Texture.h"

#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;

std::string PitchItem(int i)
{
    return PitchName(i, true);
}

void Follow(Voice& v, const Voice& in, int note, float ms)
{
    v.Update(float(note), notes::LevelAtLeastOne(in.Level()), notes::FiniteOr(in.Brightness(), 0.0f), ms);
    v.SetHarmonics(in.harmonics);
}
}

// The selector is bound to the atomic itself, which is declared before it in the module and so
// already exists here.
BassFilterModule::HighestBassPitchSelector::HighestBassPitchSelector(BassFilterModule& m)
    : SettingSelector(m.to, kPitchItems, PitchItem)
{
}

BassFilterModule::BassFilterModule(ModuleAPI& moduleApi, const LoadData& data) : SwitchedFilterModule(moduleApi, 2)
{
    state.controllers.reserve(notes::controllerCapacity);
    selectorTexture = api.CreateTexture(1);
    // A new module starts switched on; this has to precede RestoreState, or it would overwrite a
    // stored switch value.
    if (modulations != nullptr)
        modulations[kSwitch].SetValue(1.0);
    api.SetParameterFlags(0, kSwitch, 3);
    RestoreState(data);
}

void BassFilterModule::PaintBackground(const std::string& title)
{
    VoderirModule::PaintBackground(title);
    if (headerTexture != nullptr)
        headerTexture->DrawText("HIGHEST BASS PITCH", Bounds { 0.0f, 0.67f, 1.0f, 0.25f }, Style().labelColor, 1, 1);
}

void BassFilterModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    selector.DrawSelector(api, MakeSprite(parent, Bounds { 0.05f, 0.22f, 0.9f, 0.11f }), selectorTexture, mouse,
                          Style(), -1);
    const Sprite switchSprite = MakeSprite(parent, Bounds { 0.0f, 0.705f, 1.0f, 0.29f });
    DrawSwitch(switchSprite, parameterTextures[kSwitch], kSwitch, GetOutputCount() > 0 ? 1.0f : 0.0f, ' ', mouse);
    api.RegisterWidget(api.GetHost(), kSwitch, switchSprite);
}

bool BassFilterModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameter(writer, "enabled", kSwitch);
    writer.AppendKeyInt("to : ", GetTo(), true);
    return true;
}

bool BassFilterModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    // Children may come in either order, and a missing one leaves its setting as it was.
    for (const auto& child : data.tree->children)
    {
        if (child->name == "to")
            to.store(notes::StateInt(*child), std::memory_order_relaxed);
        else if (child->name == "enabled")
            ReadParameter(*child, kSwitch, plain);
    }
    return true;
}

void BassFilterModule::FollowVoices(const VoderirFrame& input)
{
    const float ms = input.durationInMs;
    auto& inputVoices = const_cast<VoderirFrame::VoiceVector&>(input.voices); // the search only reads
    int ended[VoderirFrame::maxVoices];
    int numEnded = 0;
    state.voices.numVoices = state.voices.LiveCount();
    for (int i = 0; i < state.voices.numVoices; ++i)
    {
        Voice& v = state.voices.voices[i];
        const Voice* in = inputVoices.FindNearestVoice(v.Pitch());
        // An input note of age 1 has just started and is left for Admit to judge. The limit is
        // exclusive: from a bass at 40, a glide to 43.4 is followed and rounded to 43, while 43.5
        // ends the bass. A NaN pitch fails the comparison and ends it too.
        if (in != nullptr && in->age >= 2 && std::fabs(in->Pitch() - v.Pitch()) < kFollowLimit)
            Follow(v, *in, notes::RoundedNote(in->Pitch()), ms);
        else
            ended[numEnded++] = v.id;
    }
    // Removal waits until the loop above is done, so it cannot disturb the indices in use there.
    for (int i = 0; i < numEnded; ++i)
        state.voices.RemoveVoice(ended[i]);
}

void BassFilterModule::Admit(const VoderirFrame& input, bool on)
{
    const float ms = input.durationInMs;
    const int highest = GetTo();
    for (int i = 0, n = input.voices.LiveCount(); i < n; ++i)
    {
        const Voice& in = input.voices.voices[i];
        if (!on || in.note > highest)
            continue;
        // With no bass sounding, a note of any age may enter, so a key still held can take over.
        // Once one sounds, only a note in its first frame and strictly lower replaces it: 40 and
        // 36 starting together in that order admit 40, then 36.
        if (state.voices.LiveCount() > 0)
        {
            float lowest = 127.0f;
            for (int j = 0; j < state.voices.LiveCount(); ++j)
                lowest = std::fmin(lowest, state.voices.voices[j].Pitch());
            // The negated comparison also turns away a NaN pitch, which is not below anything.
            if (in.age != 1 || !(in.Pitch() < lowest))
                continue;
        }
        // Emptying the state before adding keeps the line to one voice.
        state.voices.numVoices = 0;
        const int note = notes::RoundedNote(in.Pitch());
        const float strike = notes::LevelAtLeastOne(in.Level());
        const int id = NextVoiceId++;
        if (!notes::IsPlayable(double(note)))
            continue;
        Voice* v = state.voices.AddVoice(Voice(id, note, strike, float(note), in.staccato != 0, 0));
        if (v == nullptr)
            continue;
        v->age = 0;
        Follow(*v, in, note, ms);
    }
}

const VoderirFrame* BassFilterModule::ProcessFrame(const VoderirFrame* input)
{
    if (input == nullptr)
        return &state;
    const bool on = processModulations != nullptr && processModulations[kSwitch].Value() > 0.0;
    state.CopyInfo(*input);
    state.durationInMs = input->durationInMs;
    FollowVoices(*input);
    Admit(*input, on);
    outputCount.store(state.voices.LiveCount(), std::memory_order_relaxed);
    return &state;
}
