/*
 * Runs one channel sample by sample, turning each input into a pair for the triode and low-pass,
 * then decimating and shaping the tone.
 */
#include "modules/effects/atk/AmpSetup.h"

#include <cmath>

// Run makes two samples per input, so the triode and low-pass match their design rate only when
// oversampling is 2.
AmpSetup::AmpSetup(int type, int rate, int oversampling)
    : ampType(type),
      highPass(IIRSections::ButterworthHighPass(2, 60.0, double(rate))),
      triode(double(rate) * oversampling),
      lowPass(IIRSections::ButterworthLowPass(3, 17000.0, double(rate) * oversampling)),
      tone(double(rate))
{
}

void AmpSetup::Run(const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // A NaN or infinity would stay in the filters' and the triode's state for good.
        const float x = std::isfinite(in[i]) ? in[i] : 0.0f;
        float pair[2];
        upsampler.Process(highPass.Process(x), pair);
        for (float& s : pair)
            s = lowPass.Process(float(triode.Process(double(s))));
        out[i] = tone.Process(Decimator::Process(pair));
    }
}
