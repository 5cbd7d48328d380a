/*
 * Runs the seeded hostile inputs through the reader and checks the texts with no bytes.
 */
#include "TreeTextFuzz.h"

#include <gtest/gtest.h>

TEST (TreeTextFuzz, HostileBytesNeverBreakTheReader)
{
    EXPECT_EQ (tree_text_fuzz::RunSeeded (20240601, 4000), 0);
}

TEST (TreeTextFuzz, EmptyAndNullTexts)
{
    EXPECT_EQ (TreeTextReader::ParseText (nullptr, 0), nullptr);
    EXPECT_EQ (TreeTextReader::ParseText ("a : 1", 0), nullptr);
    // A null text counts as empty whatever length is given: 12 becomes 0.
    TreeTextReader reader (nullptr, 12);
    EXPECT_EQ (reader.GetLength(), 0);
    EXPECT_EQ (reader.NextToken(), nullptr);
    EXPECT_TRUE (tree_text_fuzz::RunOne (nullptr, 0));
}
