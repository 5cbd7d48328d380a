/*
 * Builds window tables through MakeWindow and KaiserTable and compares them with values worked out
 * by hand, first for each type at one short length and then for chosen types at longer ones. The
 * other cases fix the edges: types without a formula, and lengths of 0, 1 and 2, where a division
 * by the length less one could go wrong. Exact comparisons are used where two types must give
 * identical tables.
 */
#include "tracker/frontend/WindowTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Copies the count values into a vector, so that two tables can be compared whole and in length as
// well.
std::vector<float> Values(const AlignedFloatBuffer& table)
{
    return std::vector<float>(table.data(), table.data() + table.count);
}

TEST(WindowTables, EveryTypeAtLengthFive)
{
    // Hand-worked values for L = 5 (D = 4): the rows are the types 0 to 16 in order.
    const std::vector<std::vector<float>> expected = {
        {1, 1, 1, 1, 1},
        {0, 0.5f, 1, 1, 1},
        {0.08f, 0.54f, 1, 0.54f, 0.08f},
        {0, 0.5f, 1, 0.5f, 0},
        {0, 0.5f, 1, 0.5f, 0},
        {0, 0.34f, 1, 0.34f, 0},
        {0.00006f, 0.21747f, 1, 0.21747f, 0.00006f},
        {0.3678794f, 0.6976763f, 0.9607894f, 0.9607894f, 0.6976763f},
        {0, 0.75f, 1, 0.75f, 0},
        {0, 0.5f, 1, 0.8888889f, 0.5555556f},
        {1.0f / 6, 0.5f, 5.0f / 6, 5.0f / 6, 0.5f},
        {0.2048848f, 0.7269253f, 1, 0.7269253f, 0.2048848f},
        {0, 1, 1, 1, 0},
        {0, 0, 0, 0, 0},
        {0.0009130f, -0.0560435f, 1.0087392f, -0.0560435f, 0.0009130f},
        {0.2231302f, 0.4723666f, 1, 0.4723666f, 0.2231302f},
        {0.00006f, 0.21747f, 1, 0.21747f, 0.00006f},
    };
    // The type number is also the row index, so the rows must keep the order of the enum. Rows 7
    // and 10 are not symmetric about sample 2: they are centred on L / 2 = 2.5, not on D / 2 = 2,
    // so samples 2 and 3 match and the two ends differ.
    for (int type = 0; type <= 16; ++type)
    {
        const auto table = MakeWindow(static_cast<WindowType>(type), 5);
        ASSERT_EQ(table->count, 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR((*table)[static_cast<size_t>(i)], expected[static_cast<size_t>(type)][static_cast<size_t>(i)],
                        1e-6f)
                << "type " << type << ", sample " << i;
    }
}

TEST(WindowTables, StatedValuesAtTheirLengths)
{
    const auto welch = MakeWindow(WindowType::Welch, 1152);
    EXPECT_EQ((*welch)[0], 0.0f);
    EXPECT_EQ((*welch)[1151], 0.0f);
    // An even length has no sample at the centre, 1151 / 2 = 575.5. The two nearest lie half a
    // step away and stay just below 1, by about 7.5e-7.
    const float middle = static_cast<float>(1.0 - (0.5 / 575.5) * (0.5 / 575.5));
    EXPECT_EQ((*welch)[575], middle);
    EXPECT_EQ((*welch)[576], middle);
    EXPECT_LT(middle, 1.0f);

    // The formula here is 1 - |2i - 4| / 5, giving 0.2, 0.6, 1 and 0.6. The peak sits at index L /
    // 2 = 2, so the last value does not mirror the first.
    const auto triangle = MakeWindow(WindowType::Triangular, 4);
    EXPECT_EQ(Values(*triangle), (std::vector<float>{static_cast<float>(1.0 - 4.0 / 5.0),
                                                     static_cast<float>(1.0 - 2.0 / 5.0), 1.0f,
                                                     static_cast<float>(1.0 - 2.0 / 5.0)}));

    for (uint32_t L : {1019u, 2043u, 4096u})
    {
        const auto kaiser = MakeWindow(WindowType::Kaiser, L);
        EXPECT_NEAR((*kaiser)[0], 0.20488f, 1e-5f);
        EXPECT_NEAR((*kaiser)[L - 1], 0.20488f, 1e-5f);
        // Only an odd length has a sample exactly at the centre, where the window reaches 1.
        if (L % 2 == 1)
        {
            EXPECT_EQ((*kaiser)[L / 2], 1.0f);
        }
    }
    // The end value is 1 / I0(4) = 1 / 11.30192 = 0.08848, which ties the table to the Bessel
    // series checked below.
    const auto kaiser4 = KaiserTable(4.0, 2043);
    EXPECT_NEAR((*kaiser4)[0], 0.0884805f, 1e-7f);
    EXPECT_EQ((*kaiser4)[1021], 1.0f);
    EXPECT_NEAR(BesselI0Series(4.0), 11.30192, 1e-5);

    EXPECT_EQ(Values(*MakeWindow(WindowType::BlackmanHarrisAlias, 1000)),
              Values(*MakeWindow(WindowType::BlackmanHarris, 1000)));
    EXPECT_EQ(Values(*MakeWindow(WindowType::HannProduct, 999)), Values(*MakeWindow(WindowType::Hann, 999)));

    // The cosine taper is flat from 15 % of the frame to 85 % and falls to 0 at both ends.
    const auto taper = MakeWindow(WindowType::CosineTaper, 1001);
    EXPECT_NEAR((*taper)[0], 0.0f, 1e-6f);
    EXPECT_NEAR((*taper)[1000], 0.0f, 1e-4f);
    EXPECT_EQ((*taper)[150], 1.0f);
    EXPECT_EQ((*taper)[850], 1.0f);
    // One sample outside the flat part must already be lower, which fixes the edges at exactly 150
    // and 850.
    EXPECT_LT((*taper)[149], 1.0f);
    EXPECT_LT((*taper)[851], 1.0f);
}

TEST(WindowTables, UnknownAndZeroTypesAndShortTables)
{
    // Type 13 and numbers outside the enum give a table of the requested length filled with zeros,
    // not a failure, so a wrong type silences the signal.
    for (int type : {13, 17, -1, 1000})
    {
        const auto table = MakeWindow(static_cast<WindowType>(type), 64);
        for (uint32_t i = 0; i < 64; ++i)
            ASSERT_EQ((*table)[i], 0.0f) << "type " << type;
    }
    for (int type = 0; type <= 16; ++type)
    {
        // With one sample L - 1 is 0 and a formula dividing by it would give NaN. The table holds
        // a single 1 instead, or 0 for type 13, and a length of 0 still returns a table, an empty
        // one.
        const auto one = MakeWindow(static_cast<WindowType>(type), 1);
        ASSERT_EQ(one->count, 1u);
        EXPECT_EQ((*one)[0], type == 13 ? 0.0f : 1.0f) << "type " << type;
        EXPECT_FALSE(std::isnan((*one)[0]));
        EXPECT_EQ(MakeWindow(static_cast<WindowType>(type), 0)->count, 0u);
    }
    for (int type = 0; type <= 16; ++type)
    {
        const auto two = MakeWindow(static_cast<WindowType>(type), 2);
        EXPECT_FALSE(std::isnan((*two)[0]) || std::isnan((*two)[1])) << "type " << type;
    }
}
} // namespace
