#include "modules/synths/VALadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace va_ladder_filter_test
{

namespace
{
constexpr double kPi = 3.141592653589793;

// A ladder set up the way its owners do it: rates, stage flags, mode, reset, resonance, cutoff.
VALadderFilter Ladder(double cutoff, double rate = 44100.0, int mode = 0, double resonance = 0.0)
{
    VALadderFilter l;
    l.sampleRate = rate;
    l.T = 1.0 / rate;
    for (auto& s : l.stages)
        s.sampleRate = rate;
    l.mode = mode;
    l.Reset();
    l.SetResonance(resonance);
    l.cutoff = cutoff;
    l.UpdateCoefficients();
    return l;
}

// The ladder's steady gain for a sine (or DC when hz is 0, the alternating sequence when hz is half
// the rate) after it settled.
double Gain(VALadderFilter l, double hz, double rate = 44100.0)
{
    const int settle = 20000, measure = 20000;
    double peak = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double x = hz == 0.0 ? 1.0 : (2.0 * hz == rate ? (i % 2 ? -1.0 : 1.0) : std::sin(2.0 * kPi * hz * i / rate));
        const double y = l.Tick(x);
        if (i >= settle)
            peak = std::max(peak, std::abs(y));
    }
    return peak;
}
}

TEST(VALadderFilter, CoefficientsOfA500HzCutoffAt44100Hz)
{
    const VALadderFilter l = Ladder(500.0);
    const double G = l.stages[0].alpha;
    const double g = G / (1.0 - G);
    EXPECT_NEAR(g, 0.11236, 5e-6);
    EXPECT_NEAR(G, 0.10101, 5e-6);
    EXPECT_NEAR(l.stages[3].beta, 1.0 / (1.0 + g), 1e-12);
    EXPECT_NEAR(l.stages[0].beta, G * G * G / (1.0 + g), 1e-12);
    EXPECT_NEAR(l.gamma, G * G * G * G, 1e-15);
    // The single-precision prewarp polynomial of w = pi f / fs.
    const float w = float(500.0 * kPi / 44100.0);
    EXPECT_NEAR(w, 0.035619, 1e-6);
    EXPECT_EQ(g, double(w * (3.1415927f + w * w * (10.108047f + 55.787388f * w * w))));
}

TEST(VALadderFilter, FeedbackAmountIsClampedToZeroTo388)
{
    struct Case
    {
        double offsetShare, input, k;
    };
    for (const Case c : { Case { 0.1, 1.0, 3.88 }, Case { 0.1, -1.0, 0.0 }, Case { 0.1, 0.0, 0.388 },
                          Case { 0.25, 0.0, 0.97 }, Case { 0.1, 0.5, 2.388 } })
    {
        VALadderFilter l = Ladder(500.0, 44100.0, 0, c.offsetShare);
        l.resonanceInput = c.input;
        l.UpdateCoefficients();
        EXPECT_NEAR(l.k, c.k, 1e-12);
        EXPECT_NEAR(l.alpha0, 1.0 / (1.0 + c.k * l.gamma), 1e-12);
    }
}

TEST(VALadderFilter, AnUnforcedUpdateWithTheSameCutoffChangesNothing)
{
    VALadderFilter l = Ladder(800.0, 44100.0, 0, 0.1);
    l.kOffset = 2.0;
    l.mode = 4;
    l.UpdateCoefficients();
    EXPECT_NEAR(l.k, 0.388, 1e-12);
    EXPECT_EQ(l.w4, 1.0);
    EXPECT_EQ(l.w0, 0.0);
    l.SetResonance(0.5); // forces the next update
    l.UpdateCoefficients();
    EXPECT_NEAR(l.k, 1.94, 1e-12);
    EXPECT_EQ(l.w0, 1.0); // mode 4 now in use
}

// Linear (no drive), no feedback: the response of each mix at DC and at half the rate, and mode 7
// as mode 0.
TEST(VALadderFilter, TheSixModesPassOrStopLowAndHighFrequencies)
{
    struct Case
    {
        int mode;
        double dc, nyquist;
    };
    const Case cases[] = { { 0, 1, 0 }, { 1, 1, 0 }, { 2, 0, 0 }, { 3, 0, 0 }, { 4, 0, 1 }, { 5, 0, 1 }, { 7, 1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const VALadderFilter l = Ladder(2000.0, 44100.0, c.mode);
        EXPECT_NEAR(Gain(l, 0.0), c.dc, 1e-6);
        EXPECT_NEAR(Gain(l, 22050.0), c.nyquist, 1e-6);
    }
    // Band-passes pass their middle: the four-pole one at the stage cutoff.
    EXPECT_GT(Gain(Ladder(2000.0, 44100.0, 2), 6000.0), 0.2);

    VALadderFilter zero = Ladder(1500.0, 44100.0, 0), seven = Ladder(1500.0, 44100.0, 7);
    for (int i = 0; i < 300; ++i)
    {
        const double x = std::sin(i * 0.3) + 0.2;
        ASSERT_EQ(zero.Tick(x), seven.Tick(x));
    }
}

// Four trapezoidal stages each give -3.01 dB where tan(pi f / fs) equals g.
TEST(VALadderFilter, FourPoleLowPassIsMinus12dBWhereTheStagesAreAtTheirCorner)
{
    for (double cutoff : { 300.0, 500.0, 1000.0 })
    {
        const VALadderFilter l = Ladder(cutoff);
        const double G = l.stages[0].alpha, g = G / (1.0 - G);
        const double f = std::atan(g) * 44100.0 / kPi;
        EXPECT_NEAR(20.0 * std::log10(Gain(l, f)), -12.04, 0.02) << cutoff;
    }
}

// The saturator's three cases against a linear twin fed the same input.
TEST(VALadderFilter, TheSaturatorIsLinearBlendedOrFullTanh)
{
    struct Case
    {
        double drive, offset;
        double (*expected)(double h);
    };
    const Case cases[] = {
        { 0.0, 0.0, [](double h) { return h; } },
        { 0.0, 0.005, [](double h) { return h; } },
        { 0.25, 0.0, [](double h) { return 0.5 * h + 0.5 * double(std::tanh(float(3.5 * h))); } },
        { 1.0, 0.1, [](double h) { return double(std::tanh(float(7.35 * h))); } },
        { 1.0, 1.0, [](double h) { return double(std::tanh(float(10.5 * h))); } },
        { -3.0, 0.0, [](double h) { return h; } },
    };
    for (const auto& c : cases)
    {
        VALadderFilter linear = Ladder(3000.0, 176400.0), driven = Ladder(3000.0, 176400.0);
        driven.drive = c.drive;
        driven.driveOffset = c.offset;
        for (int i = 0; i < 500; ++i)
        {
            const double x = 0.8 * std::sin(i * 0.05);
            const double h = linear.Tick(x);
            ASSERT_NEAR(driven.Tick(x), c.expected(h), 1e-6) << "drive " << c.drive << " offset " << c.offset;
        }
    }
}

TEST(VAOnePoleFilter, AHighPassStageReturnsItsInputLessTheLowPass)
{
    VAOnePoleFilter low, high;
    low.alpha = high.alpha = 0.25;
    high.lowPassOutput = false;
    const double xs[] = { 1.0, 0.5, -0.25, 0.0, 2.0 };
    for (double x : xs)
    {
        const double lp = low.Tick(x);
        EXPECT_DOUBLE_EQ(high.Tick(x), x - lp);
    }
    // The feedback input and its weights enter as stated.
    VAOnePoleFilter f;
    f.alpha = 0.5;
    f.beta = 2.0;
    f.feedback = 0.1;
    f.delta = 3.0;
    f.epsilon = 0.5;
    f.z1 = 0.2;
    const double feedbackOutput = 2.0 * (0.2 + 0.1 * 3.0);
    EXPECT_DOUBLE_EQ(f.FeedbackOutput(), feedbackOutput);
    const double in = 1.0 + 0.1 + 0.5 * feedbackOutput;
    const double v = (in - 0.2) * 0.5;
    EXPECT_DOUBLE_EQ(f.Tick(1.0), v + 0.2);
}
} // namespace va_ladder_filter_test
