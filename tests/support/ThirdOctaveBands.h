#pragma once
// A filter's effect on a recording, band by band: the power spectrum (Hann window) of a
// recording's end, and third-octave bands in which a filtered recording's power is set against
// the unfiltered one's shaped by the filter's response.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace third_octave_bands
{
// Power spectrum of the last 2^order samples, bins 0 to half the length.
inline std::vector<double> Power(const std::vector<float>& x, int order)
{
    const int n = 1 << order;
    std::vector<float> buffer(size_t(2 * n), 0.0f);
    const size_t from = x.size() > size_t(n) ? x.size() - size_t(n) : 0;
    for (int i = 0; i < n && from + size_t(i) < x.size(); ++i)
        buffer[size_t(i)] = x[from + size_t(i)] * float(0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * i / n));
    juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(buffer.data());
    std::vector<double> p(size_t(n / 2));
    for (int k = 0; k < n / 2; ++k)
        p[size_t(k)] = double(buffer[size_t(k)]) * buffer[size_t(k)];
    return p;
}

struct Band
{
    double low, high, filtered, predicted, reference;
};

// Third-octave bands from `from` Hz to `to` Hz, the spectra binHz apart: the filtered power, the
// reference's power and the reference's shaped by the response (dB at a frequency).
inline std::vector<Band> Bands(const std::vector<double>& filtered, const std::vector<double>& reference,
                               double binHz, double from, double to,
                               const std::function<double(double)>& responseDB)
{
    std::vector<Band> bands;
    for (double low = from; low < to; low *= std::pow(2.0, 1.0 / 3.0))
    {
        Band b { low, std::min(to, low * std::pow(2.0, 1.0 / 3.0)), 0.0, 0.0, 0.0 };
        for (size_t k = size_t(std::ceil(b.low / binHz)); double(k) * binHz < b.high && k < filtered.size(); ++k)
        {
            b.filtered += filtered[k];
            b.reference += reference[k];
            b.predicted += reference[k] * std::pow(10.0, responseDB(double(k) * binHz) / 10.0);
        }
        bands.push_back(b);
    }
    return bands;
}

// The bands whose filtered, predicted and reference powers all lie within `range` dB of the
// strongest filtered and strongest reference band: those a comparison can trust.
inline std::vector<Band> Comparable(const std::vector<Band>& bands, double range)
{
    double filtered = 0.0, reference = 0.0;
    for (const Band& b : bands)
        filtered = std::max(filtered, b.filtered), reference = std::max(reference, b.reference);
    const double floor = std::pow(10.0, -range / 10.0);
    std::vector<Band> kept;
    for (const Band& b : bands)
        if (b.filtered >= filtered * floor && b.predicted >= filtered * floor && b.reference >= reference * floor)
            kept.push_back(b);
    return kept;
}
}
