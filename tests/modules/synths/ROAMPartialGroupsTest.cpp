// The model voices' partial bank against its per-lane definitions: random group states through
// a few steps of group updates and sines, for every group count (pairs and a lone last group).
// Walks, smoothed levels, phases and samples are compared bit for bit; increments and level
// targets, which take an exponential, within a few units in the last place of std::exp's.
#include "modules/synths/ROAMPartialGroups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace roam_partial_groups_tests
{
using roam_partials::Group;
using roam_partials::kLanes;
using roam_partials::kStep;

// Gives -1 for a hash of 0 and 0 for 2^31. The top end is inclusive, because hashes near 2^32
// round up to 2^32 as floats and give exactly 1.
float Uniform(uint32_t m)
{
    return float(roam_partials::Hash(m)) * 4.656612873077393e-10f - 1.0f; // h / 2^31 - 1
}
// Noise n of lane j: numbers N + 1 + 16 n + j, then + 4, + 8, + 12, summed and halved.
float Noise(uint32_t counter, int n, int j)
{
    // With counter 0, n = 1 and j = 2, m is 19 and the noise sums numbers 19, 23, 27 and 31. Each
    // noise thus takes 16 numbers across its four lanes.
    const uint32_t m = counter + 1u + 16u * uint32_t(n) + uint32_t(j);
    // The sum runs left to right, and another order could round differently and break the exact
    // comparisons. The result lies within -2 to 2.
    return 0.5f * (Uniform(m) + Uniform(m + 4u) + Uniform(m + 8u) + Uniform(m + 12u));
}

void ExpectNearExp(float actual, float factor, float exponent)
{
    const float expected = factor * std::exp(exponent);
    // The tolerance is relative, so an expected value of 0, as partial 0 has for its increment,
    // must be met exactly.
    EXPECT_NEAR(actual, expected, 4e-7f * std::abs(expected));
}

Group RandomGroup(std::mt19937& random, int firstPartial)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), signedUnit(-1.0f, 1.0f);
    const float f = 0.02f * unit(random), v = unit(random) * unit(random);
    Group group;
    const float b = std::exp(-6.2831853f * 0.06f * v);
    // Each decay factor is stored with its complement, so a walk mixes old and fresh noise with
    // weights that add up to 1; v = 0 gives b = 1, which holds the old value.
    group.b = b;
    group.bComplement = 1.0f - b;
    for (int j = 0; j < kLanes; ++j)
    {
        const int k = firstPartial + j;
        // High partials reach the clamp: f = 0.01 and k = 127 would give 1.27, held at 0.99 cycles
        // per sample.
        const float q = std::min(0.99f, f * float(k)), level = unit(random) * unit(random);
        const float g = std::exp(-6.2831853f * v * q), c = std::exp(-3.1415927f * q * float(k));
        // Both channels share the coefficients, while noises, smoothed levels, targets and phases
        // are drawn separately for each.
        for (int ch = 0; ch < 2; ++ch)
        {
            group.frequency[ch][j] = q;
            group.wobble[ch][j] = 0.1823216f * std::sqrt(float(k));
            group.level[ch][j] = level;
            group.g[ch][j] = g;
            group.gComplement[ch][j] = 1.0f - g;
            group.c[ch][j] = c;
            group.cComplement[ch][j] = 1.0f - c;
            group.frequencyNoise[ch][j] = signedUnit(random);
            group.levelNoise[ch][j] = signedUnit(random);
            group.smoothed[ch][j] = unit(random);
            group.target[ch][j] = unit(random);
            group.phase[ch][j] = unit(random);
        }
    }
    return group;
}

TEST(ROAMPartialGroups, UpdatesAndSinesFollowTheirPerLaneDefinitions)
{
    std::mt19937 random(74);
    constexpr int L = 0, R = 1;
    for (int count = 1; count <= 32; ++count)
    {
        SCOPED_TRACE(testing::Message() << count << " groups");
        // The groups carry over from step to step, so later steps start from states the kernel
        // itself produced.
        Group groups[32];
        for (int gi = 0; gi < 32; ++gi)
            groups[gi] = RandomGroup(random, kLanes * gi);
        for (int step = 0; step < 3; ++step)
        {
            const uint32_t counter = uint32_t(random());
            Group before[32];
            // The copy must precede StartStep, which overwrites start and target; the expected
            // values below are computed from it.
            std::memcpy(before, groups, sizeof(groups));
            roam_partials::StartStep(groups, 32);
            roam_partials::UpdateGroups(groups, count, counter);
            float left[kStep], right[kStep];
            roam_partials::SynthesiseStep(groups, count, left, right);

            // Lanes are summed separately over the groups and joined only at the end, since float
            // addition depends on its order.
            float sums[2][kStep][kLanes] = {};
            for (int gi = 0; gi < 32; ++gi)
            {
                const Group& was = before[gi];
                const Group& is = groups[gi];
                // Four noises of 16 numbers make 64 per group, so neighbouring groups draw from
                // separate ranges; the unsigned sum may wrap.
                const uint32_t n = counter + 64u * uint32_t(gi);
                for (int j = 0; j < kLanes; ++j)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        ASSERT_EQ(is.start[ch][j], was.target[ch][j]);
                        if (gi >= count)
                        {
                            ASSERT_EQ(is.target[ch][j], 0.0f) << "a group past the count is not updated";
                            ASSERT_EQ(is.phase[ch][j], was.phase[ch][j]);
                            continue;
                        }
                        // The right channel's frequency walk takes noise 0 and the left's noise 1,
                        // whereas for levels the left comes first, with noise 2.
                        const float frequencyNoise = Noise(n, ch == R ? 0 : 1, j) * was.bComplement
                                                     + was.frequencyNoise[ch][j] * was.b;
                        const float levelNoise = Noise(n, ch == L ? 2 : 3, j) * was.gComplement[ch][j]
                                                 + was.levelNoise[ch][j] * was.g[ch][j];
                        const float smoothed = was.cComplement[ch][j] * was.level[ch][j] + was.smoothed[ch][j] * was.c[ch][j];
                        ASSERT_EQ(is.frequencyNoise[ch][j], frequencyNoise) << gi << " " << j;
                        ASSERT_EQ(is.levelNoise[ch][j], levelNoise) << gi << " " << j;
                        ASSERT_EQ(is.smoothed[ch][j], smoothed) << gi << " " << j;
                        ExpectNearExp(is.increment[ch][j], was.frequency[ch][j], 0.039220676f * frequencyNoise);
                        ExpectNearExp(is.target[ch][j], smoothed, was.wobble[ch][j] * levelNoise);

                        // The ramp from start to target and the sine polynomial, with the
                        // kernel's own increment and target.
                        float phase = was.phase[ch][j];
                        // The ramp begins at start and ends one slope short of target, which the
                        // next step then uses as its start.
                        const float start = is.start[ch][j], slope = (is.target[ch][j] - start) * (1.0f / kStep);
                        for (int s = 0; s < kStep; ++s)
                        {
                            // Centring the phase on 0 keeps z within half a cycle either way. At
                            // phase 0.25, z is -0.25 and the polynomial gives about 1, as sin(2 pi
                            // phase) does.
                            const float z = phase - 0.5f, z2 = z * z;
                            const float sine
                                = z * (-6.2831616f + z2 * (41.33688f + z2 * (-81.448692f + z2 * (74.915741f - 33.561005f * z2))));
                            sums[ch][s][j] += (start + slope * float(s)) * sine;
                            phase += is.increment[ch][j];
                            // An increment can exceed one cycle, up to about 0.99 x exp(0.0392 x
                            // 2) = 1.07, so floor may have to take off two: 0.95 + 1.07 = 2.02
                            // becomes 0.02.
                            phase -= std::floor(phase);
                        }
                        ASSERT_EQ(is.phase[ch][j], phase) << gi << " " << j;
                    }
            }
            for (int s = 0; s < kStep; ++s)
            {
                ASSERT_EQ(left[s], (sums[L][s][0] + sums[L][s][1]) + (sums[L][s][2] + sums[L][s][3])) << s;
                ASSERT_EQ(right[s], (sums[R][s][0] + sums[R][s][1]) + (sums[R][s][2] + sums[R][s][3])) << s;
            }
        }
    }
}
}
