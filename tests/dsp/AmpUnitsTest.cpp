// The pre-amp's units against their references: the Butterworth sections against the analog
// prototypes, the 2x interpolator's DC and delay, the tone stack's digital response against its
// analog transfer function, and the triode stage against an independent solve of its circuit.
#include "dsp/IIRSections.h"
#include "dsp/ToneStack.h"
#include "dsp/TriodeStage.h"
#include "dsp/TwoTimesInterpolator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

double DB(double x)
{
    return 20.0 * std::log10(x);
}

// Peak amplitude of a sine after it has settled, run through process.
double SineGain(const std::function<double(double)>& process, double hz, double rate, double amplitude = 1.0)
{
    const int settle = int(rate * 0.2), measure = int(rate * 0.05);
    double peak = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double y = process(amplitude * std::sin(2.0 * kPi * hz * i / rate));
        if (i >= settle)
            peak = std::max(peak, std::abs(y));
    }
    return peak / amplitude;
}

// The tube model written out again: grid current and cathode current.
double Softplus(double x)
{
    return x > 30.0 ? x : std::log(1.0 + std::exp(x));
}
double Ig(double vgk)
{
    return 3.263e-4 * std::pow(Softplus(11.99 * vgk) / 11.99, 1.156) + 3.917e-8;
}
double Ik(double vpk, double vgk)
{
    return 1.371e-3 * std::pow(Softplus(4.56 * (vpk / 83.9 + vgk)) / 4.56, 1.349);
}

double Bisect(const std::function<double(double)>& f, double lo, double hi)
{
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if ((f(mid) > 0.0) == (f(lo) > 0.0))
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

struct DCPoint
{
    double vk, vgk, vp;
};

// Nested bisections on the DC equations: grid (-(vk + vgk)/Rg = Ig), plate ((300 - vp)/Rp = Ik - Ig)
// and cathode (Ik = vk/Rk).
DCPoint SolveDC()
{
    DCPoint p {};
    const auto inner = [&](double vk) {
        p.vk = vk;
        p.vgk = Bisect([&](double vgk) { return -(vk + vgk) / 220e3 - Ig(vgk); }, -vk - 1.0, 1.0);
        p.vp = Bisect([&](double vp) { return (300.0 - vp) / 200e3 - (Ik(vp - vk, p.vgk) - Ig(p.vgk)); }, vk, 300.0);
        return Ik(p.vp - vk, p.vgk) - vk / 1e3;
    };
    const double vk = Bisect(inner, 0.0, 20.0);
    inner(vk);
    return p;
}

Complex Det3(const Complex m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
           + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
}

TEST(AmpUnits, ButterworthSectionsFollowTheirAnalogPrototypesAtTheWarpedFrequency)
{
    struct Case
    {
        bool highPass;
        int order;
        double hz, rate;
    };
    for (const Case c : { Case { true, 2, 60.0, 44100.0 }, Case { false, 3, 17000.0, 88200.0 }, Case { true, 2, 60.0, 48000.0 } })
    {
        const IIRSections f = c.highPass ? IIRSections::ButterworthHighPass(c.order, c.hz, c.rate)
                                         : IIRSections::ButterworthLowPass(c.order, c.hz, c.rate);
        EXPECT_EQ(f.NumSections(), (c.order + 1) / 2);
        for (const double hz : { 10.0, 30.0, 60.0, 120.0, 1000.0, 8000.0, 17000.0, 25000.0, 40000.0 })
        {
            if (hz >= c.rate / 2)
                continue;
            const double w = std::tan(kPi * hz / c.rate) / std::tan(kPi * c.hz / c.rate);
            const double ratio = c.highPass ? 1.0 / w : w;
            const double analog = 1.0 / std::sqrt(1.0 + std::pow(ratio, 2 * c.order));
            EXPECT_NEAR(DB(f.Magnitude(hz, c.rate)), DB(analog), 0.01) << c.order << " " << hz;
        }
        // The recurrence runs the designed sections: a sine comes out at the designed level.
        for (const double hz : { 60.0, 1000.0, 17000.0 })
        {
            IIRSections run = f;
            const double gain = SineGain([&](double x) { return run.Process(float(x)); }, hz, c.rate);
            EXPECT_NEAR(DB(gain), DB(f.Magnitude(hz, c.rate)), 0.05) << hz;
        }
    }
}

TEST(AmpUnits, TheInterpolatorPassesDCAndDelaysByItsLookAhead)
{
    TwoTimesInterpolator up;
    float pair[2];
    for (int i = 0; i < 20; ++i)
        up.Process(1.0f, pair);
    EXPECT_NEAR(pair[0], 1.0f, 1e-5f);
    EXPECT_NEAR(pair[1], 1.0f, 1e-5f);

    // An impulse comes out centred on the output sample of its input three samples later: the
    // response is symmetric about it (to the small jumps of the optimised kernel) and peaks there.
    up.Reset();
    std::vector<float> out;
    for (int n = 0; n < 12; ++n)
    {
        up.Process(n == 0 ? 1.0f : 0.0f, pair);
        out.insert(out.end(), pair, pair + 2);
    }
    const int centre = 2 * TwoTimesInterpolator::kLatency;
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), centre);
    for (int k = 1; k <= centre; ++k)
        EXPECT_NEAR(out[size_t(centre + k)], out[size_t(centre - k)], 1e-4f) << k;
    for (size_t k = 2 * centre + 1; k < out.size(); ++k)
        EXPECT_EQ(out[k], 0.0f) << k;

    // A slow sine: the even outputs are the input three samples back, the odd ones halfway on.
    up.Reset();
    const double hz = 100.0, rate = 44100.0;
    const auto x = [&](double n) { return std::sin(2.0 * kPi * hz * n / rate); };
    for (int n = 0; n < 1000; ++n)
    {
        up.Process(float(x(n)), pair);
        if (n < 10)
            continue;
        EXPECT_NEAR(pair[0], x(n - TwoTimesInterpolator::kLatency), 1e-4) << n;
        EXPECT_NEAR(pair[1], x(n - TwoTimesInterpolator::kLatency + 0.5), 1e-4) << n;
    }
    EXPECT_EQ(Decimator::Process(pair), pair[0]);
}

TEST(AmpUnits, TheToneStackMatchesItsAnalogTransferFunctionBelowTwoKilohertz)
{
    const double rate = 44100.0;
    std::vector<std::array<double, 3>> settings { { 0.5, 0.5, 0.5 } };
    for (int corner = 0; corner < 8; ++corner)
        settings.push_back({ double(corner & 1), double(corner >> 1 & 1), double(corner >> 2 & 1) });
    ToneStack tone(rate);
    for (const auto& s : settings)
    {
        tone.SetValues(s[0], s[1], s[2]);
        const ToneStack::Analog h = ToneStack::AnalogTransfer(s[0], s[1], s[2]);
        const auto analog = [&](double hz) {
            const Complex jw(0.0, 2.0 * kPi * hz);
            Complex n = 0.0, d = 0.0, p = 1.0;
            for (size_t k = 0; k < 4; ++k, p *= jw)
            {
                n += h.b[k] * p;
                d += h.a[k] * p;
            }
            return std::abs(n / d);
        };
        for (double hz = 20.0; hz <= 2000.0; hz *= 1.25)
            EXPECT_NEAR(DB(tone.Magnitude(hz)), DB(analog(hz)), 0.1) << s[0] << s[1] << s[2] << " " << hz;
        if (s[1] == 0.0 && s[2] == 0.0)
        {
            // Without pre-warping the treble-off corners bend down at 10 kHz.
            const double bend = DB(tone.Magnitude(10000.0)) - DB(analog(10000.0));
            EXPECT_NEAR(bend, -1.6, 0.15) << s[0];
        }
        // The recurrence runs the computed coefficients.
        ToneStack run = tone;
        run.Reset();
        EXPECT_NEAR(DB(SineGain([&](double x) { return run.Process(float(x)); }, 500.0, rate)), DB(tone.Magnitude(500.0)), 0.05);
    }
}

TEST(AmpUnits, ToneStackValuesAreClampedAndAChangeKeepsTheHistory)
{
    ToneStack tone(44100.0);
    tone.SetValues(2.0, -1.0, std::nan(""));
    EXPECT_EQ(tone.Low(), 1.0);
    EXPECT_EQ(tone.Middle(), 0.0);
    EXPECT_EQ(tone.High(), 0.0);

    ToneStack a(44100.0), b(44100.0);
    for (int i = 0; i < 100; ++i)
        a.Process(std::sin(0.05f * float(i)));
    a.SetValues(0.2, 0.7, 0.9);
    b.SetValues(0.2, 0.7, 0.9);
    // Same coefficients, but a still rings with what came before.
    EXPECT_NE(a.Process(0.0f), 0.0f);
    EXPECT_EQ(b.Process(0.0f), 0.0f);
}

TEST(AmpUnits, TheTriodeRestsAtItsDCPointAndAmplifiesAsItsSmallSignalCircuit)
{
    const DCPoint dc = SolveDC();
    const TriodeStage::Nodes op = TriodeStage::OperatingPoint();
    EXPECT_NEAR(op.cathode, dc.vk, 1e-6);
    EXPECT_NEAR(op.grid - op.cathode, dc.vgk, 1e-6);
    EXPECT_NEAR(op.plate, dc.vp, 1e-5);
    EXPECT_GT(op.plate, 100.0);
    EXPECT_LT(op.plate, 290.0);

    // At rest the stage stays put.
    const double rate = 88200.0;
    TriodeStage stage(rate);
    for (int i = 0; i < 1000; ++i)
        EXPECT_NEAR(stage.Process(0.0), 0.0, 1e-9);

    // Small-signal gain from the tube's slopes at the DC point, solved on the circuit's nodes.
    const double h = 1e-6;
    const double gm = (Ik(dc.vp - dc.vk, dc.vgk + h) - Ik(dc.vp - dc.vk, dc.vgk - h)) / (2 * h);
    const double gp = (Ik(dc.vp - dc.vk + h, dc.vgk) - Ik(dc.vp - dc.vk - h, dc.vgk)) / (2 * h);
    const double gg = (Ig(dc.vgk + h) - Ig(dc.vgk - h)) / (2 * h);
    for (const double hz : { 100.0, 1000.0, 5000.0 })
    {
        const Complex jw(0.0, 2.0 * kPi * hz);
        const Complex yk = 1.0 / 1e3 + jw * 1e-6;
        const Complex zo = 220e3 + 1.0 / (jw * 22e-9);
        // Unknowns vg, vk, vp for vin = 1: grid, cathode and plate currents.
        const Complex m[3][3] = {
            { -1.0 / 220e3 - gg, gg, 0.0 },
            { gm, -gm - gp - yk, gp },
            { -(gm - gg), gm + gp - gg, -1.0 / 200e3 - gp - 1.0 / zo },
        };
        const Complex rhs[3] = { -1.0 / 220e3, 0.0, 0.0 };
        Complex mp[3][3];
        std::copy(&m[0][0], &m[0][0] + 9, &mp[0][0]);
        for (int r = 0; r < 3; ++r)
            mp[r][2] = rhs[r];
        const Complex vp = Det3(mp) / Det3(m);
        const double expected = std::abs(vp * 220e3 / zo);

        TriodeStage run(rate);
        const double gain = SineGain([&](double x) { return run.Process(x); }, hz, rate, 0.01);
        EXPECT_NEAR(gain / expected, 1.0, 0.01) << hz;
        EXPECT_GT(gain, 10.0);
    }
}

TEST(AmpUnits, TheTriodeClipsAsymmetricallyAndCompressesAtHighDrive)
{
    const double rate = 88200.0;
    struct Shape
    {
        double high = 0.0, low = 0.0, second = 0.0, third = 0.0; // peaks, harmonics over the fundamental
    };
    const auto shape = [&](double amplitude) {
        TriodeStage stage(rate);
        Shape s;
        Complex h[3] = {};
        for (int i = 0; i < int(rate * 0.3); ++i)
        {
            const double t = i / rate;
            const double y = stage.Process(amplitude * std::sin(2.0 * kPi * 220.0 * t));
            if (i < int(rate * 0.2))
                continue;
            s.high = std::max(s.high, y);
            s.low = std::max(s.low, -y);
            for (int k = 0; k < 3; ++k)
                h[k] += y * std::polar(1.0, -2.0 * kPi * 220.0 * (k + 1) * t);
        }
        EXPECT_EQ(stage.Unconverged(), 0) << amplitude;
        s.second = std::abs(h[1]) / std::abs(h[0]);
        s.third = std::abs(h[2]) / std::abs(h[0]);
        return s;
    };
    const Shape quiet = shape(0.05), loud = shape(1.0), hot = shape(20.0), hotter = shape(40.0);
    EXPECT_LT(quiet.second, 0.002);
    EXPECT_LT(quiet.third, 0.001);
    EXPECT_GT(loud.high / loud.low, 1.08); // the plate swings further up than down
    EXPECT_GT(loud.second, 0.02);
    EXPECT_GT(hot.third, 0.2); // hard clipping
    EXPECT_LT(std::max(hotter.high, hotter.low), 1.15 * std::max(hot.high, hot.low));
    EXPECT_LT(std::max(hotter.high, hotter.low), 300.0);
}
