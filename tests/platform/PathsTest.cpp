/*
 * Runs a table of stored paths (POSIX, Windows drive, network share, home-relative, plain relative
 * and empty) through the path functions and compares each answer with its row.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

TEST(Paths, OneRuleForStoredPaths)
{
    using namespace strandel::paths;
    struct Case { const char* path; bool absolute, local; const char* name, *stem; };
    // Only the last dot starts an extension, and a leading one does not: Clean.tone.patch gives
    // Clean.tone, while .hidden stays whole.
    const Case cases[] = {
        { "/home/p/My.patch", true, true, "My.patch", "My" },
        { "\\\\server\\share\\Lead.patch", true, false, "Lead.patch", "Lead" },
        { "D:\\Patches\\Clean.tone.patch", true, false, "Clean.tone.patch", "Clean.tone" },
        { "~/.config/Velmora/x.patch", false, false, "x.patch", "x" },
        { "Patches/A/.hidden", false, false, ".hidden", ".hidden" },
        { "", false, false, "", "" },
        { "C:", true, false, "C:", "C:" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
        EXPECT_EQ(IsLocalAbsolutePath(c.path), c.local);
        EXPECT_EQ(FileName(c.path), c.name);
        EXPECT_EQ(FileNameWithoutExtension(c.path), c.stem);
    }
}
