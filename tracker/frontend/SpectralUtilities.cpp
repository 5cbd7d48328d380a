/*
 * Stateless arithmetic on caller-owned spectra and points: spreading peaks, comparing shapes,
 * spacing values geometrically and locating a parabola's vertex.
 */
#include "tracker/frontend/SpectralUtilities.h"

#include <algorithm>
#include <cmath>

// Bins that do not rise just let the hold decay. With factor 0.5 the first pass turns 0, 4, 1, 0
// into 0, 4, 2, 1, and the second merges its own holds by maximum. Both passes read in, so out
// must be a separate array.
void PeakHold(const float* in, float* out, int n, float factor)
{
    if (n < 1)
        return;
    out[0] = 0.0f;
    if (n < 2)
        return;
    float held = 0.0f;
    for (int i = 1; i < n; ++i)
    {
        const float v = in[i] > in[i - 1] ? in[i] : 0.0f;
        held = std::max(v, held * factor);
        out[i] = held;
    }
    held = 0.0f;
    for (int i = n - 2; i >= 0; --i)
    {
        const float v = in[i] > in[i + 1] ? in[i] : 0.0f;
        held = std::max(v, held * factor);
        out[i] = std::max(out[i], held);
    }
}

float SpectralDistance(const float* a, const float* b, int n)
{
    if (n <= 0)
        return 0.0f;
    float dot = 0.0f, normA = 0.0f, normB = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        dot += a[i] * b[i];
        normA += a[i] * a[i];
        normB += b[i] * b[i];
    }
    if (normA == 0.0f || normB == 0.0f)
        return 0.0f;
    const float d = 1.0f - dot / (std::sqrt(normA) * std::sqrt(normB));
    // A NaN distance (non-finite input) counts as no change.
    return d > 0.0f ? std::min(d, 1.0f) : 0.0f;
}

void GeometricSeries(float* out, int n, double a, double b)
{
    if (n <= 0)
        return;
    if (n == 1)
    {
        out[0] = float(a);
        return;
    }
    // Needs a and b nonzero and of equal sign; 1 to 100 in three steps gives 1, 10, 100.
    for (int i = 0; i < n; ++i)
        out[i] = float(a * std::pow(b / a, double(i) / double(n - 1)));
}

std::pair<float, float> ParabolaVertex(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // y = k2 x^2 + k1 x + k0 through the three points (divided differences).
    const double d12 = (y2 - y1) / (x2 - x1);
    const double d23 = (y3 - y2) / (x3 - x2);
    const double k2 = (d23 - d12) / (x3 - x1);
    const double k1 = d12 - k2 * (x1 + x2);
    const double k0 = y1 - k2 * x1 * x1 - k1 * x1;
    // Needs distinct x values and points not on one line, or a divisor is 0. Points (0,0), (1,1),
    // (2,0) give k2 = -1, k1 = 2 and vertex (1, 1).
    return {float(-k1 / (2.0 * k2)), float(k0 - k1 * k1 / (4.0 * k2))};
}
