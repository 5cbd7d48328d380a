// The delay lines and the noise source behind the Delay and Chorus: the comb equations against a
// direct evaluation, delay changes that keep the history, the clamps that stand in for errors on
// the audio thread, the fractional read and the pinned noise mapping.
#include "dsp/FixedCombLine.h"
#include "dsp/FractionalDelayLine.h"
#include "dsp/WhiteNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// w[n] = x[n] + f w[n-D], y[n] = b w[n] + a w[n-D], straight from the definition.
std::vector<float> Comb(const std::vector<float>& x, int d, float b, float f, float a)
{
    std::vector<float> w(x.size()), y(x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        const float back = n >= size_t(d) ? w[n - size_t(d)] : 0.0f;
        w[n] = x[n] + f * back;
        y[n] = b * w[n] + a * back;
    }
    return y;
}

std::vector<float> Signal(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = std::sin(0.37f * float(i)) + (i == 3 ? 1.0f : 0.0f);
    return x;
}
}

TEST(FixedCombLine, FollowsTheCombEquationsAcrossBlocksAndWraps)
{
    struct Case
    {
        int capacity, delay;
        float blend, feedback, feedforward;
    };
    for (const Case c : { Case { 50, 7, 1.0f, 0.5f, 0.0f }, Case { 50, 49, 0.3f, -0.8f, 0.7f }, Case { 9, 1, 0.0f, 0.0f, 1.0f } })
    {
        FixedCombLine line(c.capacity);
        line.SetDelay(c.delay);
        line.SetBlend(c.blend);
        line.SetFeedback(c.feedback);
        line.SetFeedforward(c.feedforward);
        const std::vector<float> x = Signal(300);
        std::vector<float> y(x.size());
        for (size_t at = 0; at < x.size(); at += 37) // uneven blocks that cross the wrap
            line.Process(x.data() + at, y.data() + at, int(std::min<size_t>(37, x.size() - at)));
        const std::vector<float> expected = Comb(x, c.delay, c.blend, c.feedback, c.feedforward);
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(y[n], expected[n], 1e-5f) << "delay " << c.delay << " at " << n;
    }
}

TEST(FixedCombLine, ANewDelayKeepsTheHistoryAndOutOfRangeSettingsAreClamped)
{
    FixedCombLine line(100);
    line.SetBlend(0.0f);
    line.SetFeedforward(1.0f);
    line.SetDelay(10);
    std::vector<float> x(40, 0.0f), y(40);
    x[0] = 1.0f;
    line.Process(x.data(), y.data(), 5);
    line.SetDelay(20); // the impulse written 5 samples ago now comes out 15 samples later
    line.Process(x.data() + 5, y.data() + 5, 35);
    for (int n = 0; n < 40; ++n)
        EXPECT_EQ(y[size_t(n)], n == 20 ? 1.0f : 0.0f) << n;

    line.SetDelay(0);
    EXPECT_EQ(line.GetDelay(), 1);
    line.SetDelay(100);
    EXPECT_EQ(line.GetDelay(), 99);
    line.SetFeedback(1.0f);
    EXPECT_LT(line.GetFeedback(), 1.0f);
    line.SetFeedback(-7.0f);
    EXPECT_GT(line.GetFeedback(), -1.0f);
    line.SetFeedback(NAN);
    EXPECT_EQ(line.GetFeedback(), 0.0f);
}

TEST(FractionalDelayLine, WritesBeforeItReadsAndInterpolatesBetweenNeighbours)
{
    struct Case
    {
        float delay;
        float expected[6]; // outputs for an impulse at sample 0
    };
    const Case cases[] = {
        { 0.0f, { 1, 0, 0, 0, 0, 0 } },
        { 2.0f, { 0, 0, 1, 0, 0, 0 } },
        { 2.25f, { 0, 0, 0.75f, 0.25f, 0, 0 } },
        { -3.0f, { 1, 0, 0, 0, 0, 0 } },          // below 0 reads as 0
        { 100.0f, { 0, 0, 0, 0, 0, 0 } },         // clamped to the line's longest, 6
        { NAN, { 1, 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
    {
        FractionalDelayLine line(8);
        const float x[6] = { 1, 0, 0, 0, 0, 0 };
        const float d[6] = { c.delay, c.delay, c.delay, c.delay, c.delay, c.delay };
        float y[6];
        line.Process(x, d, y, 6);
        for (int n = 0; n < 6; ++n)
            EXPECT_FLOAT_EQ(y[n], c.expected[n]) << "delay " << c.delay << " at " << n;
    }
    // The longest delay, 6 of 8, still reads the impulse.
    FractionalDelayLine line(8);
    float x[10] = { 1 }, d[10], y[10];
    std::fill(d, d + 10, 6.0f);
    line.Process(x, d, y, 10);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(y[n], n == 6 ? 1.0f : 0.0f) << n;
}

TEST(WhiteNoise, IsTheSeededTwisterThroughThePinnedMapping)
{
    WhiteNoise noise;
    std::mt19937 reference(5489u);
    float lowest = 1.0f, highest = -1.0f;
    for (int i = 0; i < 10000; ++i)
    {
        float r;
        do
            r = float(reference()) / 4294967296.0f * 2.0f - 1.0f;
        while (r >= 1.0f);
        const float v = noise.Next();
        ASSERT_EQ(v, r) << i;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(highest, 1.0f);
    EXPECT_GE(lowest, -1.0f);
    EXPECT_LT(lowest, -0.99f);
    EXPECT_GT(highest, 0.99f);
    // The first value of the standard seed, 3499211612, pins the mapping itself.
    noise.Restart();
    EXPECT_EQ(noise.Next(), float(3499211612u) / 4294967296.0f * 2.0f - 1.0f);
    noise.Restart();
    noise.Skip(100);
    WhiteNoise other;
    for (int i = 0; i < 100; ++i)
        other.Next();
    EXPECT_EQ(noise.Next(), other.Next());
}
