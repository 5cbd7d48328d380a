/*
 * Checks how a spectrum is turned into the amplitudes of a tone's harmonics and one overall level.
 * Most spectra are ramps whose value equals the bin position, so an expected amplitude is just
 * frequency times bins per Hz times gain. The free function is tested first, with its limits at 20
 * kHz and at the last bin, then the voice methods that measure at the voice's own pitch,
 * optionally from two spectra.
 */
#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/NoteConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Bin i holds i, so the interpolated value at a position is the position itself.
    std::vector<float> Ramp (int numBins)
    {
        std::vector<float> bins (static_cast<size_t> (numBins));
        for (int i = 0; i < numBins; ++i)
            bins[static_cast<size_t> (i)] = static_cast<float> (i);
        return bins;
    }
}

TEST (HarmonicMeasurement, InterpolatesEveryHarmonicBelowTwentyKilohertz)
{
    const auto ramp = Ramp (200);
    Harmonic out[VoderirFrame::numHarmonics];
    // 100 Hz at 0.1 bins per Hz: harmonic k at position 10 k, off-grid by 0.25 bin at 102.5 Hz.
    const float level = MeasureHarmonics (102.5f, ramp.data(), 200, 0.1, 2.0, out);
    double sum = 0.0;
    for (int k = 1; k <= VoderirFrame::numHarmonics; ++k)
    {
        // The array counts from 0 and the harmonics from 1, so harmonic k is in out[k - 1].
        const auto& h = out[k - 1];
        EXPECT_DOUBLE_EQ (h.frequency, k * 102.5) << k;
        // 102.5 Hz times 0.1 bins per Hz is position 10.25, where the ramp holds 10.25; the gain
        // of 2 makes harmonic 1 measure 20.5.
        EXPECT_NEAR (h.amplitude, 10.25 * k * 2.0, 1e-4) << k;
        EXPECT_EQ (h.smoothedAmplitude, h.amplitude) << k;
        sum += h.amplitude;
    }
    // The level is 200 times the square root of the summed amplitudes, gain included.
    EXPECT_NEAR (level, 200.0 * std::sqrt (sum), 1e-3);

    // Harmonics at or above 20 kHz measure 0: 5000 Hz keeps harmonics 1 to 3.
    const auto wide = Ramp (30000);
    MeasureHarmonics (5000.0f, wide.data(), 30000, 1.0, 1.0, out);
    EXPECT_NEAR (out[2].amplitude, 15000.0f, 1e-2);
    // Harmonic 4 lies exactly on 20000 Hz. The ramp has a bin there, so the zero comes from the
    // frequency limit and not from the end of the spectrum; the frequency is filled in all the
    // same.
    EXPECT_EQ (out[3].amplitude, 0.0f);
    EXPECT_DOUBLE_EQ (out[3].frequency, 20000.0);

    EXPECT_EQ (MeasureHarmonics (100.0f, ramp.data(), 200, 0.1, 1.0, nullptr),
               MeasureHarmonics (100.0f, ramp.data(), 200, 0.1, 1.0, out)) << "out may be null";
}

TEST (HarmonicMeasurement, HarmonicsPastTheLastBinMeasureZero)
{
    const auto ramp = Ramp (50);
    Harmonic out[VoderirFrame::numHarmonics];
    // Positions 12.25, 24.5, 36.75, 49 (the last bin itself), then past the end.
    MeasureHarmonics (49.0f, ramp.data(), 50, 0.25, 1.0, out);
    EXPECT_NEAR (out[2].amplitude, 36.75f, 1e-4);
    EXPECT_NEAR (out[3].amplitude, 49.0f, 1e-4) << "on the last bin, the missing neighbour has no weight";
    for (int k = 4; k < VoderirFrame::numHarmonics; ++k)
        EXPECT_EQ (out[k].amplitude, 0.0f) << k;

    // No bins, no spectrum, a negative pitch and a NaN pitch each give level 0 instead of reading
    // the array.
    EXPECT_EQ (MeasureHarmonics (100.0f, ramp.data(), 0, 0.1, 1.0, out), 0.0f);
    EXPECT_EQ (MeasureHarmonics (100.0f, nullptr, 50, 0.1, 1.0, out), 0.0f);
    EXPECT_EQ (MeasureHarmonics (-100.0f, ramp.data(), 50, 0.1, 1.0, out), 0.0f);
    EXPECT_EQ (MeasureHarmonics (std::nanf (""), ramp.data(), 50, 0.1, 1.0, out), 0.0f);
}

TEST (HarmonicMeasurement, VoiceFormsMeasureTheNewestPitch)
{
    const int numBins = 400;
    auto first = Ramp (numBins);
    std::vector<float> second (static_cast<size_t> (numBins), 0.0f);
    // All other bins are 0, so this spectrum can win only at harmonic 4.
    second[44] = 1000.0f;  // 440 Hz at 0.1 bins per Hz: harmonic 4 of 110 Hz

    VoderirFrame::Voice voice (1, 45, 80.0f, 45.0f, false, 0);  // 110 Hz
    Harmonic plain[VoderirFrame::numHarmonics];
    Harmonic larger[VoderirFrame::numHarmonics];
    voice.MeasureHarmonics (first.data(), nullptr, numBins, 0.1, 0.5, plain);
    const float level = voice.MeasureHarmonics (first.data(), second.data(), numBins, 0.1, 0.5, larger);
    // Harmonic 4 sits at bin 44, so the ramp alone gives 44 * 0.5 = 22. With both spectra the
    // larger value, 1000, is taken and halved to 500.
    EXPECT_NEAR (plain[3].amplitude, 22.0f, 1e-3);
    EXPECT_NEAR (larger[3].amplitude, 500.0f, 1e-3) << "the larger spectrum before the gain";
    // At bin 33 the second spectrum holds 0, so the ramp still decides.
    EXPECT_NEAR (larger[2].amplitude, plain[2].amplitude, 1e-6);
    double sum = 0.0;
    for (const auto& h : larger)
        sum += h.amplitude;
    EXPECT_NEAR (level, 200.0 * std::sqrt (sum), 1e-2);

    // Stores a measurement in the voice itself. Only harmonic 4 meets a nonzero bin, so the sum is
    // 1000 and the level is 200 * sqrt(1000), about 6324.6.
    voice.UpdateFromSpectrum (45.0f, second.data(), numBins, 0.1f, 1.0f, 2.9f, 0.9f);
    EXPECT_EQ (voice.Age(), 2);
    EXPECT_NEAR (voice.harmonics[3].amplitude, 1000.0f, 1e-3);
    EXPECT_NEAR (voice.Level(), 200.0 * std::sqrt (1000.0), 1e-2);
    EXPECT_FLOAT_EQ (voice.Brightness(), (4.0f - 4.0f) * 0.5f);
    // Computed again from the stored harmonics, this must agree with the level the voice keeps.
    EXPECT_NEAR (LevelOfHarmonics (voice), 200.0 * std::sqrt (1000.0), 1e-2);
}
