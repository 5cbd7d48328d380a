#include "tracker/frontend/SpectralUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(SpectralUtilities, PeakHoldCastsDecayingHoldsAroundPeaks)
{
    const std::vector<float> in{5, 0, 0, 10, 0, 0, 0, 4, 8};
    std::vector<float> out(in.size(), -1.0f);
    PeakHold(in.data(), out.data(), int(in.size()), 0.95f);
    // The peak at 3 holds 10 to both sides, decaying by 0.95 per bin, down to bin 0 (only the
    // backward pass writes there) and past the small rise at 7; bin 8 keeps its own 8.
    const float e = 0.95f;
    const std::vector<float> expected{10 * e * e * e, 10 * e * e, 10 * e, 10, 10 * e, 10 * e * e,
                                      10 * e * e * e, 10 * e * e * e * e, 8};
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    float single = 3.0f, held = 1.0f;
    PeakHold(&single, &held, 1, 0.95f);
    EXPECT_EQ(held, 0.0f);
}

TEST(SpectralUtilities, DistanceSeriesAndVertex)
{
    const float a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {2, 0, 0}, z[3] = {};
    EXPECT_FLOAT_EQ(SpectralDistance(a, b, 3), 1.0f);
    EXPECT_FLOAT_EQ(SpectralDistance(a, c, 3), 0.0f);
    EXPECT_EQ(SpectralDistance(a, z, 3), 0.0f);
    EXPECT_EQ(SpectralDistance(a, b, 0), 0.0f);

    float series[5] = {};
    GeometricSeries(series, 5, 1.0, 16.0);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(series[i], std::pow(2.0f, float(i)));
    float one = 0.0f;
    GeometricSeries(&one, 1, 3.0, 5.0);
    EXPECT_TRUE(std::isfinite(one));

    // y = 2 (x - 1)^2 + 3
    const auto [x, y] = ParabolaVertex(0, 5, 1, 3, 3, 11);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 3.0f);
}
