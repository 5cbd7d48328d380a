/*
 * Checks the wavetable generator by analysing what it writes: tables are generated from lists of
 * harmonics, transformed back with FFTW and compared bin by bin with the amplitude profile the
 * generator exposes. The fixture holds one generator, a table and a three-harmonic tone; Peak
 * judges silence and level, Forward gives magnitudes and phases. The profile is read after the
 * Generate call it belongs to.
 */
#include "modules/notes/PadSynthTable.h"

#include "tracker/frontend/FFTWFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace pad_synth_table_test
{

namespace
{
constexpr int N = PadSynthTable::size;

double Peak(const std::vector<double>& t)
{
    double peak = 0.0;
    for (double x : t)
        peak = std::max(peak, std::abs(x));
    return peak;
}

// Magnitudes and phases of the table's bins 0 .. N/2 - 1.
struct Spectrum
{
    std::vector<double> magnitude, phase;
};

Spectrum Forward(const std::vector<double>& table)
{
    std::vector<double> in(table);
    fftw_complex* out = fftw_alloc_complex(N / 2 + 1);
    fftw_plan plan;
    {
        // FFTW's planner is not thread safe, so plans are made and destroyed under the shared
        // mutex; fftw_execute needs no lock. FFTW_ESTIMATE leaves the arrays alone while planning,
        // so the input can be filled beforehand.
        std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        plan = fftw_plan_dft_r2c_1d(N, in.data(), out, FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    Spectrum s;
    for (int k = 0; k < N / 2; ++k)
    {
        s.magnitude.push_back(std::hypot(out[k][0], out[k][1]));
        s.phase.push_back(std::atan2(out[k][1], out[k][0]));
    }
    {
        std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        fftw_destroy_plan(plan);
    }
    fftw_free(out);
    return s;
}

struct PadSynthTableTest : ::testing::Test
{
    PadSynthTable pad;
    // Filled with 99 so that a Generate that writes nothing can't pass for silence.
    std::vector<double> table = std::vector<double>(N, 99.0);
    // Three harmonics of 440 Hz at 44100 Hz, as a pad voice would have them.
    const std::vector<PadSynthTable::Harmonic> tone { { 1.0f, 1e-5f, 11.0f }, { 2.0f, 5e-6f, 11.0f }, { 3.5f, 2e-6f, 40.0f } };
};
}

TEST_F(PadSynthTableTest, AnEmptyListOrABandAboveHalfTheRateGivesSilence)
{
    const std::vector<std::vector<PadSynthTable::Harmonic>> silent { {}, { { 30.0f, 1.0f, 20.0f } } };
    for (const auto& harmonics : silent)
    {
        std::fill(table.begin(), table.end(), 99.0);
        pad.Generate(44100.0, harmonics, 1000.0, 1.0, table.data()); // harmonic 30 of 1 kHz: 30 kHz
        EXPECT_EQ(Peak(table), 0.0);
        const double* bins = pad.AmplitudeBins();
        EXPECT_TRUE(std::all_of(bins, bins + PadSynthTable::numBins, [](double b) { return b == 0.0; }));
    }
}

TEST_F(PadSynthTableTest, ATablePeaksAtOneOverTheSquareRootOfTwoAndFollowsTheSummedProfile)
{
    pad.Generate(44100.0, tone, 440.0, 0.9, table.data());
    // The expected peak uses the rounded 1.4142: 1/1.4142 is 0.7071136, about 7e-6 above the true
    // 1/sqrt(2) and far outside the tolerance of 1e-12.
    EXPECT_NEAR(Peak(table), 1.0 / 1.4142, 1e-12);

    // The table's spectrum is the profile times one constant, bin for bin.
    const Spectrum s = Forward(table);
    const double* profile = pad.AmplitudeBins();
    const int centre = int(440.0 / 44100.0 * N);
    ASSERT_GT(profile[centre], 0.0);
    const double scale = s.magnitude[centre] / profile[centre];
    const double largest = *std::max_element(profile, profile + PadSynthTable::numBins);
    // The scale is fixed by one bin and must then fit all of them. The tolerance is relative to
    // the largest bin, which leaves near-empty bins room for the transform's rounding noise.
    for (int k = 0; k < PadSynthTable::numBins; ++k)
        EXPECT_NEAR(s.magnitude[k], scale * profile[k], 1e-9 * scale * largest) << "bin " << k;
    // Harmonic 3.5 at 40 cents is wider and lower than harmonic 1 at 11 cents.
    const int third = int(3.5 * 440.0 / 44100.0 * N);
    EXPECT_GT(profile[third], 0.0);
    EXPECT_LT(profile[third], profile[centre]);
}

TEST_F(PadSynthTableTest, EqualCallsGiveTheSameAmplitudeSpectrumWithOtherPhases)
{
    pad.Generate(44100.0, tone, 440.0, 0.9, table.data());
    std::vector<double> second(N);
    pad.Generate(44100.0, tone, 440.0, 0.9, second.data());
    EXPECT_NE(table, second);

    const Spectrum a = Forward(table), b = Forward(second);
    const int centre = int(440.0 / 44100.0 * N);
    // The two tables may differ by a constant factor, because each is scaled to its own peak and
    // other phases give another peak.
    const double ratio = a.magnitude[centre] / b.magnitude[centre];
    int samePhase = 0, sounding = 0;
    for (int k = centre - 20; k <= centre + 20; ++k)
    {
        EXPECT_NEAR(a.magnitude[k], ratio * b.magnitude[k], 1e-9 * a.magnitude[centre]);
        // The phase of a nearly empty bin is only rounding noise, so bins under a thousandth of
        // the centre are not counted.
        if (a.magnitude[k] > 1e-3 * a.magnitude[centre])
        {
            ++sounding;
            samePhase += std::abs(a.phase[k] - b.phase[k]) < 1e-6 ? 1 : 0;
        }
    }
    EXPECT_GT(sounding, 5);
    EXPECT_LT(samePhase, sounding / 2);
}

TEST_F(PadSynthTableTest, BandsOfNoWidthOrNoNumberAddNothing)
{
    const float nan = std::nanf("");
    const std::vector<PadSynthTable::Harmonic> broken { { 1.0f, 1.0f, 0.0f }, { nan, 1.0f, 11.0f },
                                                       { 1.0f, nan, 11.0f }, { 1e30f, 1.0f, 11.0f } };
    pad.Generate(44100.0, broken, 440.0, 0.9, table.data());
    EXPECT_EQ(Peak(table), 0.0);
    // With a rate of 0 the samples are only required to be finite, not silent.
    pad.Generate(0.0, tone, 440.0, 0.9, table.data());
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](double x) { return std::isfinite(x); }));
}
} // namespace pad_synth_table_test
