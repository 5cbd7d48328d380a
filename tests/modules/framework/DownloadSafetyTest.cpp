/*
 * Checks the rules for download addresses, target folders, file names and archive entry names
 * against tables of accepted and refused strings. The functions under test are called with plain
 * strings, so nothing is fetched or written. Many refused entries differ from an accepted one in a
 * single detail, and a failing check prints the string concerned.
 */
#include "modules/framework/DownloadSafety.h"

#include <gtest/gtest.h>

namespace downloads = strandel::downloads;

TEST(DownloadSafety, AddressesOnlyHttpsOrLoopbackHttp)
{
    // Plain http passes for the whole 127.x.x.x range, but the host must match completely: a
    // longer name that begins with a loopback address is refused, as are three-part addresses and
    // parts above 255.
    const struct { const char* url; bool allowed; } cases[] = {
        { "https://packs.example.org/a.zip", true },
        { "HTTPS://packs.example.org:8443/a.zip?x=1", true },
        { "http://127.0.0.1:8080/a.zip", true },
        { "http://127.255.3.4/a", true },
        { "http://localhost:99/a", true },
        { "http://[::1]:99/a", true },
        { "http://example.org/a.zip", false },
        { "http://128.0.0.1/a", false },
        { "http://127.0.0.1.example.org/a", false },
        { "http://localhost.example.org/a", false },
        { "http://127.0.0.1@example.org/a", false }, // user part hides the real host
        { "https://user@example.org/a", false },
        { "http://127.0.0.256/a", false },
        { "http://127.0.0/a", false },
        { "http://127.0.0.1:80x/a", false },
        { "ftp://127.0.0.1/a", false },
        { "file:///etc/passwd", false },
        { "https://example.org/a b", false },
        { "https://example.org/a\nHost: x", false },
        { "", false },
        { "https://", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloads::IsAllowedAddress(c.url), c.allowed) << c.url;
}

TEST(DownloadSafety, FoldersNamesAndPackEntries)
{
    for (const char* folder : { "Preferences", "Patches/Strandel 3/Factory", "New/Deeper", "", "Patches/Modules" })
        EXPECT_TRUE(downloads::IsAllowedFolder(folder)) << folder;
    // The protected names are refused in any letter case and also behind a leading dot segment.
    // They count only at the start, since Patches/Modules is accepted above.
    for (const char* folder : { "/tmp", "\\share", "C:/x", "../x", "Patches/../Modules", "Patches\\..\\x", "Modules",
                                "modules/x", "Lua", "MIDIMachines/Helpers", "Plugins", "./Modules", ".//Lua/x", "~",
                                "~/Patches" })
        EXPECT_FALSE(downloads::IsAllowedFolder(folder)) << folder;

    EXPECT_EQ(downloads::FileNameOf("https://h/p/pack.zip?r=12#top"), "pack.zip");
    // The query has to be cut off before the last slash is looked for; otherwise this address
    // would give the name 2.
    EXPECT_EQ(downloads::FileNameOf("https://h/services/serverinfo.txt?r=1/2"), "serverinfo.txt");
    EXPECT_EQ(downloads::FileNameOf("https://h/dir/"), "");
    for (const char* name : { "", ".", "..", "a\\b", "c:x", "~", "~user", "~.patch", "a/b" })
        EXPECT_FALSE(downloads::IsAllowedFileName(name)) << name;
    EXPECT_TRUE(downloads::IsAllowedFileName("pack.zip"));

    // Only a path part that is exactly two dots climbs upwards, so the part ..a is an ordinary
    // name. The trailing slash of a folder entry is accepted.
    for (const char* entry : { "a.patch", "Sub/b.patch", "Sub/", "..a/b" })
        EXPECT_TRUE(downloads::IsSafeEntryName(entry)) << entry;
    for (const char* entry : { "", "../a", "a/../../b", "a\\..\\b", "/etc/x", "\\x", "C:x", "..", "a/..", "~/x", "~x/y" })
        EXPECT_FALSE(downloads::IsSafeEntryName(entry)) << entry;
}
