/*
 * Computes the low-pass coefficients that both oversampling cascades run on.
 */
#include "modules/synths/Oversampling.h"

namespace
{
constexpr double kPi = 3.141592653589793;
}

void BaseOversampling::Cascade::Design(double share)
{
    // The tangent prewarps the corner for the bilinear transform, so share must stay between 0 and
    // 0.5. In each section b0 + b1 + b2 equals 1 + a1 + a2, which gives a gain of 1 at DC.
    const double K = std::tan(kPi * share);
    for (int i = 0; i < kSections; ++i)
    {
        const double Q = kQuality[i];
        const double norm = 1.0 / (1.0 + K / Q + K * K);
        Section& s = sections[i];
        s.b0 = float(K * K * norm);
        s.b1 = 2.0f * s.b0;
        s.b2 = s.b0;
        s.a1 = float(2.0 * (K * K - 1.0) * norm);
        s.a2 = float((1.0 - K / Q + K * K) * norm);
    }
}
