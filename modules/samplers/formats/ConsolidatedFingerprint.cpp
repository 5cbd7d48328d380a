/*
 * Reduces a block of 2048 samples to 64 coarse spectral levels and finds the record closest to
 * such a set. The levels may be compared only after ComputeBlockFingerprint returned true, since a
 * failed block leaves them unwritten.
 */
#include "modules/samplers/formats/ConsolidatedFingerprint.h"

#include "tracker/frontend/FFT.h"

#include <cmath>
#include <cstdlib>

bool ComputeBlockFingerprint(float* block, FFT& fft, uint8_t* levels)
{
    constexpr int n = consolidated::blockFrames;
    // The window's cosine takes the sample's value, not its place in the block.
    for (int i = 0; i < n; ++i)
    {
        const double x = block[i];
        block[i] = (float) (x * (0.5434782608695652 - 0.4565217391304348 * std::cos(2.0 * M_PI * x / n)));
    }
    float m[n / 4];
    fft.MagnitudeSpectrum(block, m, n / 4);
    double largest = 0.0;
    // Every value is checked here before the second loop writes any level, so a failure cannot
    // leave half a fingerprint.
    for (int i = 0; i < consolidated::levelCount; ++i)
    {
        const double v = std::sqrt(2.0 * i + 1.0) * m[2 * i];
        if (! std::isfinite(v))
            return false;
        largest = std::max(largest, v);
    }
    if (! (largest > 0.0) || ! std::isfinite(largest))
        return false;
    for (int i = 0; i < consolidated::levelCount; ++i)
    {
        const double v = std::sqrt(2.0 * i + 1.0) * m[2 * i];
        // Rounds to the nearest level: half the largest value gives 7.5 + 0.5, hence 8.
        levels[i] = (uint8_t) std::floor(15.0 * v / largest + 0.5);
    }
    return true;
}

int NearestRecord(const uint8_t* levels, const std::vector<ConsolidatedRecord>& records, int& sum)
{
    int best = -1;
    sum = 1000000;
    for (std::size_t r = 0; r < records.size() && sum > 0; ++r)
    {
        int s = 0;
        // Stops adding once s reaches the best sum, because this record can no longer win.
        for (int i = 0; i < consolidated::levelCount && s < sum; ++i)
            s += std::abs(int(records[r][(std::size_t) i + 2]) - int(levels[i]));
        if (s < sum)
        {
            sum = s;
            best = (int) r;
        }
    }
    return best;
}
