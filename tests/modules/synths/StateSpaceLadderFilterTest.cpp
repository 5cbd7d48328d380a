// The ZAVE filter's parts: its parameter laws, the oversamplers' Butterworth cascades, the
// bilinear state-space coefficients, and the module's small-signal response against the system
// it is meant to be, computed here.
#include "LadderResponse.h"

#include "modules/framework/FakeModuleAPI.h"
#include "modules/synths/StateSpaceLadderFilter.h"
#include "modules/synths/WernerMoogModule.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ladder_response;

TEST(ZaveFilterLaws, KnobValuesGiveCutoffAngleDriveAndMakeup)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    EXPECT_NEAR(WernerMoogModule::CutoffHz(0.5), 632.456, 1e-3);
    EXPECT_DOUBLE_EQ(WernerMoogModule::CutoffHz(0.0), 20.0);
    EXPECT_NEAR(WernerMoogModule::CutoffHz(1.0), 20000.0, 1e-9);
    EXPECT_NEAR(WernerMoogModule::Angle(WernerMoogModule::CutoffHz(1.0), 44100), 0.712, 5e-4);
    // At rates of 20 kHz and less the angle would reach tan's pole.
    EXPECT_DOUBLE_EQ(WernerMoogModule::Angle(20000.0, 20000), 0.49 * kPi);
    EXPECT_DOUBLE_EQ(WernerMoogModule::Angle(20000.0, 8000), 0.49 * kPi);
    EXPECT_DOUBLE_EQ(WernerMoogModule::Drive(0.0), 0.1);
    EXPECT_DOUBLE_EQ(WernerMoogModule::Makeup(0.1), 1.0);
    EXPECT_NEAR(WernerMoogModule::Drive(1.0), 10.0, 1e-12);
    EXPECT_NEAR(WernerMoogModule::Makeup(10.0), 5.623, 1e-3);
    struct Case
    {
        double value, cutoff, resonance, damping, drive;
    };
    const Case ends[] = { { nan, 20.0, 0.0, 0.25, 0.1 },         { inf, 20.0, 0.0, 0.25, 0.1 },
                          { -inf, 20.0, 0.0, 0.25, 0.1 },        { -3.0, 20.0, 0.0, 0.25, 0.1 },
                          { 1e40, 20000.0, 1.0, 1.25, 10.0 },   { 0.5, 632.456, 0.5, 0.5, 0.1 * std::pow(100.0, std::pow(0.5, 0.33)) } };
    for (const Case& c : ends)
    {
        EXPECT_NEAR(WernerMoogModule::CutoffHz(c.value), c.cutoff, 1e-3) << c.value;
        EXPECT_DOUBLE_EQ(WernerMoogModule::Resonance(c.value), c.resonance) << c.value;
        EXPECT_DOUBLE_EQ(WernerMoogModule::Damping(c.value), c.damping) << c.value;
        EXPECT_NEAR(WernerMoogModule::Drive(c.value), c.drive, 1e-12) << c.value;
    }
}

TEST(ZaveOversampling, CascadesAreEighthOrderButterworthsAtFortyNinePercentOfTheBaseRate)
{
    Oversampling<1> by1;
    by1.Prepare(44100.0f);
    // K = tan(0.49 pi) on the base rate: b0 = K^2 norm, a2 from the same K and Q.
    const double K = std::tan(0.49 * kPi);
    EXPECT_NEAR(K, 31.82, 0.005);
    const auto& s0 = by1.UpCascade().sections[0];
    const double norm = 1.0 / (1.0 + K / 0.50979584 + K * K);
    EXPECT_NEAR(s0.b0, K * K * norm, 1e-6);
    EXPECT_NEAR(s0.a2, (1.0 - K / 0.50979584 + K * K) * norm, 1e-6);

    // Factor 2: -3.01 dB at the corner, flat far below it, measured through the first cascade.
    for (double share : { 0.49, 0.05 })
    {
        Oversampling<2> by2;
        by2.Prepare(44100.0f);
        std::vector<float> y;
        const double hz = share * 44100.0;
        // A sine on the doubled rate through a copy of the first cascade.
        BaseOversampling::Cascade up = by2.UpCascade();
        for (int n = 0; n < 88200 * 2; ++n)
            y.push_back(up.Tick(float(std::sin(2.0 * kPi * hz * n / 88200.0))));
        EXPECT_NEAR(DB(Amplitude(y, hz, 88200, 0.5)), share > 0.4 ? -3.01 : 0.0, 0.02) << share;
        EXPECT_NEAR(DB(std::abs(Cascade(hz, 44100, 2))), share > 0.4 ? -3.01 : 0.0, 0.01);
    }

    // A constant through factor 2 (up, nothing done on the high rate, down) comes out unchanged.
    Oversampling<2> by2;
    by2.Prepare(44100.0f);
    float y = 0.0f;
    for (int n = 0; n < 4000; ++n)
    {
        by2.Upsample(0.375f);
        y = by2.Downsample();
    }
    EXPECT_NEAR(y, 0.375f, 1e-6f);
    // Prepare leaves the section states (only the buffer is cleared).
    by2.Prepare(48000.0f);
    EXPECT_NE(by2.DownCascade().sections[3].s1, 0.0f);
    EXPECT_EQ(by2.GetBuffer()[0], 0.0f);
}

TEST(ZaveStateSpace, CoefficientsAreTheBilinearFormOfTheAnalogLadder)
{
    StateSpaceLadderFilter f;
    f.Prepare(44100.0f);
    const float a = 0.8f, b = 0.6f, w = 0.3f;
    f.SetCoefficients(a, b, w);
    EXPECT_FLOAT_EQ(f.A(0, 0), -1.6f);
    EXPECT_FLOAT_EQ(f.A(2, 2), -1.6f);
    EXPECT_FLOAT_EQ(f.A(0, 3), 4.0f * b * a * a);
    EXPECT_FLOAT_EQ(f.A(1, 0), -1.0f);
    EXPECT_FLOAT_EQ(f.G(), std::tan(w));
    EXPECT_EQ(f.Dd(), 0.0f);
    // (I - gA) M = I + gA and (I - gA) Nd = 2g Bv: the inverse is exact.
    const double g = f.G();
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            double lhs = 0.0;
            for (int k = 0; k < 4; ++k)
                lhs += ((r == k ? 1.0 : 0.0) - g * f.A(r, k)) * f.M()[c * 4 + k];
            EXPECT_NEAR(lhs, (r == c ? 1.0 : 0.0) + g * f.A(r, c), 1e-6) << r << "," << c;
        }
        double nd = 0.0;
        for (int k = 0; k < 4; ++k)
            nd += ((r == k ? 1.0 : 0.0) - g * f.A(r, k)) * f.Nd()[k];
        EXPECT_NEAR(nd, r == 0 ? 2.0 * g : 0.0, 1e-6) << r;
    }
    // Past tan's pole the angle is held at 0.49 pi, not allowed to wrap into negative gains.
    f.SetCoefficients(1.0f, 0.0f, 1.7f);
    EXPECT_NEAR(f.G(), std::tan(0.49 * kPi), 1e-3 * std::tan(0.49 * kPi));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(f.M()[i]));
}

TEST(ZaveFilterModule, SmallSignalResponseMatchesTheStateSpaceSystemOnTwiceTheRate)
{
    struct Case
    {
        double cutoff, resonance, damping, hz, expected;
    };
    // Knob values; the damping knob reads 1 as a = 1 and 0 as a = 0.25.
    const Case cases[] = {
        { 0.5, 0.0, 1.0, 632.456, -12.04 }, { 0.5, 0.0, 1.0, 2000.0, -41.70 }, { 0.5, 0.0, 0.0, 632.456, 12.04 },
        { 0.5, 0.5, 1.0, 20.0, -9.53 },     { 0.8, 0.3, 0.6, 3000.0, NAN },    { 1.0, 0.0, 1.0, 5000.0, NAN },
    };
    for (int rate : { 44100, 48000 })
        for (const Case& c : cases)
        {
            FakeModuleAPI api;
            WernerMoogModule module(api, LoadData {});
            ModulationDesc* p = api.GetProcessModulations(0);
            p[WernerMoogModule::kCutoff].SetValue(c.cutoff);
            p[WernerMoogModule::kResonance].SetValue(c.resonance);
            p[WernerMoogModule::kDamping].SetValue(c.damping);
            module.SetSampleRate(false, rate, 128);
            const double predicted
                = StateSpaceDB(c.hz, rate, WernerMoogModule::Damping(c.damping), c.resonance,
                               WernerMoogModule::CutoffHz(c.cutoff));
            const double measured = MeasuredDB(module, c.hz, rate, 1e-4);
            EXPECT_NEAR(measured, predicted, 0.05) << c.hz << " Hz at " << rate << ", cutoff " << c.cutoff;
            if (rate == 44100 && !std::isnan(c.expected))
            {
                EXPECT_NEAR(measured, c.expected, 0.05) << c.hz << " Hz, cutoff " << c.cutoff;
            }
        }
}
