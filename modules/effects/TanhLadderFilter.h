#pragma once
// A four-pole zero-delay-feedback ladder lowpass with a rational tanh approximation in every
// stage, run one sample at a time. The tangent of the pre-warped cutoff is computed only when the
// cutoff changes. Create it zeroed, set fs, then call Process once per sample.

class TanhLadderFilter
{
public:
    double Process(double x, double cutoff, double resonance) noexcept;

    // How many tangents every filter has computed (a test seam for the cutoff cache).
    static long TangentsComputed() noexcept;

    double s[4] = {};      // stage states
    double spare[4] = {};
    double fs = 0.0;
    double spare2 = 0.0;
    double previousInput = 0.0;
    double cachedCutoff = 0.0;
    double g = 0.0;        // tan(pi * cachedCutoff / fs)
};

static_assert(sizeof(TanhLadderFilter) == 13 * sizeof(double));
