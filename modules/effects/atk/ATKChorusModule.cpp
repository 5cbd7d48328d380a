/*
 * Thickens a stereo block by mixing it with three randomly delayed copies. SetParameter leaves
 * clamped knob values in atomics; each block, ProcessAudio turns them into delays and cutoffs
 * through ApplySettings, runs the voices into scratch arrays and blends them with the input.
 * BuildUnits must have seen a usable rate first, otherwise the block passes unchanged. Saving and
 * loading share one table of knob names.
 */
#include "modules/effects/atk/ATKChorusModule.h"

#include "engine/SignalBuffer.h"
#include "modules/effects/atk/ATKMonoChorus.h"
#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr VoderirModule::ParameterKey kChorusKnobs[] = {
    { "depth", ATKChorusModule::kDepth }, { "rate", ATKChorusModule::kRate }, { "drywet", ATKChorusModule::kMix }
};
}

ATKChorusModule::ATKChorusModule(ModuleAPI& moduleApi, const LoadData& data) : ATKEffect(moduleApi)
{
    // The knobs start where the settings are, so the panel shows what is heard and a first touch
    // does not jump.
    if (modulations != nullptr)
    {
        modulations[kDepth].SetValue(depth.load());
        modulations[kRate].SetValue(rate.load());
        modulations[kMix].SetValue(mix.load());
    }
    RestoreState(data);
}

bool ATKChorusModule::Save(ByteBuffer& writer, FileTree*)
{
    return SaveParameters(writer, kChorusKnobs, 3);
}

bool ATKChorusModule::Load(const LoadData& data)
{
    return LoadKnobs(data, kChorusKnobs, 3);
}

ATKChorusModule::~ATKChorusModule()
{
    // The destructor is defined here because the header only forward-declares ATKMonoChorus, and
    // deleting one needs the full type. The base destructor frees the other two voices.
    middle.reset();
}

ATKMonoChorus* ATKChorusModule::GetVoice(int index) const
{
    // Any index other than kLeft or kRight yields the middle voice. The downcast holds because
    // BuildUnits puts nothing but ATKMonoChorus objects into left and right.
    const ATKMonoUnit* unit = index == kLeft ? left.get() : index == kRight ? right.get() : middle.get();
    return static_cast<ATKMonoChorus*>(const_cast<ATKMonoUnit*>(unit));
}

void ATKChorusModule::BuildUnits(int newRate)
{
    middle.reset();
    right.reset();
    left.reset();
    sampleRate = newRate;
    if (!IsUsableRate(newRate))
        return;
    left = std::make_unique<ATKMonoChorus>(kLeft);
    right = std::make_unique<ATKMonoChorus>(kRight);
    middle = std::make_unique<ATKMonoChorus>(kMiddle);
    for (ATKMonoUnit* voice : { left.get(), right.get(), static_cast<ATKMonoUnit*>(middle.get()) })
        voice->SetSampleRate(newRate);
    // New voices start with their own default delay, so the current knob values are applied at
    // once.
    ApplySettings();
}

void ATKChorusModule::SetParameter(int index, double value)
{
    // NaN has to be stopped here, because std::clamp would let it through.
    if (!std::isfinite(value))
        return;
    // Knob values; far outside 0..1 the delays would leave the lines and the cutoffs the audio band.
    const float x = float(std::clamp(value, 0.0, 1.0));
    switch (index)
    {
        case kDepth: depth.store(x); break;
        case kRate: rate.store(x); break;
        case kMix: mix.store(x); break;
        default: break;
    }
}

void ATKChorusModule::ApplySettings() noexcept
{
    // Depth 0.5 gives 10.5 ms, a centre of 504 samples for the middle voice at 48000 Hz; rate 0.2
    // gives 0.58 Hz. Even at full depth the right voice, centred on 25.6 ms and swinging up to
    // about 51 ms, fits the line's sixteenth of a second (62.5 ms).
    const float ms = 19.0f * depth.load() + 1.0f;
    const float hz = 2.4f * rate.load() + 0.1f;
    const float fs = float(sampleRate);
    for (int v = 0; v < 3; ++v)
        if (ATKMonoChorus* voice = GetVoice(v))
        {
            voice->SetCentre(fs * (kDepthFactor[v] * ms) / 1000.0f);
            voice->SetCutoff(kRateFactor[v] * hz);
        }
}

const VoderirFrame* ATKChorusModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame)
{
    StereoBlock* s = audio.AsStereo();
    if (left == nullptr || right == nullptr || middle == nullptr)
        return frame;
    ApplySettings();
    const int n = BlockCount(s->count);
    ScrubNonFinite(s->left, n);
    ScrubNonFinite(s->right, n);
    float a[kScratch] = {}, b[kScratch] = {}, m[kScratch] = {};
    // All three voices write to scratch before the output is touched, so the middle voice still
    // hears the unmixed left channel.
    left->Process(s->left, a, n);
    right->Process(s->right, b, n);
    middle->Process(s->left, m, n);
    if (float x; ReadModulated(kMix, x))
        mix.store(x);
    const float w = mix.load();
    // Each output sums two voices, so each voice gets half the wet share: a mix of 0.75 keeps 0.25
    // of the input and adds 0.375 of each voice.
    const float half = w * 0.5f;
    for (int i = 0; i < n; ++i)
    {
        s->left[i] = s->left[i] * (1.0f - w) + half * (a[i] + m[i]);
        s->right[i] = s->right[i] * (1.0f - w) + half * (m[i] + b[i]);
    }
    return frame;
}

void ATKChorusModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    static constexpr KnobPlace places[] = {
        { kDepth, { 0.2f, 0.38f, 0.6f, 0.28f } },
        { kRate, { 0.2f, 0.11f, 0.6f, 0.28f } },
        { kMix, { 0.2f, 0.71f, 0.6f, 0.28f } },
    };
    DrawKnobs(parent, mouse, places, 3, kMix);
}

std::string ATKChorusModule::DepthText(float d)
{
    char text[24];
    // Depth 0.5 is 10.5 ms and reads "11ms", since lround rounds halves away from zero.
    std::snprintf(text, sizeof(text), "%ldms", std::lround(19.0f * d + 1.0f));
    return text;
}

std::string ATKChorusModule::RateText(float r)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%ld Hz", std::lround(2.4f * r + 0.1f));
    return text;
}

SteppedFace ATKChorusModule::Describe(int i, bool focused)
{
    const float value = modulations != nullptr && i >= 0 && i < kNumParameters ? float(modulations[i].Value()) : 0.0f;
    switch (i)
    {
        case kDepth: return KnobFace(i, focused, "DEPTH", 1.0f, DepthText(depth.load()));
        case kRate: return KnobFace(i, focused, "RATE", value, RateText(rate.load()));
        case kMix: return DryWetFace(i, focused);
        default: return {};
    }
}
