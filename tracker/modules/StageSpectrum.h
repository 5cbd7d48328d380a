#pragma once
// One spectrum as the final tracking stages read it: the first 2048 bins of a front-end spectrum,
// copied with every non-finite magnitude read as 0, and 0 past the last bin, so that neither a
// broken input nor a harmonic above the grid can reach the stage's sums.
#include <cmath>

struct StageSpectrum
{
    static constexpr int kBins = 2048;

    // A null source reads as silence.
    void Load(const float* source) noexcept
    {
        for (int b = 0; b < kBins; ++b)
        {
            const float v = source != nullptr ? source[b] : 0.0f;
            bins[b] = std::isfinite(v) ? v : 0.0f;
        }
        for (int b = kBins; b < kBins + kPadding; ++b)
            bins[b] = 0.0f;
    }

    float Magnitude(int b) const noexcept { return b >= 0 && b < kBins ? bins[b] : 0.0f; }

    // Linear interpolation between floor(x) and floor(x) + 1 (weight floor(x) + 1 - x below).
    double Interpolated(double x) const noexcept
    {
        if (!(x > -1.0 && x < double(kBins)))
            return 0.0;
        const double lower = std::floor(x);
        const int b = int(lower);
        const double upperWeight = x - lower;
        return double(Magnitude(b)) * (1.0 - upperWeight) + double(Magnitude(b + 1)) * upperWeight;
    }

    const float* Data() const noexcept { return bins; }

    static constexpr int kPadding = 4; // bins read past the last one by the peak scans
    float bins[kBins + kPadding] = {};
};
