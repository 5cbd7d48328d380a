#include "modules/synths/Decimator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The values a 4:1 decimator gives at every fourth input (where the pad voice takes them).
std::vector<float> Decimate(const std::vector<float>& input)
{
    Decimator d(0.25f);
    std::vector<float> out;
    for (size_t j = 0; j < input.size(); ++j)
    {
        const float z = d.Process(input[j]);
        if (j % 4 == 3)
            out.push_back(z);
    }
    return out;
}
}

TEST(Decimator, ConstantsPassAndARampComesOutOneOutputSampleLate)
{
    const std::vector<float> constant = Decimate(std::vector<float>(64, 0.75f));
    EXPECT_EQ(constant[0], 0.0f); // nothing pending yet
    for (size_t m = 2; m < constant.size(); ++m)
        EXPECT_FLOAT_EQ(constant[m], 0.75f) << m;

    // At each crossing the interpolated value is the input itself, and the calls between crossings
    // leave the last crossing's value pending: input 4m + 3 gives 4m - 1.
    std::vector<float> ramp(64);
    for (size_t j = 0; j < ramp.size(); ++j)
        ramp[j] = float(j);
    const std::vector<float> late = Decimate(ramp);
    for (size_t m = 2; m < late.size(); ++m)
        EXPECT_FLOAT_EQ(late[m], 4.0f * float(m) - 1.0f) << m;
}

TEST(Decimator, RatioIsLimitedToZeroToOne)
{
    // A ratio above 1 acts as 1: every input crosses, and the output follows the input with the
    // mean of the two crossings before.
    Decimator d(3.0f);
    const float xs[] = { 1.0f, 2.0f, 3.0f, 4.0f };
    float out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = d.Process(xs[i]);
    EXPECT_FLOAT_EQ(out[2], 0.5f * (1.0f + 2.0f));
    EXPECT_FLOAT_EQ(out[3], 0.5f * (2.0f + 3.0f));
    Decimator silent(-1.0f); // step 0: never crosses
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(silent.Process(1.0f), 0.0f);
}
