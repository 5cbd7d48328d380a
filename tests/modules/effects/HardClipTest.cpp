// The hard clipper under its three policies, and the tanh ladder lowpass.
#include "modules/effects/HardClip.h"
#include "modules/effects/TanhLadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
template <typename Policy>
std::vector<float> Clip(std::vector<float> x)
{
    HardClip<Policy> c;
    c.Prepare(44100, 128);
    c.Process(x.data(), int(x.size()));
    return x;
}

double SineAmplitudeThroughLadder(double hz, double cutoff, double amplitude)
{
    TanhLadderFilter f;
    f.fs = 44100.0;
    double peak = 0.0;
    for (int i = 0; i < 44100; ++i)
    {
        const double y = f.Process(amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0), cutoff, 0.0);
        if (i > 22050)
            peak = std::max(peak, std::abs(y));
    }
    return peak / amplitude;
}
}

TEST(HardClip, PlainClippingByTable)
{
    EXPECT_EQ(Clip<StandardNL>({ -3.0f, -1.0f, 0.5f, 1.0f, 3.0f }), (std::vector<float> { -1.0f, -1.0f, 0.5f, 1.0f, 1.0f }));
}

TEST(HardClip, FirstOrderTakesTheMidpointForConstantsAndTheLinearRegion)
{
    for (float c : { -2.5f, -0.3f, 0.7f, 1.0f, 4.0f })
    {
        const auto y = Clip<ADAA1>({ c, c, c });
        EXPECT_EQ(y[1], std::min(1.0f, std::max(-1.0f, c))) << c;
        EXPECT_EQ(y[2], y[1]) << c;
    }
    const auto y = Clip<ADAA1>({ 0.2f, 0.6f });
    EXPECT_NEAR(y[1], 0.4f, 1e-6f);
    // Across the corner the first-order output is the mean of f over the step.
    const auto corner = Clip<ADAA1>({ 0.0f, 3.0f });
    EXPECT_NEAR(corner[1], (3.0 - 0.5) / 3.0, 1e-6);
}

TEST(HardClip, SecondOrderMidpointBranchAndLinearRegion)
{
    // x2 equal to the new input, x1 different: m = x, delta = 0, the output is f(x).
    for (const auto& [a, b] : { std::pair { 0.5f, 0.9f }, std::pair { 2.0f, 0.0f }, std::pair { -3.0f, 1.5f } })
        EXPECT_FLOAT_EQ(Clip<ADAA2>({ a, b, a })[2], std::min(1.0f, std::max(-1.0f, a))) << a << " " << b;
    // A ramp inside +-1 comes out delayed by one sample, unchanged in slope.
    const auto ramp = Clip<ADAA2>({ 0.0f, 0.1f, 0.2f, 0.3f, 0.4f });
    for (int i = 2; i < 5; ++i)
        EXPECT_NEAR(ramp[size_t(i)], 0.1f * float(i - 1), 1e-5f) << i;
}

TEST(HardClip, AntiderivativesAreContinuousAtTheCorners)
{
    HardClip<StandardNL> c;
    EXPECT_DOUBLE_EQ(c.F1(1.0), 0.5);
    EXPECT_DOUBLE_EQ(c.F2(1.0), 1.0 / 6.0);
    for (double side : { 1.0, -1.0 })
    {
        const double in = side * (1.0 - 1e-9), out = side * (1.0 + 1e-9);
        EXPECT_NEAR(c.F1(in), c.F1(out), 1e-8) << side;
        EXPECT_NEAR(c.F2(in), c.F2(out), 1e-8) << side;
        EXPECT_NEAR(c.F1(out), 0.5, 1e-8) << side;
        EXPECT_NEAR(c.F2(out), side / 6.0, 1e-8) << side;
    }
}

TEST(HardClip, PrepareReturnsTheHistoryToSilence)
{
    const std::vector<float> input = { 0.9f, -2.0f, 0.3f, 5.0f, -0.1f };
    HardClip<ADAA2> used;
    std::vector<float> warm = { 3.0f, -4.0f, 0.7f };
    used.Process(warm.data(), 3);
    used.Prepare(48000, 64);
    std::vector<float> x = input;
    used.Process(x.data(), int(x.size()));
    EXPECT_EQ(x, Clip<ADAA2>(input));
    EXPECT_EQ(used.x1, double(input.back()));
}

TEST(TanhLadderFilter, UnityAtDcAndFourPoleRollOff)
{
    TanhLadderFilter f;
    f.fs = 44100.0;
    double y = 0.0;
    for (int i = 0; i < 20000; ++i)
        y = f.Process(0.3, 1000.0, 0.0);
    EXPECT_NEAR(y, 0.3, 1e-9);

    EXPECT_NEAR(SineAmplitudeThroughLadder(1000.0, 1000.0, 0.001), 0.25, 0.01);
    EXPECT_LT(20.0 * std::log10(SineAmplitudeThroughLadder(10000.0, 1000.0, 0.001)), -80.0);
}

TEST(TanhLadderFilter, OneTangentPerCutoff)
{
    TanhLadderFilter f;
    f.fs = 44100.0;
    const long before = TanhLadderFilter::TangentsComputed();
    for (int i = 0; i < 100; ++i)
        f.Process(0.1, 5000.0, 0.375);
    EXPECT_EQ(TanhLadderFilter::TangentsComputed() - before, 1);
    f.Process(0.1, 6000.0, 0.375);
    f.Process(0.1, 6000.0, 0.375);
    EXPECT_EQ(TanhLadderFilter::TangentsComputed() - before, 2);
    EXPECT_NE(f.s[0], 0.0) << "a new cutoff keeps the stage states";
    EXPECT_NEAR(f.g, std::tan(M_PI * 6000.0 / 44100.0), 1e-15);
}
