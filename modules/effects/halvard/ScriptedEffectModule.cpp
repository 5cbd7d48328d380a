/*
 * Joins the rack module interface to the scripted harmonic-split effect, both of which are base
 * classes of the module. The rate, audio and state calls are forwarded to the effect, with two
 * hooks around each audio step. For the display, Describe first decides what a parameter's face
 * shows and DrawParameter then turns that into drawing calls.
 */
#include "modules/effects/halvard/ScriptedEffectModule.h"

#include "render/Texture.h"

#include <cctype>

namespace
{
std::string Capitals(std::string text)
{
    // toupper is undefined for negative values, hence the cast to unsigned char.
    for (char& c : text)
        c = char(std::toupper((unsigned char) c));
    return text;
}
}

ScriptedEffectModule::ScriptedEffectModule(ModuleAPI& moduleApi, int moduleCategory, int effectId,
                                           const ScriptedModuleTable& plainEntries, const ScriptedContextTable* bound,
                                           void* scriptContext)
    : VoderirModule(moduleApi, moduleCategory), ScriptedNHXEffect(effectId, plainEntries, bound, scriptContext)
{
}

void ScriptedEffectModule::SetSampleRate(bool, int rate, int)
{
    ScriptedNHXEffect::SetSampleRate(rate);
}

const VoderirFrame* ScriptedEffectModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    // Without a frame the audio stays untouched and neither hook runs. Otherwise the hooks run as
    // a pair, even when Process returns early because the buffer has no stereo block.
    if (frame == nullptr)
        return nullptr;
    BeginBlock();
    Process(audio, *frame);
    EndBlock();
    return frame;
}

bool ScriptedEffectModule::LoadBinary(const uint8_t* bytes, int size)
{
    // The qualified name is needed: a plain LoadBinary call would enter this override again.
    return ScriptedNHXEffect::LoadBinary(bytes, size);
}

ScriptedEffectModule::Face ScriptedEffectModule::Describe(int i) const
{
    Face face;
    // With no modulations or an index out of range d stays null, and the face then shows the value
    // 0.
    const ModulationDesc* d = modulations != nullptr && i >= 0 && i < kNumParameters ? &modulations[i] : nullptr;
    // Faders are settled before the cable test, so a fader with a cable still shows its value.
    if (i >= kFirstFader && i <= kLastFader)
    {
        face.fader = true;
        face.value = d != nullptr ? float(d->Value()) : 0.0f;
        return face;
    }
    if (d != nullptr && d->IsCable())
    {
        face.bare = true;
        return face;
    }
    face.value = d != nullptr ? d->HighestValue() : 0.0f;
    face.caption = Capitals(GetParameterName(i));
    face.text = Capitals(GetParameterText(i));
    return face;
}

void ScriptedEffectModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (tex == nullptr)
        return;
    const Face face = Describe(i);
    if (face.fader)
    {
        tex->DrawMeterFace(face.value, 0.0f, 1.0f, focused, Style());
        return;
    }
    ParameterFace knob;
    knob.focused = focused;
    if (face.bare)
        knob.kind = ParameterFace::knobLabel;
    else
    {
        knob.kind = ParameterFace::valueLabel;
        knob.value = face.value;
        knob.highest = 1.0f;
        knob.caption = face.caption;
        knob.text = face.text;
    }
    DrawFace(tex, knob);
}
