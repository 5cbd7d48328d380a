#pragma once

#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

// A running noise floor per spectrum bin by minimum statistics: each bin's power, smoothed over a
// few hops, has its minimum taken over about 1.5 s (four sub-windows, the oldest dropped as a new
// one fills). Steady sound, hiss or hum, lies on the floor; a string's attack rises far above
// it, and a decaying note never holds it up for long. A burst leaves the floor as soon as it
// ends: the running sub-window's minimum takes the quieter hops after it.
class SpectralNoiseFloor
{
public:
    // hopsPerWindow: hops of one of the four sub-windows (about 0.37 s of hops).
    explicit SpectralNoiseFloor(int32_t hopsPerWindow = 64);

    // Back to silence: a floor of 0 everywhere.
    void Reset();
    // One hop's power spectrum (kSalienceBins bins); non-finite or negative bins count as 0.
    void Push(const float* power);
    // The floor of a bin (0 outside the spectrum), about the mean power of steady noise there.
    float At(int32_t bin) const { return bin > 0 && bin < kSalienceBins ? floor[bin] : 0.0f; }

private:
    static constexpr int kWindows = 4;
    int32_t hopsPerWindow;
    int32_t hopInWindow = 0;
    int32_t newest = 0;
    float smoothed[kSalienceBins] = {};
    float running[kSalienceBins] = {};
    float windowMinima[kWindows][kSalienceBins] = {};
    float floor[kSalienceBins] = {};
};
