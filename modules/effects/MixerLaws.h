#pragma once
// The mixer's gain and pan laws and the complement that turns a cable from the mixer's own gain
// into a cross-fade.

struct ModulationDesc;

namespace Mixer
{
constexpr float kUnityValue = 0.7f;

// (v / 0.7)^2: 0.7 is unity, 1.0 is +6.2 dB, 0 is silence.
float GainOfValue(float v);
// 0.7 * sqrt(gain): where a linear gain sits on the fader.
float ValueOfGain(float gain);
// Equal-power pan factors: sin((1 - p) pi/2) and sin(p pi/2).
float PanLeft(float p);
float PanRight(float p);
// The value whose gain g' satisfies asin(2g'/pi) = 1 - asin(2g/pi) for the gain g of v; silence
// where the source lies beyond that range.
float ComplementValue(float v);
// The value a gain parameter contributes: a cable from one of this module's own parameters is
// complemented, anything else is used as it is. Limited to 0..1; a value that is not a number
// reads 0.
float EffectiveGainValue(const ModulationDesc& d, int ownHost);
// A pan value limited to 0..1; not a number reads as the centre.
float PanValue(const ModulationDesc& d);
}
