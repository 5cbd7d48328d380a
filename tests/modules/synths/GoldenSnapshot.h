#pragma once
// Checks a snapshot of numbers fixed only by an algorithm; with STRANDEL_GOLDEN=print it prints
// fresh snapshots instead, so that a deliberate change is one command and a review of the diff.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace golden_snapshot
{
inline void Check(const char* what, const std::vector<float>& got, const std::vector<float>& expected)
{
    const char* golden = std::getenv("STRANDEL_GOLDEN");
    if (golden != nullptr && std::string(golden) == "print")
    {
        std::printf("%s:", what);
        for (float v : got)
            std::printf(" %.9gf,", double(v));
        std::printf("\n");
        return;
    }
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5f * std::max(1e-3f, std::fabs(expected[i]))) << what << " " << i;
}
}
