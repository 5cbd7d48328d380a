#pragma once
// One channel of the tube pre-amp: a 60 Hz high-pass, the rate doubled, the triode stage at
// twice the rate, a 17 kHz low-pass there, back to the audio rate, and the tone stack.

#include "dsp/IIRSections.h"
#include "dsp/ToneStack.h"
#include "dsp/TriodeStage.h"
#include "dsp/TwoTimesInterpolator.h"

class AmpSetup
{
public:
    static constexpr int kTriodeStage = 1;

    AmpSetup(int ampType, int rate, int oversampling);

    // n samples from in to out (they may be the same array). Non-finite samples enter as 0.
    void Run(const float* in, float* out, int n) noexcept;
    // The tone stack's knobs, each clamped to [0, 1]; the filter keeps its history.
    void SetToneStack(double low, double middle, double high) noexcept { tone.SetValues(low, middle, high); }
    const ToneStack& Tone() const noexcept { return tone; }
    const TriodeStage& Triode() const noexcept { return triode; }
    int AmpType() const noexcept { return ampType; }

private:
    int ampType;
    IIRSections highPass;
    TwoTimesInterpolator upsampler;
    TriodeStage triode;
    IIRSections lowPass;
    ToneStack tone;
};
