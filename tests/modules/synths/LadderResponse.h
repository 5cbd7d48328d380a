#pragma once
// Measuring and predicting the ladder filters' responses: a sine through a filter in 128-sample
// mono blocks, its output amplitude by correlation over whole cycles, and the responses the two
// filters should have, computed here from their definitions (one-pole stages, the state-space
// system on twice the rate, the oversamplers' Butterworth sections).

#include "engine/SignalBuffer.h"
#include "modules/framework/VoderirModule.h"

#include <cmath>
#include <complex>
#include <vector>

namespace ladder_response
{
using Complex = std::complex<double>;
constexpr double kPi = 3.141592653589793;

inline double DB(double gain)
{
    return 20.0 * std::log10(gain);
}

// The module's output for a sine of this amplitude, played in mono blocks for `seconds`.
inline std::vector<float> Play(VoderirModule& module, double hz, int rate, double amplitude, double seconds)
{
    const int total = int(seconds * rate);
    std::vector<float> out;
    out.reserve(size_t(total) + 128);
    SignalBuffer audio(128);
    for (int start = 0; start < total; start += 128)
    {
        MonoBlock* m = audio.AsMono();
        m->count = 128;
        for (int i = 0; i < 128; ++i)
            m->samples[i] = float(amplitude * std::sin(2.0 * kPi * hz * double(start + i) / rate));
        module.ProcessAudio(audio, nullptr);
        out.insert(out.end(), m->samples, m->samples + 128);
    }
    audio.Clear();
    return out;
}

// The amplitude of the component at hz in the last whole cycles of `tail` seconds.
inline double Amplitude(const std::vector<float>& y, double hz, int rate, double tail)
{
    const int cycles = std::max(1, int(tail * hz));
    const int n = int(std::lround(cycles * rate / hz));
    const size_t from = y.size() - size_t(n);
    double c = 0.0, s = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double phase = 2.0 * kPi * hz * double(from + size_t(i)) / rate;
        c += y[from + size_t(i)] * std::cos(phase);
        s += y[from + size_t(i)] * std::sin(phase);
    }
    return 2.0 * std::hypot(c, s) / n;
}

// The gain in dB of a module at hz: settled for a second, measured over the next half second.
inline double MeasuredDB(VoderirModule& module, double hz, int rate, double amplitude)
{
    return DB(Amplitude(Play(module, hz, rate, amplitude, 1.5), hz, rate, 0.5) / amplitude);
}

// The ladder's stage prewarp for a cutoff: its single-precision polynomial in w = pi f / rate.
inline double LadderG(double cutoff, int rate)
{
    const float w = float(cutoff * 2.0 * kPi / rate * 0.5);
    return double(w * (3.1415927f + w * w * (10.108047f + 55.787388f * w * w)));
}

// s x H1^4 / (1 + k H1^4) at hz, H1 the trapezoidal one-pole stage with prewarp g.
inline double LadderDB(double hz, int rate, double g, double k, double saturation)
{
    const Complex zi = std::polar(1.0, -2.0 * kPi * hz / rate);
    const Complex h1 = g * (1.0 + zi) / ((1.0 + g) + (g - 1.0) * zi);
    const Complex h4 = h1 * h1 * h1 * h1;
    return DB(std::abs(saturation * h4 / (1.0 + k * h4)));
}

// One oversampler cascade (four Butterworth sections at 0.49 of the base rate, on factor x the
// rate) at hz of the base rate.
inline Complex Cascade(double hz, int rate, int factor)
{
    const double q[4] = { 0.50979584, 0.6013458, 0.8999787, 2.5629346 };
    const double K = std::tan(kPi * 0.49 / factor);
    const Complex zi = std::polar(1.0, -2.0 * kPi * hz / (double(rate) * factor));
    Complex h = 1.0;
    for (double Q : q)
    {
        const double norm = 1.0 / (1.0 + K / Q + K * K);
        const double b0 = K * K * norm, a1 = 2.0 * (K * K - 1.0) * norm, a2 = (1.0 - K / Q + K * K) * norm;
        h *= b0 * (1.0 + 2.0 * zi + zi * zi) / (1.0 + a1 * zi + a2 * zi * zi);
    }
    return h;
}

// x solving m x = b for a 4 x 4 complex system (Gaussian elimination with pivoting).
inline void Solve(Complex m[4][4], Complex b[4])
{
    for (int c = 0; c < 4; ++c)
    {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(m[r][c]) > std::abs(m[p][c]))
                p = r;
        std::swap(m[c], m[p]);
        std::swap(b[c], b[p]);
        for (int r = 0; r < 4; ++r)
            if (r != c)
            {
                const Complex f = m[r][c] / m[c][c];
                for (int k = 0; k < 4; ++k)
                    m[r][k] -= f * m[c][k];
                b[r] -= f * b[c];
            }
    }
    for (int r = 0; r < 4; ++r)
        b[r] /= m[r][r];
}

// The linear state-space ladder (damping a, resonance b, cutoff f) bilinear on twice the rate,
// Cd (zI - M)^-1 Nd + Dd with the direct term left out as the filter does, times both cascades.
inline double StateSpaceDB(double hz, int rate, double a, double b, double cutoff)
{
    const double A[4][4] = { { -2 * a, 1, 0, 4 * b * a * a }, { -1, 0, 0, 0 }, { 0, -1, -2 * a, 1 }, { 0, 0, -1, 0 } };
    const double g = std::tan(std::min(kPi * cutoff / (2.0 * rate), 0.49 * kPi));
    // H = (I - gA)^-1 by columns: solve (I - gA) h_j = e_j.
    double H[4][4];
    for (int j = 0; j < 4; ++j)
    {
        Complex m[4][4], e[4];
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
                m[r][c] = (r == c ? 1.0 : 0.0) - g * A[r][c];
            e[r] = r == j ? 1.0 : 0.0;
        }
        Solve(m, e);
        for (int r = 0; r < 4; ++r)
            H[r][j] = e[r].real();
    }
    double HA[4][4] = {}, M[4][4], Nd[4], Cd[4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                HA[r][c] += H[r][k] * A[k][c];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            M[r][c] = (r == c ? 1.0 : 0.0) + 2.0 * g * HA[r][c];
        Nd[r] = 2.0 * g * H[r][0];
        Cd[r] = -((r == 3 ? 1.0 : 0.0) + g * HA[3][r]);
    }
    const Complex z = std::polar(1.0, 2.0 * kPi * hz / (2.0 * rate));
    Complex m[4][4], v[4];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            m[r][c] = (r == c ? z : Complex(0.0)) - M[r][c];
        v[r] = Nd[r];
    }
    Solve(m, v);
    Complex h = 0.0;
    for (int r = 0; r < 4; ++r)
        h += Cd[r] * v[r];
    return DB(std::abs(h * Cascade(hz, rate, 2) * Cascade(hz, rate, 2)));
}
}
