/*
 * Carries the work the effects share: restoring knobs, rebuilding units for a new rate, mixing
 * their output with the input and drawing the panel. Restored and moved knobs alike go through the
 * virtual SetParameter, so a derived class has one place to limit and publish values.
 * SetSampleRate hands over to BuildUnits, and until that has made units ProcessDryWet leaves the
 * buffer as it is. DrawParameter asks the derived class's Describe for a face, which KnobFace and
 * DryWetFace help to build.
 */
#include "modules/effects/atk/ATKEffect.h"

#include "engine/SignalBuffer.h"
#include "modules/effects/atk/ATKBinaryRecord.h"
#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <cmath>

ATKEffect::ATKEffect(ModuleAPI& moduleApi) : VoderirModule(moduleApi, kCategory) {}

ATKEffect::~ATKEffect()
{
    right.reset();
    left.reset();
}

bool ATKEffect::LoadBinary(const uint8_t* bytes, int size)
{
    constexpr int kMostParameters = 16;
    const int count = NumParameters();
    float values[kMostParameters];
    // The count is tested first because the reader writes that many floats into the fixed array.
    // The record must be exactly 4 + 4 * count bytes, so three parameters need 16 and four need
    // 20.
    if (count > kMostParameters || !ReadATKBinaryRecord(bytes, size, ModuleId(), count, values))
        return false;
    // Parameters are set only once the whole record is accepted, so a rejected one changes
    // nothing.
    for (int i = 0; i < count; ++i)
        SetParameter(i, double(values[i]));
    return true;
}

bool ATKEffect::LoadKnobs(const LoadData& data, const ParameterKey* saved, int count)
{
    if (!data.HasTree() || modulations == nullptr)
        return false;
    // The result is a bit mask by parameter index: 5 (binary 101) means parameters 0 and 2 were
    // read, and only those go to SetParameter. The function returns true even when the mask is 0.
    const uint32_t read = ReadParameters(*data.tree, saved, count);
    for (int k = 0; k < count; ++k)
        if ((read >> saved[k].index) & 1u)
            SetParameter(saved[k].index, modulations[saved[k].index].Value());
    return true;
}

bool ATKEffect::ReadModulated(int i, float& x) const noexcept
{
    // On every false return x is left untouched, so the caller keeps the value it had.
    if (processModulations == nullptr || i < 0 || i >= kNumParameters)
        return false;
    const ModulationDesc& d = processModulations[i];
    if (d.kind == ModulationDesc::ZERO || d.kind == ModulationDesc::NONE)
        return false;
    const double v = d.Value();
    // std::clamp would pass NaN through, so non-finite values are turned away first.
    if (!std::isfinite(v))
        return false;
    x = float(std::clamp(v, 0.0, 1.0));
    return true;
}

void ATKEffect::SetSampleRate(bool, int rate, int)
{
    sampleRate = rate;
    BuildUnits(rate);
}

int ATKEffect::BlockCount(int32_t count)
{
    // A negative count becomes 0 and one above 256 becomes 256, which keeps the processing loops
    // inside the scratch arrays.
    return std::clamp(int(count), 0, kScratch);
}

void ATKEffect::ScrubNonFinite(float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
}

void ATKEffect::ProcessDryWet(SignalBuffer& buffer, float dry, float wet)
{
    if (buffer.kind == Stereo)
    {
        StereoBlock* s = buffer.AsStereo();
        const int n = BlockCount(s->count);
        // Stereo needs both units. Leaving before the scrub means the input passes through
        // untouched.
        if (left == nullptr || right == nullptr)
            return;
        float a[kScratch], b[kScratch];
        ScrubNonFinite(s->left, n);
        ScrubNonFinite(s->right, n);
        // The units write to scratch because the mix below still needs the dry samples, which
        // share the buffer with the output.
        left->Process(s->left, a, n);
        right->Process(s->right, b, n);
        for (int i = 0; i < n; ++i)
        {
            s->left[i] = dry * s->left[i] + wet * a[i];
            s->right[i] = dry * s->right[i] + wet * b[i];
        }
    }
    else if (buffer.kind == Mono)
    {
        MonoBlock* m = buffer.AsMono();
        const int n = BlockCount(m->count);
        if (left == nullptr)
            return;
        float a[kScratch] = {};
        ScrubNonFinite(m->samples, n);
        left->Process(m->samples, a, n);
        for (int i = 0; i < n; ++i)
            m->samples[i] = dry * m->samples[i] + wet * a[i];
    }
}

void ATKEffect::DrawKnobs(const Sprite& parent, MouseState& mouse, const KnobPlace* places, int count, int dryWet)
{
    if (modulations == nullptr)
        return;
    for (int k = 0; k < count; ++k)
    {
        // The index is used on the tables unchecked, so each place must name a valid parameter.
        const int i = places[k].parameter;
        const Sprite knob = MakeSprite(parent, places[k].bounds, 1.0f);
        // The knob has already changed the table entry when it reports a move; SetParameter then
        // passes the value on and may write a limited one back.
        if (api.Knob(knob, i, modulations[i], mouse))
            SetParameter(i, modulations[i].Value());
        if (parameterTextures[i] != nullptr)
            DrawSprite(knob, parameterTextures[i], i == dryWet ? float(modulations[i].Value()) : 0.0f);
        if (i == dryWet)
            api.RegisterWidget(0, i, knob);
    }
}

SteppedFace ATKEffect::KnobFace(int i, bool focused, const char* caption, float highest, const std::string& text)
{
    SteppedFace face;
    face.focused = focused;
    face.kind = ParameterFace::valueLabel;
    face.caption = caption;
    face.captioned = true;
    face.value = modulations != nullptr ? float(modulations[i].Value()) : 0.0f;
    face.highest = highest;
    face.text = text;
    return face;
}

SteppedFace ATKEffect::DryWetFace(int i, bool focused)
{
    // The base class's description decides the form: any kind other than a value label gets the
    // caption alone, with no value or range.
    const ParameterFace base = DescribeParameter(i, focused);
    if (base.kind != ParameterFace::valueLabel)
    {
        SteppedFace face;
        face.focused = focused;
        face.kind = ParameterFace::knobLabel;
        face.caption = "DRY / WET";
        face.captioned = true;
        return face;
    }
    return KnobFace(i, focused, "DRY / WET", base.highest, {});
}

void ATKEffect::DrawParameter(int i, Texture* tex, bool focused)
{
    // An index from NumParameters() to 7 draws nothing: 3 to 7 for an effect with three
    // parameters.
    if (i > 7)
        VoderirModule::DrawParameter(i, tex, focused);
    else if (i >= 0 && i < NumParameters())
        DrawSteppedFace(tex, Describe(i, focused), Style());
}
