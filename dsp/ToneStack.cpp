/*
 * Turns three knob positions into a third-order recursive filter and runs it sample by sample.
 * SetValues clamps the knobs, has AnalogTransfer build the polynomials in s and maps them to the
 * z^-1 coefficients that both Process and Magnitude read. The coefficients are rewritten in place
 * without a lock, so SetValues and Process must not overlap on two threads.
 */
#include "dsp/ToneStack.h"

#include <algorithm>
#include <complex>

namespace
{
constexpr double kPi = 3.14159265358979323846;

double Unit(double x) noexcept
{
    // NaN fails the comparison and becomes 0; std::min alone would hand it on to the coefficients.
    return x >= 0.0 ? std::min(x, 1.0) : 0.0;
}

// (1 - z^-1)^k (1 + z^-1)^(3 - k) as coefficients of z^0 .. z^-3.
std::array<double, 4> BilinearTerm(int k) noexcept
{
    std::array<double, 4> p { 1.0, 0.0, 0.0, 0.0 };
    for (int i = 0; i < 3; ++i)
    {
        const double sign = i < k ? -1.0 : 1.0;
        // j runs downwards so that p[j - 1] still holds its value from before this factor. For k =
        // 1 the rows are 1 -1 0 0, then 1 0 -1 0, then 1 1 -1 -1.
        for (int j = 3; j > 0; --j)
            p[size_t(j)] += sign * p[size_t(j - 1)];
    }
    return p;
}
}

ToneStack::ToneStack(double sampleRate) : rate(sampleRate)
{
    SetValues(0.5, 0.5, 0.5);
}

ToneStack::Analog ToneStack::AnalogTransfer(double l, double m, double t, const Components& k) noexcept
{
    const double R1 = k.r1, R2 = k.r2, R3 = k.r3, R4 = k.r4, C1 = k.c1, C2 = k.c2, C3 = k.c3;
    Analog h;
    // With no constant term the numerator vanishes at s = 0, so DC is blocked, and the bilinear
    // mapping keeps that zero.
    h.b[0] = 0.0;
    h.b[1] = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    h.b[2] = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m * m * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
             + m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
             + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4)
             + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3)
             + (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    h.b[3] = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4)
             - m * m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
             + m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
             + t * C1 * C2 * C3 * R1 * R3 * R4 - t * m * C1 * C2 * C3 * R1 * R3 * R4
             + t * l * C1 * C2 * C3 * R1 * R2 * R4;
    h.a[0] = 1.0;
    h.a[1] = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    // Knobs within [0, 1] keep this positive: the squared middle terms pair up as m (1 - m), and
    // the negative C2 C3 R3 R4 term at most cancels its twin in the last bracket.
    h.a[2] = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
             + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3)
             - m * m * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
             + l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4)
             + (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 + C1 * C3 * R3 * R4
                + C2 * C3 * R3 * R4);
    h.a[3] = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4)
             - m * m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
             + m * (C1 * C2 * C3 * R3 * R3 * R4 + C1 * C2 * C3 * R1 * R3 * R3 - C1 * C2 * C3 * R1 * R3 * R4)
             + l * C1 * C2 * C3 * R1 * R2 * R4 + C1 * C2 * C3 * R1 * R3 * R4;
    return h;
}

void ToneStack::SetValues(double l, double m, double t) noexcept
{
    low = Unit(l);
    middle = Unit(m);
    high = Unit(t);
    const Analog h = AnalogTransfer(low, middle, high);
    // s = c (1 - z^-1) / (1 + z^-1), times (1 + z^-1)^3.
    const double c = 2.0 * rate;
    std::array<double, 4> num {}, den {};
    double ck = 1.0;
    for (int k = 0; k < 4; ++k, ck *= c)
    {
        const std::array<double, 4> term = BilinearTerm(k);
        for (size_t j = 0; j < 4; ++j)
        {
            num[j] += h.b[size_t(k)] * ck * term[j];
            den[j] += h.a[size_t(k)] * ck * term[j];
        }
    }
    for (size_t j = 0; j < 4; ++j)
    {
        // Process leaves out a[0], so everything is scaled to make it 1. At a positive rate den[0]
        // is the sum of a[k] c^k, at least 1.
        b[j] = num[j] / den[0];
        a[j] = den[j] / den[0];
    }
}

float ToneStack::Process(float input) noexcept
{
    const double x = input;
    const double y = b[0] * x + state[0];
    // Transposed direct form II: each line reads the next state before that one is overwritten, so
    // the order matters.
    state[0] = b[1] * x - a[1] * y + state[1];
    state[1] = b[2] * x - a[2] * y + state[2];
    state[2] = b[3] * x - a[3] * y;
    return float(y);
}

void ToneStack::Reset() noexcept
{
    state.fill(0.0);
}

double ToneStack::Magnitude(double hz) const
{
    // At hz = rate / 2 this is -1, where only the s^3 terms survive and the result is |b3 / a3| of
    // the analog transfer.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
    std::complex<double> n = 0.0, d = 0.0, p = 1.0;
    for (size_t k = 0; k < 4; ++k, p *= z1)
    {
        n += b[k] * p;
        d += a[k] * p;
    }
    return std::abs(n / d);
}
