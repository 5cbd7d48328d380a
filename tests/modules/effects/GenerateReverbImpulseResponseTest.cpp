/*
 * Tests a natural cubic spline, a band matrix solver and the generator that turns a 64-bit seed
 * into a stereo reverb impulse response. The two numeric helpers are checked against values worked
 * out by hand. The generator is then checked from the inside out: how the seed splits into
 * settings, where the reflection bursts fall, and what the finished buffer holds. Noise and
 * settings share one seed, so the tests vary its bytes separately to show which of them reach the
 * random stream. The default seed's output is also pinned to stored samples.
 */
#include "modules/effects/convolution/CubicSpline.h"
#include "modules/effects/convolution/GenerateReverbImpulseResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Packs room into bits 56 to 63, damping into 48 to 55 and reflection into 40 to 47; the mask
// keeps the rest to 40 bits so that it can't spill into the reflection byte. Settings must lie in
// 0 to 255. The widening comes before the shift, since shifting a 32-bit int by 40 or more is
// undefined.
uint64_t Seed(int room, int damping, int reflection, uint64_t low)
{
    return (uint64_t(room) << 56) | (uint64_t(damping) << 48) | (uint64_t(reflection) << 40) | (low & 0xffffffffffull);
}

TEST(CubicSpline, PassesThroughKnotsIsNaturalAndExtendsStraight)
{
    CubicSpline s;
    // The knots are unevenly spaced, so a solver that assumed equal steps would fail.
    const std::vector<double> x { 0.0, 0.1, 0.35, 0.6, 1.0 }, y { 1.0, 0.8, 0.9, 0.2, 0.0 };
    s.SetPoints(x, y);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(s.Evaluate(x[i]), y[i], 1e-12) << i;
    // Second derivative vanishes at both ends: the curve is straight there to first order.
    const double h = 1e-4;
    // Central second difference, which needs a point on both sides; that is why the ends are
    // probed one step h inside the knots.
    const auto curvature = [&](double at) { return (s.Evaluate(at + h) - 2 * s.Evaluate(at) + s.Evaluate(at - h)) / (h * h); };
    // A clearly bent inner knot shows that the near-zero results at the ends aren't just a flat
    // curve.
    EXPECT_GT(std::abs(curvature(0.35)), 10.0);
    EXPECT_NEAR(curvature(x.front() + h), 0.0, 0.1);
    EXPECT_NEAR(curvature(x.back() - h), 0.0, 0.1);
    // Outside the knots the line continues with the end slopes.
    const double left = (s.Evaluate(1e-6) - s.Evaluate(0.0)) / 1e-6;
    EXPECT_NEAR(s.Evaluate(-0.5), 1.0 - 0.5 * left, 1e-4);
    const double right = (s.Evaluate(1.0) - s.Evaluate(1.0 - 1e-6)) / 1e-6;
    // The last knot has y = 0, so the extension at 1.5 is the end slope times 0.5 with nothing
    // added.
    EXPECT_NEAR(s.Evaluate(1.5), 0.5 * right, 1e-4);
    // A straight line is reproduced exactly.
    s.SetPoints({ 0.0, 0.3, 0.5, 0.9 }, { 2.0, 1.4, 1.0, 0.2 });
    // The points lie on y = 2 - 2x, which gives 0.6 at 0.7. Setting four points over the earlier
    // five also shows that old knots don't linger.
    EXPECT_NEAR(s.Evaluate(0.7), 0.6, 1e-12);
}

TEST(BandMatrix, SolvesATridiagonalSystem)
{
    // Four rows with one diagonal above and one below the main one. Only the non-zero entries are
    // written, which keeps the indices inside that band.
    BandMatrix m(4, 1, 1);
    const double a[4][4] = { { 4, 1, 0, 0 }, { 1, 4, 1, 0 }, { 0, 2, 5, 1 }, { 0, 0, 1, 3 } };
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            if (a[i][j] != 0.0)
                m(i, j) = a[i][j];
    // The right-hand side is built from a chosen solution: row 0 gives 4 * 1 + 1 * -2 = 2, row 1
    // gives 1 - 8 + 3 = -4. Solving must lead back to these numbers.
    const std::vector<double> expected { 1.0, -2.0, 3.0, 0.5 };
    std::vector<double> rhs(4, 0.0);
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            rhs[i] += a[i][j] * expected[j];
    const auto x = m.Solve(rhs);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-12);
}

TEST(GenerateReverbImpulseResponse, SizesAndCountsFollowTheSeedBytes)
{
    EXPECT_EQ(SplitReverbSeed(kDefaultReverbSeed).room, 38);
    EXPECT_EQ(SplitReverbSeed(kDefaultReverbSeed).damping, 48);
    EXPECT_EQ(SplitReverbSeed(kDefaultReverbSeed).reflection, 63);
    struct Row
    {
        int room, length, points;
    };
    // The length is 512 samples per room step with a floor of one step: 38 * 512 = 19456, while
    // rooms 0 and 1 both give 512.
    for (const Row& r : { Row { 38, 19456, 12 }, Row { 0, 512, 2 }, Row { 1, 512, 2 }, Row { 100, 51200, 20 } })
    {
        // Starts with the wrong shape, one channel of three samples, so the generator has to
        // resize the buffer itself.
        juce::AudioBuffer<float> ir(1, 3);
        GenerateReverbImpulseResponse(Seed(r.room, 48, 63, 12345), ir);
        EXPECT_EQ(ir.getNumChannels(), 2) << r.room;
        EXPECT_EQ(ir.getNumSamples(), r.length) << r.room;
        EXPECT_EQ(ReverbControlPoints(r.room), r.points) << r.room;
    }
}

TEST(GenerateReverbImpulseResponse, ReflectionBurstsCountAndPlace)
{
    struct Row
    {
        int reflection, bursts;
    };
    for (const Row& r : { Row { 63, 11 }, Row { 0, 1 }, Row { 100, 26 } })
    {
        for (juce::int64 s = 1; s < 40; ++s)
        {
            juce::Random random(s * 7919);
            // The fill value 5 lies above the 1/ln 2 (about 1.443) limit checked below, so a
            // sample the builder failed to overwrite would be caught.
            std::vector<float> envelope(19456, 5.0f);
            const auto positions = BuildReflectionEnvelope(random, r.reflection, 0.005f, 0.25f, envelope);
            ASSERT_EQ(int(positions.size()), r.bursts);
            for (double t : positions)
            {
                EXPECT_GE(t, 0.005 - 1e-9);
                EXPECT_LE(t, 0.255 + 1e-9);
            }
            // Nothing before the earliest burst, no burst above 1/ln 2, and only decay after the last.
            const auto first = size_t(positions.front() * double(envelope.size()) + 0.5);
            EXPECT_GT(envelope[first], 0.0f);
            for (size_t i = 0; i < first; ++i)
                ASSERT_EQ(envelope[i], 0.0f);
            for (float v : envelope)
                ASSERT_LE(v, 1.0f / std::log(2.0f));
            const auto last = size_t(positions.back() * double(envelope.size()) + 0.5);
            for (size_t i = last + 1; i < envelope.size(); ++i)
                ASSERT_NEAR(envelope[i], 0.993f * envelope[i - 1], 1e-6f);
        }
    }
}

TEST(GenerateReverbImpulseResponse, RoomAndDampingLeaveTheRandomStreamAlone)
{
    // The generator's draws depend only on the low bits, so changing the settings reshapes the
    // response without re-rolling its noise.
    const uint64_t base = Seed(38, 48, 63, 0xabcdef1234ull);
    for (uint64_t other : { Seed(90, 48, 63, 0xabcdef1234ull), Seed(38, 7, 63, 0xabcdef1234ull) })
    {
        // juce::Random works on 48 bits of state, so room and damping, at bit 48 and above, drop
        // out at the first draw. Reflection sits below bit 48 and would change the stream, which
        // is why it stays at 63 here.
        juce::Random a { juce::int64(base) }, b { juce::int64(other) };
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(a.nextDouble(), b.nextDouble()) << i;
    }
    // Same room, different damping: the same length, a different envelope.
    juce::AudioBuffer<float> x, y;
    GenerateReverbImpulseResponse(Seed(38, 48, 63, 99), x);
    GenerateReverbImpulseResponse(Seed(38, 10, 63, 99), y);
    // Must stop the test on a mismatch, because the byte comparison below reads x's length from
    // both buffers.
    ASSERT_EQ(x.getNumSamples(), y.getNumSamples());
    EXPECT_NE(std::memcmp(x.getReadPointer(0), y.getReadPointer(0), sizeof(float) * size_t(x.getNumSamples())), 0);
}

TEST(GenerateReverbImpulseResponse, DefaultSeedIsBitIdenticalAndMatchesItsSnapshot)
{
    juce::AudioBuffer<float> a, b;
    GenerateReverbImpulseResponse(kDefaultReverbSeed, a);
    GenerateReverbImpulseResponse(kDefaultReverbSeed, b);
    ASSERT_EQ(a.getNumSamples(), 19456);
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ(std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * 19456), 0);

    // Both ends, the last sample of the first half (9727) and points between, with 97 and 150 near
    // the earliest possible burst.
    const int at[] = { 0, 97, 150, 1000, 4000, 9727, 12000, 19455 };
    const char* golden = std::getenv("STRANDEL_GOLDEN");
    // With the variable set to print, the test writes new table values in source form and returns
    // before comparing. Nine significant digits are enough to bring a float back exactly.
    if (golden != nullptr && std::string(golden) == "print")
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i : at)
                std::printf("        %.9g,\n", double(a.getSample(ch, i)));
        double energy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 19456; ++i)
                energy += double(a.getSample(ch, i)) * a.getSample(ch, i);
        std::printf("    energy %.9g\n", energy);
        return;
    }
    const double expected[] = {
        -6.61040249e-05, 0.380067438, 0.461470008, 0.0207040943, 0.00119280303, -0.00102224585, 0.00169075257,
        1.76706214e-06, 0.00144827156, 0.558970153, 0.256622821, -0.0388207994, 0.0195446312, 0.00348077994,
        0.00617453549, 1.84541966e-06,
    };
    const double expectedEnergy = 73.2709727;
    ASSERT_EQ(std::size(expected), 2 * std::size(at));
    // k runs through the table in the order it was printed: eight samples of channel 0, then eight
    // of channel 1.
    size_t k = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i : at)
            EXPECT_FLOAT_EQ(a.getSample(ch, i), float(expected[k++])) << ch << " " << i;
    // The sum of squares over both channels catches changes that fall between the sampled indices.
    double energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 19456; ++i)
            energy += double(a.getSample(ch, i)) * a.getSample(ch, i);
    EXPECT_NEAR(energy, expectedEnergy, 1e-6 * expectedEnergy);
}

TEST(GenerateReverbImpulseResponse, EveryRoomGivesFiniteAudio)
{
    // Covers the shortest responses (rooms 0 and 1 give 512 samples) and 255, the largest value a
    // seed byte can hold.
    for (int room : { 0, 1, 2, 17, 100, 255 })
        for (int damping : { 0, 100, 255 })
        {
            juce::AudioBuffer<float> ir;
            GenerateReverbImpulseResponse(Seed(room, damping, 255, uint64_t(room * 31 + damping)), ir);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < ir.getNumSamples(); ++i)
                    ASSERT_TRUE(std::isfinite(ir.getSample(ch, i))) << room << " " << damping;
        }
}
}
