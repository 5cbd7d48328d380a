/*
 * Feeds the seeds to the shared reader checks, first intact, then cut at each length and with 400
 * bit flips each, and expects no broken promise.
 */
#include "FileDataFuzz.h"

#include "TestFiles.h"

TEST(FileDataRobustness, SeedsReadBackAsWritten)
{
    const auto seeds = file_data_fuzz::MakeSeeds([](const Bytes& b) { return MakeXz(b); });
    for (const auto& s : seeds)
        EXPECT_TRUE(file_data_fuzz::RunOne(s.data(), s.size()));
}

TEST(FileDataRobustness, TruncatedAndBitFlippedInputsFailCleanly)
{
    const auto seeds = file_data_fuzz::MakeSeeds([](const Bytes& b) { return MakeXz(b); });
    EXPECT_EQ(file_data_fuzz::RunMutations(seeds, 12345, 400), 0);
}
