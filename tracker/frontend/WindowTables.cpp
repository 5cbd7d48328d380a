/*
 * Builds tables of window samples as floats. MakeWindow sends the Kaiser type to KaiserTable,
 * which draws on BesselI0Series, and fills the other non-zero types sample by sample from
 * WindowValue. Length 1 is settled before the formulas, because they divide by L - 1.
 */
#include "tracker/frontend/WindowTables.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
constexpr double kPi = 3.14159265358979323846;

double Hann(double i, double D) { return 0.5 - 0.5 * std::cos(kTwoPi * i / D); }

double BlackmanHarris(double i, double D)
{
    const double a = kTwoPi * i / D;
    // The four terms add up to 1 at the centre and leave 0.00006 at the ends.
    return 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2.0 * a) - 0.01168 * std::cos(3.0 * a);
}

// Value of sample i (0 < L) of a table of length L >= 2.
double WindowValue(WindowType type, uint32_t index, uint32_t L)
{
    const double i = index;
    const double D = static_cast<double>(L) - 1.0;
    const uint32_t half = L / 2;
    switch (type)
    {
    case WindowType::Rectangular:
        return 1.0;
    case WindowType::HannRiseFlat:
        return index < half ? Hann(i, D) : 1.0;
    case WindowType::Hamming:
        return 0.54 - 0.46 * std::cos(kTwoPi * i / D);
    case WindowType::Hann:
        return Hann(i, D);
    case WindowType::HannProduct:
        return (1.0 - std::cos(kTwoPi * i / D)) * 0.5;
    case WindowType::Blackman:
        return 0.42 - 0.5 * std::cos(kTwoPi * i / D) + 0.08 * std::cos(2.0 * kTwoPi * i / D);
    case WindowType::BlackmanHarris:
    case WindowType::BlackmanHarrisAlias:
        return BlackmanHarris(i, D);
    case WindowType::Gaussian:
    {
        // x runs from -1 to (L - 2) / L, so the peak is at i = L / 2: L = 4 gives -1, -0.5, 0,
        // 0.5.
        const double x = (2.0 * i - L) / L;
        return std::exp(-(x * x));
    }
    case WindowType::Welch:
    {
        const double c = D / 2.0;
        const double x = (i - c) / c;
        return 1.0 - x * x;
    }
    case WindowType::HannRiseWelchFall:
    {
        if (index < half)
            return Hann(i, D);
        // The divisor (L + 1) / 2 keeps the last sample above 0: for L = 8 it is 1 - (3.5 /
        // 4.5)^2, about 0.4.
        const double x = (i - D / 2.0) / ((static_cast<double>(L) + 1.0) / 2.0);
        return 1.0 - x * x;
    }
    case WindowType::Triangular:
        return 1.0 - std::fabs(2.0 * i - L) / (static_cast<double>(L) + 1.0);
    case WindowType::CosineTaper:
    {
        // The taper's position is worked out in single precision.
        const float h = 0.3f * static_cast<float>(D);
        // Each taper covers 15 % of D. x goes from 0 to 1 over the first; at i = D it is 2 / 0.3,
        // about 6.6666665, so the falling argument also runs from 0 to 1 and takes the value from
        // 1 down to 0.
        const float x = 2.0f * static_cast<float>(index) / h;
        if (static_cast<float>(index) < h / 2.0f)
            return 0.5 * (1.0 + std::cos(kPi * static_cast<double>(x - 1.0f)));
        if (i > static_cast<double>(0.85f) * D)
            return 0.5 * (1.0 + std::cos(kPi * static_cast<double>(x - 6.6666665f + 1.0f)));
        return 1.0;
    }
    case WindowType::FlatTop:
    {
        const double a = kTwoPi * i / D;
        const double sum = 1.0 - 1.93 * std::cos(a) + 1.29 * std::cos(2.0 * a) - 0.388 * std::cos(3.0 * a)
                           + 0.0322 * std::cos(4.0 * a);
        return sum / static_cast<double>(4.6f);
    }
    case WindowType::Exponential:
    {
        // The value drops by a factor e for each D / 3 from the centre, so the ends are exp(-1.5),
        // about 0.22.
        const float exponent = static_cast<float>(-std::fabs(i - D / 2.0) / (D / 3.0));
        return std::exp(exponent);
    }
    case WindowType::Kaiser:   // built by KaiserTable
    case WindowType::Zero:
    default:
        return 0.0;
    }
}

bool IsZeroType(WindowType type)
{
    const auto code = static_cast<int32_t>(type);
    return code < 0 || code > 16 || type == WindowType::Zero;
}
} // namespace

double BesselI0Series(double x)
{
    double sum = 0.0;
    double term = 1.0;
    int k = 0;
    do
    {
        sum += term;
        ++k;
        // Each term comes from the one before, so no factorial is needed: x = 3 starts 1, 2.25,
        // 1.27. The loop stops once a term is at most a millionth of the sum.
        term *= x * x / (4.0 * k * k);
    } while (term > sum * 1e-6);
    return sum;
}

std::unique_ptr<AlignedFloatBuffer> KaiserTable(double beta, uint32_t L)
{
    auto table = std::make_unique<AlignedFloatBuffer>(L);
    if (L == 1)
        (*table)[0] = 1.0f;
    if (L < 2)
        return table;
    const double norm = BesselI0Series(beta);
    const double D = static_cast<double>(L) - 1.0;
    for (uint32_t i = 0; i < L; ++i)
    {
        // x goes from -1 to 1, so the root is 0 at both ends and the table starts and ends at 1 /
        // norm, about 0.205 for beta = 3.
        const double x = 2.0 * i / D - 1.0;
        (*table)[i] = static_cast<float>(BesselI0Series(beta * std::sqrt(1.0 - x * x)) / norm);
    }
    return table;
}

std::unique_ptr<AlignedFloatBuffer> MakeWindow(WindowType type, uint32_t L)
{
    if (type == WindowType::Kaiser)
        return KaiserTable(3.0, L);
    auto table = std::make_unique<AlignedFloatBuffer>(L);
    // Nothing is written for these types, so the table keeps what a new AlignedFloatBuffer holds.
    if (IsZeroType(type))
        return table;
    if (L == 1)
    {
        (*table)[0] = 1.0f;
        return table;
    }
    for (uint32_t i = 0; i < L; ++i)
        (*table)[i] = static_cast<float>(WindowValue(type, i, L));
    return table;
}
