/*
 * Carries notes on after their release, frame by frame. ProcessFrame takes over the input's frame
 * data, lets FollowHeld update or fade the voices already held, then lets TakeNewNotes add those
 * that begin in this frame; the held frame is what it returns. The panel side draws the editor,
 * the release knob and the mode selector, and shares the mode and the meter with processing
 * through relaxed atomics. Save and Load carry the mode and two parameters as named tree entries.
 */
#include "modules/framework/CodeModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/EditorKeyCodes.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/ReleaseTime.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
using Voice = VoderirFrame::Voice;

// The most controller changes a frame carries (the audio system's limit): reserved once, so that
// copying them on the audio thread does not allocate.
constexpr size_t kControllerCapacity = 1024;
constexpr int kLowestNote = 11, kHighestNote = 127;

// max(level, 1); a level that is no number, or infinite, reads as 1.
float AtLeastOne(float level)
{
    return std::isfinite(level) && level > 1.0f ? level : 1.0f;
}

void Follow(Voice& v, const Voice& in, float ms)
{
    v.Update(in.Pitch(), AtLeastOne(in.Level()), in.Brightness(), ms);
    v.SetHarmonics(in.harmonics);
}
}

std::string CodeModule::Selector::GetItemName(int i)
{
    return i == pianoType ? "PIANO-TYPE" : (i == holdChord ? "HOLD CHORD" : "");
}

void CodeModule::Selector::DoAction(int index)
{
    module.SetMode(index);
}

CodeModule::CodeModule(ModuleAPI& moduleApi, const LoadData& data)
    : VoderirModule(moduleApi, 2), editor(moduleApi, ReadDocument(), EditorKeyCodes())
{
    held.controllers.reserve(kControllerCapacity);
    if (modulations != nullptr)
    {
        modulations[kRelease].SetValue(kDefaultRelease);
        modulations[kSwitch].SetValue(0.0);
    }
    api.SetParameterFlags(api.GetHost(), kSwitch, 4);
    selectorTexture = api.CreateTexture(1);
    // Restored last, so that saved values replace the defaults set above.
    RestoreState(data);
}

// Called from the constructor's initializer list, before the later members exist, so it must not
// use the object. A null result leaves the editor without a document.
std::unique_ptr<TreeTextNode> CodeModule::ReadDocument()
{
    const auto skins = OpenFileTree(kDocumentFolder, false, false);
    if (skins == nullptr)
        return nullptr;
    ByteBuffer text;
    if (!skins->ReadFile(kDocumentFile, text).empty())
        return nullptr;
    return CodeDocument::Parse(reinterpret_cast<const char*>(text.GetData()), size_t(text.GetLength()));
}

bool CodeModule::Save(ByteBuffer& writer, FileTree*)
{
    writer.AppendKeyInt("kind : ", GetMode(), true);
    WriteParameter(writer, "release", kRelease);
    WriteParameter(writer, "switch", kSwitch);
    return true;
}

bool CodeModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    // Entries may come in any order; an absent one leaves its setting as it is, and unknown names
    // are passed over. A "kind" without exactly one value reads as pianoType.
    for (const auto& child : data.tree->children)
    {
        if (child->name == "release")
            ReadParameter(*child, kRelease, plain);
        else if (child->name == "switch")
            ReadParameter(*child, kSwitch, plain);
        else if (child->name == "kind")
            SetMode(child->GetNumChildren() == 1 && child->GetChild(0)->AsFloat() >= 1.0f ? holdChord : pianoType);
    }
    return true;
}

void CodeModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
}

const VoderirFrame* CodeModule::ProcessFrame(const VoderirFrame* input)
{
    // Without input the held frame goes out again as it stands, with no fading.
    if (input == nullptr)
        return &held;
    const float s = processModulations != nullptr ? float(processModulations[kSwitch].Value()) : 0.0f;
    const float v = processModulations != nullptr ? float(processModulations[kRelease].Value()) : kDefaultRelease;
    const float ms = input->durationInMs;
    const bool on = s > 0.5f;
    // Read once, so that the decay and the gate for new notes agree even if the panel changes the
    // mode during the frame.
    const int m = GetMode();
    const float decay = m == holdChord ? 1.0f : ReleaseDecayFactor(ms, v);

    held.CopyInfo(*input);
    held.durationInMs = ms;
    // This goes before TakeNewNotes: a voice added earlier would be found in the input again and
    // updated twice in its first frame. A factor of 0 drops a released voice to level 1, which
    // ends it.
    FollowHeld(*input, on ? decay : 0.0f);
    if (!(on && m == holdChord))
        TakeNewNotes(*input);

    // The meter takes the last held voice on a scale of 127: level 63.5 gives 0.5, and a level
    // that is not finite or not above 1 gives 1/127.
    const int n = held.voices.LiveCount();
    const float last = n > 0 ? held.voices.voices[n - 1].Level() : 0.0f;
    meter.store(n == 0 ? 0.0f : (last > 1.0f && std::isfinite(last) ? last : 1.0f) / 127.0f,
                std::memory_order_relaxed);
    return &held;
}

void CodeModule::FollowHeld(const VoderirFrame& input, float hold)
{
    const float ms = input.durationInMs;
    held.voices.numVoices = held.voices.LiveCount();
    // Survivors are moved down in place; kept cannot exceed i, so no voice is overwritten before
    // it has been looked at.
    int kept = 0;
    for (int i = 0; i < held.voices.numVoices; ++i)
    {
        Voice& v = held.voices.voices[i];
        bool ended = false;
        if (const Voice* in = input.voices.FindVoice(v.id))
            Follow(v, *in, ms);
        else
        {
            // Released: it settles on the nearest semitone while it fades.
            const float level = AtLeastOne(AtLeastOne(v.Level()) * hold);
            // Pitch 60.4 becomes floor(60.9) = 60, and 60.6 becomes 61. A level of 100 with a
            // factor of 0.9 goes to 90, then 81; once the product falls to 1 or less the voice
            // ends.
            v.Update(std::floor(v.Pitch() + 0.5f), level, v.Brightness() * hold, ms);
            for (Harmonic& h : v.harmonics)
                h.smoothedAmplitude *= hold;
            ended = level <= 1.0f;
        }
        if (!ended)
            held.voices.voices[kept++] = v;
    }
    held.voices.numVoices = kept;
}

void CodeModule::TakeNewNotes(const VoderirFrame& input)
{
    for (int i = 0, n = input.voices.LiveCount(); i < n; ++i)
    {
        const Voice& in = input.voices.voices[i];
        // Age 1 marks a note's first frame, so a note that began while new notes were shut out
        // does not enter later.
        if (in.age != 1)
            continue;
        // Makes room for one more voice: the quietest goes, and of equals the first, since the
        // comparison is strict. Levels 80, 20, 20 lose index 1. The loop relies on RemoveVoiceAt
        // lowering LiveCount.
        while (held.voices.LiveCount() >= kMaxHeld)
        {
            int quietest = 0;
            for (int j = 1; j < held.voices.LiveCount(); ++j)
                if (AtLeastOne(held.voices.voices[j].Level()) < AtLeastOne(held.voices.voices[quietest].Level()))
                    quietest = j;
            held.voices.RemoveVoiceAt(quietest);
        }
        // Negated so that a strike that is no number is refused too.
        if (!(in.strike > 0.0f) || in.note < kLowestNote || in.note > kHighestNote)
            continue;
        Voice* v = held.voices.AddVoice(Voice(in.id, in.note, in.strike, float(in.note), in.staccato != 0, 0));
        if (v == nullptr)
            continue;
        --v->age; // the update below makes it 1
        Follow(*v, in, input.durationInMs);
    }
}

void CodeModule::DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys, RenderComponent& page)
{
    DrawControls(parent, mouse, page);
    editor.Frame(parent.SliceY(0.11f, 0.66f), mouse, keys);
    // The release time has no effect in holdChord, where the decay is 1.
    if (GetMode() == pianoType)
        DrawKnob(parent, mouse, kRelease, Bounds { 0.0f, 0.38f, 1.0f, 0.27f }, GetMeter());
    selector.DrawSelector(api, MakeSprite(parent, Bounds { 0.75f, 0.77f, 0.23f, 0.1f }), selectorTexture, mouse,
                          Style(), GetMode());
}

void CodeModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (tex == nullptr || modulations == nullptr)
        return;
    // The element is read before the switch, so i must be a valid index even for a parameter that
    // draws nothing.
    const ModulationDesc& d = modulations[i];
    const float value = float(d.Value());
    const Canvas2::Style& style = Style();
    switch (i)
    {
        case kRelease:
            tex->DrawValueLabel(value, 0.0f, 1.0f, focused, style, "RELEASE TIME", ReleaseTimeText(value).c_str(), 0);
            return;
        case kSwitch:
            if (d.IsCable())
                tex->DrawKnobLabel(0, false, style, nullptr);
            else
                tex->DrawSwitch(' ', false, false, style);
            return;
        case 1:
            tex->DrawValueLabel(value, 0.0f, std::max(0.5f, d.HighestValue()), focused, style, "...", nullptr, 0);
            return;
        case 0:
        case 2:
        case 4:
        case 5:
            tex->DrawValueLabel(value, 0.0f, value, focused, style, "...", nullptr, 0);
            return;
        default:
            return;
    }
}

PanelAppearance CodeModule::Apperance()
{
    PanelAppearance appearance;
    appearance.width = 5.0f;
    appearance.colour = Color(0xFF000000);
    appearance.switchStyle = 3;
    return appearance;
}
