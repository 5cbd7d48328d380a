/*
 * Sweeps a short feedback delay through the audio in place while its knobs may move. SetParameter
 * scales a knob value into an atomic setting and then raises a flag; the next ProcessAudio takes
 * the flag, has Recompute derive the coefficients and runs the block with them. Phase, write
 * position and last outputs carry over from block to block. BuildUnits has to give a positive rate
 * before settings take effect.
 */
#include "modules/effects/atk/MDAFlangerModule.h"

#include "engine/SignalBuffer.h"
#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr VoderirModule::ParameterKey kFlangerKnobs[] = {
    { "rate", MDAFlangerModule::kRate }, { "depth", MDAFlangerModule::kDepth }, { "drywet", MDAFlangerModule::kMix }
};
}

MDAFlangerModule::MDAFlangerModule(ModuleAPI& moduleApi, const LoadData& data) : ATKEffect(moduleApi)
{
    // The knobs start where the settings are, so the panel shows what is heard and a first touch
    // does not jump.
    if (modulations != nullptr)
    {
        modulations[kRate].SetValue(0.5);
        modulations[kDepth].SetValue(0.5);
        modulations[kMix].SetValue(0.47);
    }
    RestoreState(data);
}

bool MDAFlangerModule::Save(ByteBuffer& writer, FileTree*)
{
    return SaveParameters(writer, kFlangerKnobs, 3);
}

bool MDAFlangerModule::Load(const LoadData& data)
{
    return LoadKnobs(data, kFlangerKnobs, 3);
}

void MDAFlangerModule::GetSettings(float out[5]) const
{
    for (int k = 0; k < 5; ++k)
        out[k] = settings[k].load();
}

void MDAFlangerModule::Recompute() noexcept
{
    // Derive divides by the rate, so without one the coefficients stay as they are.
    if (sampleRate <= 0)
        return;
    float p[5];
    GetSettings(p);
    coefficients = FlangerCoefficients::Derive(p, sampleRate);
    if (coefficients.sweepStopped)
        phase = 0.0f;
}

void MDAFlangerModule::BuildUnits(int rate)
{
    sampleRate = rate;
    // Cleared before the settings are read, so a change that arrives during Recompute raises the
    // flag again and is not lost.
    changed.store(false);
    Recompute();
}

void MDAFlangerModule::SetParameter(int index, double value)
{
    // Knob to setting: 0.5 gives P0 = 0.3 and P1 = 0.25. Depth stops at P1 = 0.5, a sweep of 2000
    // × 0.25 = 500 samples, well inside the 2048-sample buffers.
    static constexpr float scales[] = { 0.6f, 0.5f, 1.0f };
    if (index < 0 || index > kMix || !std::isfinite(value))
        return;
    // Knob values; outside 0..1 the sweep would leave the buffers.
    const float x = float(std::clamp(value, 0.0, 1.0));
    settings[index].store(scales[index] * x);
    changed.store(true);
}

const VoderirFrame* MDAFlangerModule::ProcessAudio(SignalBuffer& audio, const VoderirFrame*)
{
    if (float x; ReadModulated(kMix, x) && x != settings[kMix].load())
    {
        settings[kMix].store(x);
        changed.store(true);
    }
    if (changed.exchange(false))
        Recompute();
    StereoBlock* s = audio.AsStereo();
    const int n = BlockCount(s->count);
    ScrubNonFinite(s->left, n);
    ScrubNonFinite(s->right, n);
    const FlangerCoefficients c = coefficients;
    float ph = phase, y1 = f1, y2 = f2;
    int p = position;
    for (int k = 0; k < n; ++k)
    {
        const float l = s->left[k], r = s->right[k];
        ph += c.rat;
        // The phase runs from -1 to 1, so 1 - ph * ph stays at or above 0 and the delay index is
        // never negative.
        if (ph > 1.0f)
            ph -= 2.0f;
        // The write position moves backwards, so p + i is the sample written i steps ago. The mask
        // wraps 0 to 2047 and needs a power-of-two buffer size.
        p = (p - 1) & (kBufferSize - 1);
        // Written before the read below, so a delay of 0 returns the current sample with its
        // feedback.
        bufferLeft[p] = l + c.fb * y1;
        bufferRight[p] = r + c.fb * y2;
        // With depth 125 and no offset, phase 0.5 gives 125 × 0.75 = 93.75 samples: i is 93, q is
        // 0.75, and the read leans three quarters towards the older sample.
        const float d = c.dem + c.dep * (1.0f - ph * ph);
        const int i = int(d);
        const float q = d - float(i);
        const int a = (p + i) & (kBufferSize - 1);
        const int b = (a + 1) & (kBufferSize - 1);
        y1 = bufferLeft[a] + q * (bufferLeft[b] - bufferLeft[a]);
        y2 = bufferRight[a] + q * (bufferRight[b] - bufferRight[a]);
        s->left[k] = l * c.dry - y1 * c.wet;
        s->right[k] = r * c.dry - y2 * c.wet;
    }
    if (std::abs(y1) <= kQuiet)
        y1 = y2 = 0.0f;
    phase = ph;
    f1 = y1;
    f2 = y2;
    position = p;
    return nullptr;
}

void MDAFlangerModule::DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page)
{
    VoderirModule::DrawControls(parent, mouse, page);
    static constexpr KnobPlace places[] = {
        { kRate, { 0.2f, 0.38f, 0.6f, 0.28f } },
        { kDepth, { 0.2f, 0.11f, 0.6f, 0.28f } },
        { kMix, { 0.2f, 0.71f, 0.6f, 0.28f } },
    };
    DrawKnobs(parent, mouse, places, 3, kMix);
}

std::string MDAFlangerModule::RateText(float x)
{
    char text[24];
    // The exponent is Derive's 3 × P0 - 2 with P0 = 0.6 x; knob 0.5 reads 0.08 Hz.
    std::snprintf(text, sizeof(text), "%.2f Hz", std::pow(10.0, 1.8 * double(x) - 2.0));
    return text;
}

std::string MDAFlangerModule::DepthText(float x, int fs)
{
    // Equals 2000 × P1² with P1 = 0.5 x; knob 0.5 is 125 samples, or 2.8 ms at 44100 Hz.
    const double samples = 500.0 * double(x) * double(x);
    char text[24];
    std::snprintf(text, sizeof(text), "%.1fms", fs > 0 ? 1000.0 * samples / fs : 0.0);
    return text;
}

SteppedFace MDAFlangerModule::Describe(int i, bool focused)
{
    float p[5];
    GetSettings(p);
    const float value = modulations != nullptr && i >= 0 && i < kNumParameters ? float(modulations[i].Value()) : 0.0f;
    switch (i)
    {
        // Dividing by 0.6 here and doubling P1 below undo SetParameter's scales.
        case kRate: return KnobFace(i, focused, "RATE", 1.0f, RateText(p[0] / 0.6f));
        case kDepth: return KnobFace(i, focused, "DEPTH", value, DepthText(2.0f * p[1], sampleRate));
        case kMix: return DryWetFace(i, focused);
        default: return {};
    }
}
