/*
 * Feeds seeded random power spectra to a noise-floor estimator hop by hop and compares the mean
 * floor with the level of the noise. One test covers the rise from silence, the other the fall
 * after a loud stretch, with unusable bins and out-of-range indexes. The floor carries state from
 * push to push, so each expectation depends on the hops before it.
 */
#include "tracker/frontend/SpectralNoiseFloor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// Hops of 256 samples at 44.1 kHz: 172 a second.
namespace spectral_noise_floor_test
{
constexpr int kHopsPerSecond = 172;

// A hop of noise: each bin's power an exponential variable of the given mean (a complex Gaussian
// bin's squared magnitude), as an STFT of steady noise gives.
std::vector<float> NoiseHop(std::mt19937& rng, float mean)
{
    // The distribution takes a rate, the inverse of the mean: 1e-4 gives 10000. The mean must be
    // above zero.
    std::exponential_distribution<float> power(1.0f / mean);
    std::vector<float> hop(kSalienceBins);
    for (float& p : hop)
        p = power(rng);
    return hop;
}

float MeanFloor(const SpectralNoiseFloor& f)
{
    double sum = 0.0;
    // Bin 0 is left out of the sum, hence the divisor of kSalienceBins - 1.
    for (int b = 1; b < kSalienceBins; ++b)
        sum += f.At(b);
    return float(sum / (kSalienceBins - 1));
}
} // namespace spectral_noise_floor_test

using namespace spectral_noise_floor_test;

TEST(SpectralNoiseFloor, SettlesNearTheMeanOfSteadyNoiseWithinOneAndAHalfSecondsAndStaysUnderItsPeaks)
{
    std::mt19937 rng(3);
    SpectralNoiseFloor floor;
    for (int hop = 0; hop < kHopsPerSecond; ++hop)
        floor.Push(NoiseHop(rng, 1e-4f).data());
    EXPECT_LT(MeanFloor(floor), 0.5e-4f) << "a second in, the silence before still holds the floor down";
    float highest = 0.0f;
    for (int hop = 0; hop < kHopsPerSecond; ++hop)
    {
        floor.Push(NoiseHop(rng, 1e-4f).data());
        // Tracks the maximum over the second 172 hops, so a brief overshoot fails too.
        highest = std::max(highest, MeanFloor(floor));
    }
    EXPECT_GT(MeanFloor(floor), 0.5e-4f);
    EXPECT_LT(highest, 2e-4f);
}

TEST(SpectralNoiseFloor, FallsBackWithinTwoSecondsAfterAFullScaleBurstAndIgnoresNonFiniteBins)
{
    std::mt19937 rng(5);
    SpectralNoiseFloor floor;
    for (int hop = 0; hop < 3 * kHopsPerSecond; ++hop)
    {
        std::vector<float> hop_ = NoiseHop(rng, 1e4f);
        hop_[7] = NAN;
        hop_[8] = INFINITY;
        hop_[9] = -1.0f;
        floor.Push(hop_.data());
    }
    EXPECT_GT(MeanFloor(floor), 1e3f);
    for (int hop = 0; hop < 2 * kHopsPerSecond; ++hop)
        floor.Push(NoiseHop(rng, 1e-4f).data());
    EXPECT_LT(MeanFloor(floor), 2e-4f);
    for (int b : { 7, 8, 9 })
        EXPECT_TRUE(std::isfinite(floor.At(b)) && floor.At(b) >= 0.0f) << b;
    EXPECT_EQ(floor.At(-1), 0.0f);
    EXPECT_EQ(floor.At(kSalienceBins), 0.0f);
}
