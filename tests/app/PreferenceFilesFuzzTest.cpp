/*
 * Runs the seeded fuzz cases inside the ordinary test program and pins how numbers are read from
 * loose text.
 */
#include "app/PreferenceFilesFuzz.h"

#include <gtest/gtest.h>

TEST(PreferenceFiles, HostileTextsKeepEveryValueInRange)
{
    EXPECT_EQ(preference_fuzz::RunSeeded(1, 2000), 0);
}

TEST(PreferenceFiles, NumbersAreReadFromTheirLeadingDigitsOnly)
{
    struct Case { const char* text; int integer; double real; };
    // Out-of-range integers stop at the int limits, while a real too large for a double gives 0;
    // "1e999" is 1 as an integer because reading ends at the "e".
    const Case cases[] = { { "14", 14, 14.0 },   { "-5", -5, -5.0 },        { "abc", 0, 0.0 },
                           { "0.20", 0, 0.2 },   { "12abc", 12, 12.0 },     { "", 0, 0.0 },
                           { "1e999", 1, 0.0 },  { "99999999999999", 2147483647, 99999999999999.0 },
                           { "0x10", 0, 0.0 },   { "inf", 0, 0.0 },         { "nan", 0, 0.0 },
                           { "-99999999999999", -2147483647 - 1, -99999999999999.0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ParseLeadingInt(c.text), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(ParseLeadingDouble(c.text), c.real) << c.text;
    }
}
