/*
 * Turns JUCE's Butterworth designs into a fixed array of sections, then filters one sample at a
 * time through them in series. The design functions return a cascade by value with zero state;
 * Process advances that state, while Magnitude reads only the coefficients.
 */
#include "dsp/IIRSections.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace
{
using Designs = juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<double>>;

IIRSections::Section FromCoefficients(const juce::dsp::IIR::Coefficients<double>& c)
{
    // JUCE keeps b0..bN then a1..aN, normalised so that a0 is 1.
    const double* k = c.coefficients.begin();
    IIRSections::Section s;
    // A first-order set holds three values, so k[2] is a1 here, not b2; b2 and a2 keep their
    // default of 0.
    if (c.getFilterOrder() == 1)
    {
        s.b0 = k[0];
        s.b1 = k[1];
        s.a1 = k[2];
    }
    else
    {
        s.b0 = k[0];
        s.b1 = k[1];
        s.b2 = k[2];
        s.a1 = k[3];
        s.a2 = k[4];
    }
    return s;
}
}

IIRSections IIRSections::ButterworthHighPass(int order, double hz, double rate)
{
    IIRSections out;
    const auto designs = juce::dsp::FilterDesign<double>::designIIRHighpassHighOrderButterworthMethod(hz, rate, order);
    // Order 4 gives two second-order sections and fills the array; the bound stops a higher order
    // from writing past its end.
    for (int i = 0; i < designs.size() && out.count < kMaxSections; ++i)
        out.sections[size_t(out.count++)] = FromCoefficients(*designs[i]);
    return out;
}

IIRSections IIRSections::ButterworthLowPass(int order, double hz, double rate)
{
    IIRSections out;
    const auto designs = juce::dsp::FilterDesign<double>::designIIRLowpassHighOrderButterworthMethod(hz, rate, order);
    for (int i = 0; i < designs.size() && out.count < kMaxSections; ++i)
        out.sections[size_t(out.count++)] = FromCoefficients(*designs[i]);
    return out;
}

float IIRSections::Process(float input) noexcept
{
    double x = input;
    for (int i = 0; i < count; ++i)
    {
        Section& s = sections[size_t(i)];
        const double y = s.b0 * x + s.s1;
        // s1 takes the s2 of the previous sample, so it must be updated before s2 is overwritten.
        s.s1 = s.b1 * x - s.a1 * y + s.s2;
        s.s2 = s.b2 * x - s.a2 * y;
        x = y;
    }
    return float(x);
}

void IIRSections::Reset() noexcept
{
    for (Section& s : sections)
        s.s1 = s.s2 = 0.0;
}

double IIRSections::Magnitude(double hz, double rate) const
{
    // z^-1 on the unit circle: 1 at 0 Hz and −1 at half the rate. The sections run in series, so
    // their magnitudes multiply.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * hz / rate);
    double m = 1.0;
    for (int i = 0; i < count; ++i)
    {
        const Section& s = sections[size_t(i)];
        m *= std::abs((s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1));
    }
    return m;
}
