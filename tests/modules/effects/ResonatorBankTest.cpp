/*
 * Measures a bank of damped complex resonators, three slightly detuned taps to a bin, against
 * sines and against values worked out by hand. The fixture sets window lengths and frequencies,
 * Play runs a signal through in blocks, and Read combines the taps into one amplitude and a peak
 * offset for a bin. States carry over from one Play to the next, so a test that needs a fresh
 * start configures the bank again, which clears them.
 */
#include "modules/effects/ResonatorBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace resonator_bank_test
{
constexpr double kRate = 44100.0, kWindow = 2048.0;
constexpr int kBins = 256;

// The spectrum display's frequencies and window table: 256 bins from 280 Hz to 5000 Hz.
struct Table
{
    double frequencies[kBins + 1] = {};
    double windows[kBins] = {};
    Table()
    {
        for (int i = 0; i < kBins; ++i)
        {
            // Evenly spaced in pitch: i = 0 gives 280 Hz, i = 255 gives 5000 Hz. The extra last
            // entry stays 0.
            frequencies[i] = 280.0 * std::pow(5000.0 / 280.0, i / 255.0);
            windows[i] = kWindow;
        }
    }
};

struct BankFixture : ::testing::Test
{
    Table table;
    std::unique_ptr<ResonatorBank> bank = std::make_unique<ResonatorBank>();

    void SetUp() override
    {
        // Comes before Configure because the coefficients depend on the window lengths as well as
        // on the frequencies.
        bank->SetWindowLengths(table.windows);
        ASSERT_TRUE(bank->Configure(table.frequencies, kBins, 3, float(kRate)));
    }
    // One second of a sine of amplitude a at hz, in blocks of 128.
    void Play(double hz, float a = 1.0f, double seconds = 1.0)
    {
        std::vector<float> x(size_t(seconds * kRate));
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = a * float(std::sin(2.0 * M_PI * hz * double(k) / kRate));
        // Only whole blocks are played: one second is 44100 samples, of which 344 blocks take
        // 44032. With a window of 2048 a state decays by 1/e in about 2048 / pi = 652 samples, so
        // the bank has long settled by then.
        for (size_t at = 0; at + 128 <= x.size(); at += 128)
            bank->Process(x.data() + at, 128);
    }
    // Reads all bins but returns the magnitude of one; the peak offset is handed out only if asked
    // for.
    float Read(int bin, float* offset = nullptr)
    {
        ResonatorBank::Complex out[kBins];
        float offsets[kBins];
        bank->ReadBins(out, kBins, offsets);
        if (offset != nullptr)
            *offset = offsets[bin];
        return std::hypot(out[bin].re, out[bin].im);
    }
};

TEST_F(BankFixture, TheTableOf256BinsAt44100HzWithWindow2048)
{
    const double delta = kRate / kWindow;
    EXPECT_NEAR(delta, 21.53, 0.005);
    // The length of each coefficient, and so the decay per sample: about 0.99847 for a window of
    // 2048.
    const double r = std::exp(-M_PI / kWindow);
    EXPECT_EQ(bank->GetTaps(), 3);
    EXPECT_EQ(bank->GetCenterTap(), 1);
    EXPECT_EQ(bank->GetBinCount(), 256);
    EXPECT_EQ(bank->GetBinsToRead(), 256);
    for (int bin : { 0, 112, 255 })
    {
        SCOPED_TRACE(bin);
        // With 1 - r = 0.001533 the gain is about 20.4.
        EXPECT_FLOAT_EQ(bank->GetGain(bin), float(1.0 / (32.0 * (1.0 - r))));
        EXPECT_NEAR(2.0 / (bank->GetGain(bin) * 0.5), 128.0 * (1.0 - r), 1e-6);
        double tapHz[3];
        for (int t = 0; t < 3; ++t)
        {
            const auto c = bank->GetCoefficient(bin, t);
            const std::complex<double> z(c.re, c.im);
            EXPECT_NEAR(std::abs(z), r, 1e-6);
            // The angle of a coefficient is its tap's frequency in radians per sample, turned back
            // into Hz here.
            tapHz[t] = std::arg(z) * kRate / (2.0 * M_PI);
            EXPECT_EQ(bank->GetState(bin, t).re, 0.0f);
        }
        EXPECT_NEAR(tapHz[1], table.frequencies[bin], 1e-3);
        // The taps lie a sixteenth of a bin spacing apart: 21.533 / 16 = 1.3458 Hz, with the
        // middle one on the bin's own frequency.
        EXPECT_NEAR(tapHz[1] - tapHz[0], 1.3458, 2e-3);
        EXPECT_NEAR(tapHz[2] - tapHz[1], 1.3458, 2e-3);
    }
}

TEST_F(BankFixture, ASineReadsItsAmplitudeAtItsBinAndLittleOneBinAway)
{
    const int bin = 112;
    const double hz = table.frequencies[bin], delta = kRate / kWindow;
    Play(hz, 0.5f);
    float offset = 1.0f;
    EXPECT_NEAR(Read(bin, &offset), 0.5f, 0.01f);
    EXPECT_NEAR(offset, 0.0f, 0.05f) << "the peak lies at the bin's centre";

    // One bin spacing away the bank reads little, where a single resonator still rings at
    // about 1 / sqrt(5) of its level at its own frequency.
    const auto single = [&] { const auto z = bank->GetState(bin, 1); return std::hypot(z.re, z.im); };
    // Has to be read before the bank is configured again, as that clears the states.
    const float singleOn = single();
    bank->Configure(table.frequencies, kBins, 3, float(kRate));
    Play(hz + delta, 0.5f);
    EXPECT_LT(Read(bin), 0.05f);
    // A single resonator falls to 1 / sqrt(2) at delta / 2 from its centre, so a full delta away
    // it is at 1 / sqrt(1 + 2 * 2) = 0.447.
    EXPECT_NEAR(single() / singleOn, 0.45f, 0.02f);
}

TEST_F(BankFixture, PeakOffsetsAndTheirUnusableDenominators)
{
    using C = ResonatorBank::Complex;
    float offset = 1.0f;
    Read(7, &offset);
    EXPECT_EQ(offset, 0.0f) << "all states 0: numerator 0 over 1e-9";
    EXPECT_EQ(ResonatorBank::PeakOffset({ 0, 0 }, { 0, 0 }, { 0, 0 }), 0.0f);
    // A NaN or infinite part in any of the three taps gives NaN, so a caller can tell it from a
    // real offset of 0.
    EXPECT_TRUE(std::isnan(ResonatorBank::PeakOffset({ NAN, 0 }, { 1, 1 }, { 0, 0 })));
    EXPECT_TRUE(std::isnan(ResonatorBank::PeakOffset({ 0, 0 }, { INFINITY, 0 }, { 0, 0 })));
    EXPECT_TRUE(std::isnan(ResonatorBank::PeakOffset({ 0, -INFINITY }, { 0, 0 }, { 0, 0 })));
    // Real denominator: a plain division; complex: Re(M / D).
    EXPECT_FLOAT_EQ(ResonatorBank::PeakOffset(C { 1, 0 }, C { 1, 0 }, C { 0, 0 }), float(1.0 / (1.0 + 1e-9)));
    // For taps a, b, c the offset is Re((a - c) / (2b - a - c + 1e-9)). Here that is (0.5 + 1.75i)
    // / (4.5 - 4.25i), with a real part of about -0.135.
    const std::complex<double> m(1.0 - 0.5, 2.0 - 0.25), d(2.0 * 3.0 - 1.0 - 0.5 + 1e-9, 2.0 * -1.0 - 2.0 - 0.25);
    EXPECT_FLOAT_EQ(ResonatorBank::PeakOffset(C { 1, 2 }, C { 3, -1 }, C { 0.5f, 0.25f }), float((m / d).real()));
    // Parts near the float limit still give the quotient.
    EXPECT_NEAR(ResonatorBank::PeakOffset(C { 3e37f, 3e37f }, C { 3e37f, 2e37f }, C { 1e37f, -1e37f }),
                1.5f, 1e-5);
}

TEST_F(BankFixture, OnlyABankOfThreeTapsAdvancesAndCountsAreBounded)
{
    ResonatorBank one;
    one.SetWindowLengths(table.windows);
    ASSERT_TRUE(one.Configure(table.frequencies, kBins, 1, float(kRate)));
    EXPECT_EQ(one.GetTaps(), 1);
    const float x[4] = { 1.0f, -1.0f, 0.5f, 0.25f };
    one.Process(x, 4);
    EXPECT_EQ(one.GetState(3, 0).re, 0.0f) << "a bank of one tap is not advanced";

    ResonatorBank fresh;
    // A refused call leaves the bank as it was, here with its initial single tap.
    EXPECT_FALSE(fresh.Configure(table.frequencies, kBins, 2, float(kRate))) << "an even tap count is refused";
    EXPECT_FALSE(fresh.Configure(table.frequencies, kBins, 5, float(kRate)));
    EXPECT_EQ(fresh.GetTaps(), 1);
    fresh.Process(x, 4);
    EXPECT_EQ(fresh.GetState(0, 0).re, 0.0f);
    EXPECT_FALSE(fresh.Configure(table.frequencies, kBins, 3, 0.0f));
    // Counts as success but changes nothing, so the tap count stays at 1 although 3 were asked
    // for.
    EXPECT_TRUE(fresh.Configure(table.frequencies, 0, 3, float(kRate))) << "no bins: nothing to do";
    EXPECT_EQ(fresh.GetTaps(), 1);

    // ReadBins writes the bin count and no more.
    Play(1000.0, 0.5f, 0.1);
    // The 7s mark entries that ReadBins must not write.
    std::vector<ResonatorBank::Complex> out(300, ResonatorBank::Complex { 7.0f, 7.0f });
    bank->ReadBins(out.data(), 300, nullptr);
    EXPECT_NE(out[255].re, 7.0f);
    for (int i = 256; i < 300; ++i)
        ASSERT_EQ(out[size_t(i)].re, 7.0f) << i;
    out.assign(300, ResonatorBank::Complex { 7.0f, 7.0f });
    bank->ReadBins(out.data(), 10, nullptr);
    EXPECT_EQ(out[10].re, 7.0f);
    EXPECT_NE(out[9].re, 7.0f);

    // Configuring fewer bins clears the states of all of them.
    ASSERT_TRUE(bank->Configure(table.frequencies, 100, 3, float(kRate)));
    // Bins 100 and 255 lie beyond the new count and are cleared all the same; otherwise old states
    // would come back with a later, larger table.
    for (int bin : { 0, 99, 100, 255 })
        EXPECT_EQ(bank->GetState(bin, 1).im, 0.0f) << bin;
}

TEST_F(BankFixture, BadSamplesNeitherBreakTheStatesNorReachTheRead)
{
    // Besides NaN and the infinities there is a subnormal, and two values near float's limit of
    // about 3.4e38, whose sums can overflow.
    const float bad[6] = { NAN, INFINITY, -INFINITY, 1e-40f, 3e38f, -3e38f };
    for (int i = 0; i < 2000; ++i)
        bank->Process(bad, 6);
    ResonatorBank::Complex out[kBins];
    float offsets[kBins];
    bank->ReadBins(out, kBins, offsets);
    for (int i = 0; i < kBins; ++i)
    {
        ASSERT_TRUE(std::isfinite(out[i].re) && std::isfinite(out[i].im)) << i;
        for (int t = 0; t < 3; ++t)
            ASSERT_TRUE(std::isfinite(bank->GetState(i, t).re)) << i;
    }
    // A bank that has seen them still measures.
    bank->Configure(table.frequencies, kBins, 3, float(kRate));
    Play(table.frequencies[40], 0.25f);
    EXPECT_NEAR(Read(40), 0.25f, 0.005f);
}

TEST(ResonatorBankLifetime, DeleteFreesAndClearsThePointer)
{
    ResonatorBank* bank = new ResonatorBank;
    // Takes the address of the pointer so that it can set it to null. That makes a second call
    // harmless, and a null address is accepted too.
    DeleteResonatorBank(&bank);
    EXPECT_EQ(bank, nullptr);
    DeleteResonatorBank(&bank);
    DeleteResonatorBank(nullptr);
}
} // namespace resonator_bank_test
