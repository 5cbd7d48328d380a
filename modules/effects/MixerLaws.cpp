/*
 * Converts between fader values and linear gains, gives the pan factors, and reads gain and pan
 * from a modulation, limiting them before the laws see them.
 */
#include "modules/effects/MixerLaws.h"

#include "modules/framework/ModulationDesc.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kHalfPi = 1.57079632679489661923;

float Clamp01(double v, float otherwise)
{
    // Both comparisons fail only for NaN; infinities go on to the clamp.
    if (!(v >= 0.0 || v < 0.0))
        return otherwise;
    return float(std::clamp(v, 0.0, 1.0));
}
}

namespace Mixer
{
float GainOfValue(float v)
{
    const float x = v / kUnityValue;
    return x * x;
}

float ValueOfGain(float gain)
{
    return kUnityValue * std::sqrt(std::max(0.0f, gain));
}

float PanLeft(float p)
{
    return float(std::sin((1.0 - p) * kHalfPi));
}

float PanRight(float p)
{
    return float(std::sin(p * kHalfPi));
}

float ComplementValue(float v)
{
    // For v = 0.7 the gain is 1, the ratio 0.637 and g 0.479, which returns about 0.484. Above v
    // of about 0.805 the sine turns negative and the result is 0.
    const double ratio = double(GainOfValue(v)) / kHalfPi;
    if (!(ratio <= 1.0))
        return 0.0f; // no arc sine: silence
    const double g = kHalfPi * std::sin(1.0 - std::asin(ratio));
    return ValueOfGain(float(std::max(0.0, g)));
}

float EffectiveGainValue(const ModulationDesc& d, int ownHost)
{
    const float v = Clamp01(d.Value(), 0.0f);
    if (d.IsCable() && d.sourceHost == ownHost)
        return ComplementValue(v);
    return v;
}

float PanValue(const ModulationDesc& d)
{
    return Clamp01(d.Value(), 0.5f);
}
}
