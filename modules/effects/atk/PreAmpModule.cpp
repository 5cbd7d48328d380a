/*
 * Drives each channel through its own AmpSetup between two gains that depend on the drive. Knob
 * values live in the modulations; the three tone values are also copied to atomics, which
 * ProcessAudio compares with those last applied and hands to the filters when they differ.
 * SetSampleRate builds a fresh pair of pipelines and publishes it whole, so a running block never
 * meets a half-built one. Save and Load exchange the four knobs as named values.
 */
#include "modules/effects/atk/PreAmpModule.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/AmpStripRecords.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/VoderirFrame.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr Bounds kWhole { 0.0f, 0.0f, 1.0f, 1.0f };
const char* const kKeys[4] = { "drive", "bass", "mid", "treble" };
const char* const kCaptions[4] = { "DRIVE", "BASS", "MID", "TREBLE" };
const Bounds kKnobBounds[4] = {
    { 0.2f, 0.25f, 0.6f, 0.28f },
    { 0.025f, 0.55f, 0.45f, 0.22f },
    { 0.275f, 0.77f, 0.45f, 0.22f },
    { 0.525f, 0.55f, 0.45f, 0.22f },
};

double Unit(double x)
{
    return x >= 0.0 ? std::min(x, 1.0) : 0.0; // NaN reads as 0
}

}

PreAmpModule::PreAmpModule(ModuleAPI& moduleApi, int type, const LoadData& data)
    : VoderirModule(moduleApi, 1), ampType(type)
{
    // Set ahead of RestoreState, so the defaults cannot overwrite what it restores.
    if (modulations != nullptr)
        for (int i = 0; i < 4; ++i)
            modulations[i].SetValue(0.5);
    RestoreState(data);
}

PreAmpModule::~PreAmpModule() = default;

float PreAmpModule::PreGain(float drive) noexcept
{
    const double d = drive;
    // Cubic in the drive with a floor: drive 0 gives a gain of 1, 0.5 gives 13.5 and 1 gives 101.
    return float((d * d * d + 0.01) * 100.0);
}

float PreAmpModule::MakeUpGain(float preGain) noexcept
{
    // The make-up gain falls as the pre-gain rises, then levels off: about 0.043 at pre-gain 1,
    // 0.0049 at 13.5 and 0.00425 at 101. The lower bound of 0.1 keeps the divisor away from zero.
    const float t = std::tanh(std::max(preGain / 10.0f, 0.1f));
    return float(1.7 / (400.0 * double(t)));
}

void PreAmpModule::SetParameter(int i, double x)
{
    if (i < 0 || i > 3 || modulations == nullptr)
        return;
    modulations[i].SetValue(Unit(x));
    // Drive has no atomic copy, because ProcessAudio reads it from processModulations.
    if (i >= kBass)
        tone[i - kBass].store(float(Unit(x)), std::memory_order_relaxed);
}

void PreAmpModule::BuildAmps()
{
    auto next = std::make_shared<Pipelines>(ampType, sampleRate);
    // Load writes only the modulations, so this pass brings restored values into the tone atomics.
    // It has to come before ApplyToneStack, which reads them, and before the pipelines are
    // published.
    for (int i = 0; i < 4; ++i)
        SetParameter(i, modulations != nullptr ? modulations[i].Value() : 0.5);
    ApplyToneStack(*next);
    // The old pipelines go once no audio step can see them, never on the audio thread.
    pipelines.Publish(std::move(next));
}

void PreAmpModule::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
    // A rate of 0 or less leaves the current pipelines in place.
    if (rate > 0)
        BuildAmps();
}

void PreAmpModule::ApplyToneStack(Pipelines& p) noexcept
{
    // The three loads are independent, so a block may pair a new bass with an old treble; the next
    // block picks up the rest.
    const float t[3] = { tone[0].load(std::memory_order_relaxed), tone[1].load(std::memory_order_relaxed),
                         tone[2].load(std::memory_order_relaxed) };
    // Fresh pipelines hold -1, which no clamped knob value equals, so their first call sets the
    // filters. Later calls skip the work while nothing has moved.
    if (t[0] == p.tone[0] && t[1] == p.tone[1] && t[2] == p.tone[2])
        return;
    p.left.SetToneStack(t[0], t[1], t[2]);
    p.right.SetToneStack(t[0], t[1], t[2]);
    std::copy(t, t + 3, p.tone);
}

const VoderirFrame* PreAmpModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    if (frame != nullptr)
        const_cast<VoderirFrame*>(frame)->flags |= 1;
    // A longer block passes through unchanged, without either gain.
    if (audio.count > kMaxBlock)
        return frame;
    // A modulated drive can leave 0..1 (or be NaN); the gains are defined only inside.
    const float d = processModulations != nullptr ? float(Unit(processModulations[kDrive].Value())) : 0.5f;
    const float g = PreGain(d);
    audio.ApplyGain(g);
    const int n = std::max(0, int(audio.count));
    if (audio.kind == Stereo || audio.kind == Mono)
    {
        const auto p = pipelines.Read();
        if (p)
        {
            ApplyToneStack(*p);
            // Mono runs the left pipeline alone; the right one keeps its filter history until
            // stereo returns.
            if (audio.kind == Stereo)
            {
                StereoBlock* s = audio.AsStereo();
                p->left.Run(s->left, s->left, n);
                p->right.Run(s->right, s->right, n);
            }
            else
                p->left.Run(audio.AsMono()->samples, audio.AsMono()->samples, n);
        }
    }
    // Uses the pre-gain of this same block, so the two gains stay matched when the drive is
    // modulated.
    audio.ApplyGain(MakeUpGain(g));
    return frame;
}

bool PreAmpModule::Save(ByteBuffer& writer, FileTree*)
{
    const char* const lines[4] = { "drive : ", "bass : ", "mid : ", "treble : " };
    for (int i = 0; i < 4; ++i)
        writer.AppendKeyFloat(lines[i], modulations != nullptr ? modulations[i].Value() : 0.5, true);
    return true;
}

bool PreAmpModule::Load(const LoadData& data)
{
    if (!data.HasTree() || modulations == nullptr)
        return false;
    // A key absent from the tree keeps its present value, a key without a value becomes 0, and of
    // duplicates the last one counts.
    for (const auto& child : data.tree->children)
        for (int i = 0; i < 4; ++i)
            if (child->name == kKeys[i])
            {
                const float x = child->GetNumChildren() > 0 ? child->GetChild(0)->AsFloat() : 0.0f;
                modulations[i].SetValue(Unit(x));
            }
    return true;
}

bool PreAmpModule::LoadBinary(const uint8_t* bytes, int size)
{
    float values[4];
    // A record that cannot be read leaves all four knobs as they were.
    if (modulations == nullptr || !ReadTubeAmpRecord(bytes, size, values))
        return false;
    for (int i = 0; i < 4; ++i)
        modulations[i].SetValue(values[i]);
    return true;
}

void PreAmpModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    if (modulations == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
    {
        const Sprite knob = api.MakeSprite(parent, kKnobBounds[i], 1.0f);
        // Taken before the knob handles the mouse, so the face is drawn with the value from before
        // this frame's drag. A moved tone knob then goes through SetParameter to reach the
        // atomics.
        const float before = float(modulations[i].Value());
        // No widget is registered: these knobs take no modulation cable.
        if (api.Knob(knob, i, modulations[i], mouse) && i != kDrive)
            SetParameter(i, modulations[i].Value());
        if (Texture* tex = GetParameterTexture(i))
            api.DrawSprite(knob, *tex, kWhole, 1.0f, before);
    }
}

SteppedFace PreAmpModule::Describe(int i, bool focused)
{
    SteppedFace face;
    face.focused = focused;
    face.kind = ParameterFace::valueLabel;
    face.caption = kCaptions[i];
    face.value = modulations != nullptr ? float(modulations[i].Value()) : 0.5f;
    face.highest = 1.0f;
    return face;
}

void PreAmpModule::DrawParameter(int i, Texture* tex, bool focused)
{
    if (i < 0 || i > 3)
    {
        VoderirModule::DrawParameter(i, tex, focused);
        return;
    }
    DrawSteppedFace(tex, Describe(i, focused), Style());
}
