/*
 * Runs transforms made by CreateFFT on signals whose spectra are known in advance and compares the
 * outputs with closed-form values. The magnitude routines report twice the size of a bin, with the
 * Nyquist term folded into bin 0, while the half-complex pair keeps real and imaginary parts in
 * one buffer and scales by 8192 / n. Peak offsets are checked through the whole transform and also
 * by calling PeakOffset on bins unpacked from the half-complex output. The closing tests create
 * and destroy transforms of one size in different orders, where results must match bit for bit,
 * and use several sizes from many threads at once.
 */
#include "tracker/frontend/FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace fft_test
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The phase is worked out in double and narrowed to float at the end, so long signals keep an
// exact tone. A fractional bins value gives a tone between two bins, which does not close on
// itself after n samples.
std::vector<float> Cosine(uint32_t n, double bins, double amplitude)
{
    std::vector<float> x(n);
    for (uint32_t m = 0; m < n; ++m)
        x[m] = static_cast<float>(amplitude * std::cos(2.0 * kPi * bins * m / n));
    return x;
}

// The buffer's count sets how many samples are copied, so values must hold at least that many;
// extra ones are ignored.
void Fill(AlignedFloatBuffer& buffer, const std::vector<float>& values)
{
    for (uint32_t i = 0; i < buffer.count; ++i)
        buffer[i] = values[i];
}

TEST(AlignedFloatBuffer, IsAlignedAndZeroed)
{
    // 1 and 7 are not multiples of the four floats that fit in 16 bytes, so alignment has to hold
    // for odd lengths too.
    for (uint32_t count : {1u, 7u, 4096u})
    {
        AlignedFloatBuffer buffer(count);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % 16, 0u);
        EXPECT_EQ(buffer.count, count);
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_EQ(buffer[i], 0.0f);
    }
}

TEST(FFTSizes, RejectsSizesWithoutAnEvenNumberOfPoints)
{
    EXPECT_THROW(CreateFFT(0), std::invalid_argument);
    EXPECT_THROW(CreateFFT(-4096), std::invalid_argument);
    EXPECT_THROW(CreateFFT(4095), std::invalid_argument);
    // The bin count is n / 2 + 1 because DC and Nyquist are counted separately here: 4096 points
    // give 2049. The magnitude outputs below hold n / 2 values, since Nyquist shares bin 0.
    auto fft = CreateFFT(4096, 1);
    EXPECT_EQ(fft->size, 4096u);
    EXPECT_EQ(fft->binCount, 2049u);
}

// The signal is a function pointer so that one generator serves several sizes. A cosine of
// amplitude A on an exact bin has a transform of size A n / 2, and the doubled magnitude makes
// that A n: amplitude 0.25 at n = 4096 peaks at 1024. A constant 1 sums to n and so gives 2 n.
struct MagnitudeCase
{
    const char* name;
    uint32_t n;
    std::vector<float> (*signal)(uint32_t n);
    int peakBin;
    float peakValue;   // in units of n
};

std::vector<float> Ones(uint32_t n) { return std::vector<float>(n, 1.0f); }
std::vector<float> Alternating(uint32_t n)
{
    std::vector<float> x(n);
    for (uint32_t m = 0; m < n; ++m)
        x[m] = (m & 1) ? -1.0f : 1.0f;
    return x;
}
std::vector<float> CosineAtBin37(uint32_t n) { return Cosine(n, 37.0, 0.25); }
std::vector<float> CosineAtBin1(uint32_t n) { return Cosine(n, 1.0, 2.0); }

TEST(FFTMagnitudes, ConstantAlternatingAndExactBinCosines)
{
    const MagnitudeCase cases[] = {
        {"ones", 4096, Ones, 0, 2.0f},
        {"alternating: Nyquist folds into bin 0", 4096, Alternating, 0, 2.0f},
        {"cosine at bin 37, amplitude 0.25", 4096, CosineAtBin37, 37, 0.25f},
        {"ones", 512, Ones, 0, 2.0f},
        {"cosine at bin 1, amplitude 2", 8192, CosineAtBin1, 1, 2.0f},
        {"cosine at bin 37, amplitude 0.25", 2048, CosineAtBin37, 37, 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + ", n = " + std::to_string(c.n));
        auto fft = CreateFFT(static_cast<int>(c.n));
        const std::vector<float> x = c.signal(c.n);
        const int count = static_cast<int>(c.n / 2);
        std::vector<float> plain(c.n / 2, -1.0f);
        fft->MagnitudeSpectrum(x.data(), plain.data(), count);

        AlignedFloatBuffer input(c.n);
        Fill(input, x);
        // The second route takes an AlignedFloatBuffer and no offsets output. It must give exactly
        // the same magnitudes as the raw pointer route, hence the comparison without tolerance
        // below.
        std::vector<float> viaPeaks(c.n / 2, -1.0f);
        fft->MagnitudeSpectrumWithPeaks(input, viaPeaks.data(), nullptr, count);

        const float scale = static_cast<float>(c.n);
        for (int k = 0; k < count; ++k)
        {
            const float expected = k == c.peakBin ? c.peakValue * scale : 0.0f;
            ASSERT_NEAR(plain[static_cast<size_t>(k)], expected, 2e-3f * scale) << "bin " << k;
            ASSERT_EQ(viaPeaks[static_cast<size_t>(k)], plain[static_cast<size_t>(k)]) << "bin " << k;
        }
        // The peak is held to a much tighter limit than the loop applies to the bins in general:
        // at n = 4096 it may be off by about 0.04, against about 8.2 there.
        EXPECT_NEAR(plain[static_cast<size_t>(c.peakBin)], c.peakValue * scale, 1e-5f * scale);
    }
}

TEST(FFTMagnitudes, CountIsLimitedAndNullOutputsOnlyTransform)
{
    auto fft = CreateFFT(64);
    const std::vector<float> x = Ones(64);
    // The -1 filling marks bins that were not written. With n = 64 there are 32 magnitudes, so
    // entries 32 to 39 must still hold it although 40 were asked for.
    std::vector<float> mags(40, -1.0f);
    fft->MagnitudeSpectrum(x.data(), mags.data(), 40);   // more than n / 2 bins asked for
    EXPECT_FLOAT_EQ(mags[0], 128.0f);
    for (size_t k = 32; k < 40; ++k)
        EXPECT_EQ(mags[k], -1.0f);
    fft->MagnitudeSpectrum(x.data(), nullptr, 32);
    AlignedFloatBuffer input(64);
    fft->MagnitudeSpectrumWithPeaks(input, nullptr, nullptr, 32);

    // One sample short of the transform size: the call must leave the output as it was, not read
    // past the buffer.
    AlignedFloatBuffer tooShort(63);
    std::vector<float> untouched(32, -1.0f);
    fft->MagnitudeSpectrumWithPeaks(tooShort, untouched.data(), nullptr, 32);
    EXPECT_EQ(untouched[0], -1.0f);
}

TEST(FFTPeakOffset, UnwindowedCosinesBetweenBins)
{
    struct Case
    {
        double bins;
        int at;
        float expected;
    };
    // The expected offset is measured from bin at, so a tone at 99.8 lies -0.2 from bin 100. The
    // interpolation overshoots slightly, giving 0.3008 for 0.3, and the tolerance of 1e-4 is fine
    // enough to tell the two apart.
    const Case cases[] = {
        {100.3, 100, 0.3008f},
        {99.8, 100, -0.2006f},
        {100.0, 100, 0.0f},
    };
    auto fft = CreateFFT(4096);
    for (const auto& c : cases)
    {
        AlignedFloatBuffer input(4096);
        Fill(input, Cosine(4096, c.bins, 1.0));
        std::vector<float> offsets(2048, -9.0f);
        fft->MagnitudeSpectrumWithPeaks(input, nullptr, offsets.data(), 2048);
        EXPECT_NEAR(offsets[static_cast<size_t>(c.at)], c.expected, 1e-4f) << "tone at " << c.bins;
        // The first and last bins are not interpolated and must be written as exactly 0, replacing
        // the -9 filling. Bin 1 is interpolated, from values that are close to nothing for a tone
        // near bin 100, and must still not give NaN.
        EXPECT_EQ(offsets[0], 0.0f);
        EXPECT_EQ(offsets[2047], 0.0f);
        EXPECT_FALSE(std::isnan(offsets[1]));
    }
}

TEST(FFTPeakOffset, BinOneTakesDCAndNyquistAsItsLowerNeighbour)
{
    // At n = 8192 the half-complex output is unscaled, so it gives the bins directly.
    const uint32_t n = 8192;
    auto fft = CreateFFT(static_cast<int>(n));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    AlignedFloatBuffer x(n), half(n);
    for (uint32_t i = 0; i < n; ++i)
        x[i] = noise(rng) + 0.5f;   // a clear DC term
    fft->ForwardHalfComplex(x, half);
    // Unpacks the half-complex layout: output k is the real part of bin k and output n - k its
    // imaginary part. Bin 0 carries DC as its real part and Nyquist as its imaginary part, the
    // same packing the offsets use for the lower neighbour of bin 1.
    auto bin = [&](uint32_t k) { return ComplexBin{half[k], k == 0 ? half[n / 2] : (k == n / 2 ? 0.0f : half[n - k])}; };
    std::vector<float> offsets(n / 2);
    fft->MagnitudeSpectrumWithPeaks(x, nullptr, offsets.data(), static_cast<int>(n / 2));
    const float c = PeakOffsetCorrection(n);
    EXPECT_NEAR(offsets[1], PeakOffset(bin(0), bin(1), bin(2), c), 1e-5f);
    // With a zero Nyquist term the packed bin 0 would equal plain DC, and the check on bin 1 could
    // not tell which of them was used.
    EXPECT_NE(half[n / 2], 0.0f);
    for (uint32_t k : {2u, 77u, 4094u})
        EXPECT_NEAR(offsets[k], PeakOffset(bin(k - 1), bin(k), bin(k + 1), c), 1e-5f) << "bin " << k;
}

TEST(FFTPeakOffset, SymmetricNeighboursAndNaN)
{
    // The correction factor depends on the size: practically 1 at 4096 points, measurably above 1
    // at 8.
    const float c = PeakOffsetCorrection(4096);
    EXPECT_NEAR(c, 1.0f, 1e-6f);
    EXPECT_GT(PeakOffsetCorrection(8), 1.0f);
    // Equal neighbours cancel, so the offset is exactly 0. Three zero bins must give 0 as well,
    // not the NaN of a zero divided by zero.
    EXPECT_EQ(PeakOffset({1.0f, 0.5f}, {4.0f, -1.0f}, {1.0f, 0.5f}, c), 0.0f);
    EXPECT_EQ(PeakOffset({0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, c), 0.0f);
    // A complex exponential at k + d has bins proportional to 1 / (d - j): the interpolation
    // is exact for it, up to the correction factors.
    const float d = 0.25f;
    // For d = 0.25 the three bins are 0.8, 4 and -1.3333, and the expected offset is about 0.2507.
    // The same values placed in the imaginary parts must give the same answer, since a common
    // phase turn does not move the peak.
    const float expected = c * 1.0027778f * d;
    EXPECT_NEAR(PeakOffset({1.0f / (d + 1.0f), 0.0f}, {1.0f / d, 0.0f}, {1.0f / (d - 1.0f), 0.0f}, c), expected,
                1e-6f);
    EXPECT_NEAR(PeakOffset({0.0f, 1.0f / (d + 1.0f)}, {0.0f, 1.0f / d}, {0.0f, 1.0f / (d - 1.0f)}, c), expected,
                1e-6f);
    // A NaN in either part of the centre bin has to reach the result and must not be turned into a
    // plausible offset such as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(PeakOffset({1.0f, 0.0f}, {nan, 0.0f}, {0.0f, 0.0f}, c)));
    EXPECT_TRUE(std::isnan(PeakOffset({1.0f, 0.0f}, {2.0f, nan}, {0.0f, 0.0f}, c)));
}

TEST(FFTHalfComplex, ImpulseAndSineLandInTheirSlots)
{
    for (uint32_t n : {8192u, 4096u})
    {
        SCOPED_TRACE("n = " + std::to_string(n));
        auto fft = CreateFFT(static_cast<int>(n));
        AlignedFloatBuffer impulse(n), out(n);
        impulse[0] = 1.0f;
        fft->ForwardHalfComplex(impulse, out);
        // The forward output is scaled by 8192 / n: 1 at 8192 points and 2 at 4096. An impulse has
        // the value 1 in every bin, so outputs 0 to n / 2, the real parts, equal the scale and the
        // imaginary parts above them are 0.
        const float scale = 8192.0f / static_cast<float>(n);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_NEAR(out[i], i <= n / 2 ? scale : 0.0f, 1e-6f) << "output " << i;

        // sin at bin 3: X_3 = -i n / 2, so i_3 (output n - 3) is -n / 2, scaled.
        AlignedFloatBuffer sine(n);
        for (uint32_t m = 0; m < n; ++m)
            sine[m] = static_cast<float>(std::sin(2.0 * kPi * 3.0 * m / n));
        fft->ForwardHalfComplex(sine, out);
        // The scale cancels the size, so the expected value is -4096 at both lengths. The outputs
        // checked after it are the real part of bin 3, the imaginary part of bin 4 and Nyquist.
        EXPECT_NEAR(out[n - 3], -0.5f * static_cast<float>(n) * scale, 1e-2f);
        EXPECT_NEAR(out[3], 0.0f, 1e-2f);
        EXPECT_NEAR(out[n - 4], 0.0f, 1e-2f);
        EXPECT_NEAR(out[n / 2], 0.0f, 1e-2f);
    }
}

TEST(FFTHalfComplex, InverseOfForwardReturnsTheInputScaled)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (uint32_t n : {8192u, 4096u, 512u})
    {
        SCOPED_TRACE("n = " + std::to_string(n));
        auto fft = CreateFFT(static_cast<int>(n));
        AlignedFloatBuffer x(n), spectrum(n), back(n);
        for (uint32_t i = 0; i < n; ++i)
            x[i] = noise(rng);
        fft->ForwardHalfComplex(x, spectrum);
        fft->InverseHalfComplex(spectrum, back);
        // The round trip keeps the forward scale: at n = 512 the samples come back 16 times as
        // large. A caller that wants the original level must divide by 8192 / n.
        const float scale = 8192.0f / static_cast<float>(n);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_NEAR(back[i], scale * x[i], 1e-4f * scale) << "sample " << i;
    }
}

// Transforms of one size share their plans: whichever is made first or goes first, every one
// gives the same bits, on aligned and unaligned input, forward and back.
TEST(FFTPlanning, TransformsOfOneSizeGiveTheSameBitsWhicheverWentFirst)
{
    constexpr uint32_t n = 4096;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    AlignedFloatBuffer x(n), spectrum(n), back(n);
    // The extra element lets the same samples start one float into the storage, so that when the
    // storage itself is 16-byte aligned the input is not.
    std::vector<float> shifted(n + 1);
    for (uint32_t i = 0; i < n; ++i)
        shifted[i + 1] = x[i] = noise(rng);
    const auto magnitudes = [&](FFT& fft, const float* input) {
        std::vector<float> m(n / 2);
        fft.MagnitudeSpectrum(input, m.data(), int(n / 2));
        return m;
    };
    // Both work buffers are shared by all calls, so the result is copied out before the next call
    // overwrites it. x is reused too, and the comparisons rely on the transforms leaving it
    // unchanged.
    const auto inverse = [&](FFT& fft) {
        fft.ForwardHalfComplex(x, spectrum);
        fft.InverseHalfComplex(spectrum, back);
        return std::vector<float>(back.data(), back.data() + n);
    };
    auto first = CreateFFT(int(n));
    auto second = CreateFFT(int(n));
    const std::vector<float> expected = magnitudes(*first, x.data());
    const std::vector<float> expectedBack = inverse(*first);
    // The first transform goes away before the second has been used, so shared plans must outlive
    // the one that was made first.
    first.reset();
    EXPECT_EQ(magnitudes(*second, x.data()), expected);
    EXPECT_EQ(magnitudes(*second, shifted.data() + 1), expected);
    EXPECT_EQ(inverse(*second), expectedBack);
    second.reset();
    auto third = CreateFFT(int(n)); // planned afresh once the others are gone
    EXPECT_EQ(magnitudes(*third, shifted.data() + 1), expected);
    EXPECT_EQ(inverse(*third), expectedBack);
}

TEST(FFTPlanning, TransformsMadeOnManyThreadsAtOnceAllWork)
{
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no two write to the same integer. The counts are
    // read after every thread has been joined.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 20; ++round)
            {
                // Sizes run from 256 to 4096 and shift by one step per round. Threads 0 and 5 have
                // the same size in each round, so equal and different sizes are being created at
                // the same time.
                const uint32_t n = 256u << ((t + round) % 5);
                auto fft = CreateFFT(static_cast<int>(n));
                const std::vector<float> x = Ones(n);
                std::vector<float> mags(n / 2);
                fft->MagnitudeSpectrum(x.data(), mags.data(), static_cast<int>(n / 2));
                if (std::fabs(mags[0] - 2.0f * static_cast<float>(n)) > 1e-3f || mags[1] > 1e-3f)
                    ++failures[static_cast<size_t>(t)];
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}
} // namespace
} // namespace fft_test
