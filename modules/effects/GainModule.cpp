/*
 * Applies one smoothed gain to both the note frame and the audio. ProcessFrame moves smoothedGain
 * one step towards the knob's target and scales its own copy of the incoming frame; ProcessAudio
 * then multiplies the samples by the same value without moving it, so it relies on ProcessFrame
 * being called for the gain to change. It also publishes the output level through an atomic, which
 * the panel reads to light the knob. Processing takes its settings from processModulations, while
 * the panel uses modulations.
 */
#include "modules/effects/GainModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The most controller changes a frame carries (the audio system's own limit); reserved so that
// copying a frame on the audio thread does not allocate.
constexpr size_t kControllerCapacity = 1024;

float ClampedKnob(double v)
{
    const float x = float(v);
    return x >= 0.0f ? std::min(x, 1.0f) : 0.0f; // NaN reads as 0
}

int RoundedDB(float knob)
{
    // Adding 0.5 before the floor rounds to nearest, also below zero: knob 0.5 gives -15 + 0.5,
    // floored to -15.
    return int(std::floor(50.0f * ClampedKnob(knob) - 40.0f + 0.5f));
}
}

GainModule::GainModule(ModuleAPI& moduleApi, const LoadData& data) : VoderirModule(moduleApi, 2)
{
    frame.controllers.reserve(kControllerCapacity);
    if (modulations != nullptr)
    {
        // The defaults go in before RestoreState, so that saved values can replace them.
        modulations[kEnable].SetValue(1.0);
        modulations[kGain].SetValue(kDefaultGain);
    }
    api.SetParameterFlags(0, kEnable, 3);
    RestoreState(data);
}

double GainModule::TargetGain(float knob)
{
    const float dB = 50.0f * ClampedKnob(knob) - 40.0f;
    // Matches the label's rounding, so the knob reads MUTE where the gain is zero: 0.005 is -39.75
    // dB, which rounds to -40.
    if (dB < -39.5f)
        return 0.0;
    return DBToGain(dB, -100.0f);
}

std::string GainModule::ValueText(float knob)
{
    const int r = RoundedDB(knob);
    if (r <= -40)
        return "MUTE";
    char text[16];
    std::snprintf(text, sizeof(text), "%idB", r);
    return text;
}

bool GainModule::IsOn(const ModulationDesc* table) const
{
    return table != nullptr && table[kEnable].Value() > 0.5;
}

bool GainModule::Save(ByteBuffer& writer, FileTree*)
{
    WriteParameter(writer, "enable", kEnable);
    WriteParameter(writer, "gain", kGain);
    return true;
}

bool GainModule::Load(const LoadData& data)
{
    if (!data.HasTree())
        return false;
    const ModulationDesc plain(ModulationDesc::ZERO);
    // Children are matched by name, so their order is free, other names are skipped, and a missing
    // one leaves its parameter as it was.
    for (const auto& child : data.tree->children)
    {
        if (child->name == "gain")
            ReadParameter(*child, kGain, plain);
        else if (child->name == "enable")
            ReadParameter(*child, kEnable, plain);
    }
    return true;
}

const VoderirFrame* GainModule::ProcessFrame(const VoderirFrame* input)
{
    const bool on = IsOn(processModulations);
    // IsOn is false for a null table, so the table is read only when it exists. Off aims at unity,
    // not silence.
    const double target = on ? TargetGain(float(processModulations[kGain].Value())) : 1.0;
    // Runs before the null check, so the audio gain keeps gliding when there is no note frame.
    // From 1 towards 0 it goes 0.98, 0.9604 and so on, reaching about half after 34 frames.
    smoothedGain = kSmoothing * smoothedGain + (1.0 - kSmoothing) * target;

    if (input == nullptr)
        return nullptr;
    if (input != &frame)
        frame = *input; // the controller list fits the reserved storage
    if (!on)
        return &frame;

    // Strike and level take the square root of the gain, harmonic amplitudes the full gain: at
    // 0.25, level 100 becomes 50 while amplitudes fall to a quarter.
    const float s = float(std::sqrt(smoothedGain));
    const float g = float(smoothedGain);
    for (int v = 0, n = frame.voices.LiveCount(); v < n; ++v)
    {
        VoderirFrame::Voice& voice = frame.voices.voices[v];
        voice.strike *= s;
        // The level is raised to at least 1 before scaling, so with s = 0.5 a level of 0.2 comes
        // out as 0.5.
        voice.SetLevel(std::max(voice.Level(), 1.0f) * s);
        for (Harmonic& h : voice.harmonics)
        {
            h.smoothedAmplitude *= g;
            h.amplitude *= g;
        }
    }
    return &frame;
}

const VoderirFrame* GainModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* input)
{
    StereoBlock* stereo = audio.AsStereo();
    const int n = std::clamp(int(stereo->count), 0, kMaxSignalSamples);
    const float g = float(smoothedGain);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        stereo->left[i] *= g;
        stereo->right[i] *= g;
        // The channels are added before squaring, so equal signals of opposite sign cancel and
        // read as silence.
        const double both = double(stereo->left[i]) + stereo->right[i];
        sum += both * both;
    }
    const float rms = n > 0 ? float(std::sqrt(sum / n)) : 0.0f;
    // Maps decibels to the knob's scale: an rms of 1 is 0 dB and gives 0.8. Relaxed order
    // suffices, as no other data is published with the value.
    meter.store((GainToDB(rms, -100.0f) + 40.0f) / 50.0f, std::memory_order_relaxed);
    return input;
}

void GainModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    const Sprite area = MakeSprite(parent, Bounds { 0.05f, 0.0f, 0.9f, 1.0f });
    // The knob face glows with the output level.
    DrawKnob(area, mouse, kGain, Bounds { 0.0f, 0.3f, 1.0f, 0.3f }, GetMeter());

    const Sprite switchSprite = MakeSprite(parent, Bounds { 0.0f, 0.705f, 1.0f, 0.29f });
    const bool on = modulations != nullptr && modulations[kEnable].Value() >= 0.5;
    DrawSwitch(switchSprite, parameterTextures[kEnable], kEnable, on ? 1.0f : 0.0f, ' ', mouse);
    api.RegisterWidget(0, kEnable, switchSprite);
}

SteppedFace GainModule::Describe(int i, bool focused)
{
    return DescribeSwitchAndKnob({ kEnable, kGain, "GAIN", &ValueText, 51 /* one per decibel */ }, i, focused, modulations);
}

void GainModule::DrawParameter(int i, Texture* tex, bool focused)
{
    DrawSteppedFace(tex, Describe(i, focused), Style());
}

PanelAppearance GainModule::Apperance()
{
    PanelAppearance a = VoderirModule::Apperance();
    a.width = 1.5f;
    return a;
}
