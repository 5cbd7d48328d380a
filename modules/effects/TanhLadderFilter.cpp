/*
 * Filters one sample per call by solving the whole four-stage ladder, feedback included, in closed
 * form. Process fixes each stage's tanh gain from the stored states and the averaged input, which
 * makes the loop linear, solves it for the output, then moves the states on. Calls must therefore
 * come in sample order.
 */
#include "modules/effects/TanhLadderFilter.h"

#include <atomic>
#include <cmath>

namespace
{
std::atomic<long> tangents { 0 };

// tanh(v) / v, as a rational function of v squared.
inline double TanhOverV(double v) noexcept
{
    // Working in v squared avoids 0 / 0 at v = 0, where the result is 1; v = 1 gives 1051 / 1380,
    // about 0.7616.
    const double a = v * v;
    return ((a + 105.0) * a + 945.0) / ((15.0 * a + 420.0) * a + 945.0);
}
}

long TanhLadderFilter::TangentsComputed() noexcept
{
    return tangents.load(std::memory_order_relaxed);
}

double TanhLadderFilter::Process(double x, double fc, double r) noexcept
{
    // The comparison is false when either side is NaN, so a NaN cutoff is never taken as cached.
    if (!(fc == cachedCutoff))
    {
        g = std::tan(M_PI * fc / fs);
        cachedCutoff = fc;
        tangents.fetch_add(1, std::memory_order_relaxed);
    }
    const double k = r * 4.444444444444445;
    const double h = (previousInput + x) / 2.0 - k * s[3];
    previousInput = x;

    const double t0 = TanhOverV(h), t1 = TanhOverV(s[0]), t2 = TanhOverV(s[1]), t3 = TanhOverV(s[2]),
                 t4 = TanhOverV(s[3]);
    const double c0 = 1.0 / (1.0 + g * t1), c1 = 1.0 / (1.0 + g * t2), c2 = 1.0 / (1.0 + g * t3),
                 c3 = 1.0 / (1.0 + g * t4);
    const double f3 = g * t3 * c3, f2 = g * t2 * c2 * f3, f1 = g * t1 * c1 * f2, f0 = g * t0 * c0 * f1;

    // The divisor 1 + k * f0 accounts for y feeding back into its own input within the same
    // sample.
    const double y = (c3 * s[3] + f3 * c2 * s[2] + f2 * c1 * s[1] + f1 * c0 * s[0] + f0 * x) / (1.0 + k * f0);

    const double u = t0 * (x - k * y);
    const double y0 = t1 * c0 * (s[0] + g * u);
    const double y1 = t2 * c1 * (s[1] + g * y0);
    const double y2 = t3 * c2 * (s[2] + g * y1);

    const double G = 2.0 * g;
    s[0] += G * (u - y0);
    s[1] += G * (y0 - y1);
    s[2] += G * (y1 - y2);
    s[3] += G * (y2 - t4 * y);
    return y;
}
