/*
 * Screens folder trees for VST3 plug-ins and checks the four results of ScreenPlugins: the
 * returned report, the list from id to path, "screening.txt", and the cleaned plugins folder.
 * FindNextUnscannedPlugin then takes that list and picks the first id without a result file in the
 * plugins folder. The plug-ins lie in a temporary folder of their own, apart from the results, and
 * both are removed after each test.
 */
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "scanner/PluginScanner.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct Screening : ::testing::Test
{
    void SetUp() override
    {
        GetPluginsFolder().deleteRecursively();
        ASSERT_TRUE(folder.createDirectory().wasOk());
    }
    void TearDown() override
    {
        folder.deleteRecursively();
        GetPluginsFolder().deleteRecursively();
    }
    // Missing parent folders are created too, so "A/Twin.vst3" can be added to an empty folder.
    juce::File Add(const juce::String& relative) const
    {
        const auto f = folder.getChildFile(relative);
        f.createDirectory();
        return f;
    }
    juce::File folder = UniqueTempFolder("screened");
};
} // namespace

TEST_F(Screening, ReportsListsAndWritesEveryScreenedFileOnceAnIdEvenWhenNamesCleanAlike)
{
    const auto first = Add("A/Twin.vst3");
    Add("A/Twin.vst3/Contents/Inner.vst3"); // a bundle is not entered
    // Without its space this name gives the id VST3_Twin, the same as the first bundle.
    const auto second = Add("B/T win.vst3");
    const auto own = Add("B/Strandel Keys.vst3");
    const auto odd = folder.getChildFile("B/Evil $(rm) \"q\";x.vst3");
    ASSERT_TRUE(odd.create().wasOk()); // a plain file counts as VST3 plug-in too
    Add("B/Plain");
    // The link leads back to the folder being screened, so the walk must not go round again; the
    // report below names each plug-in once.
    ASSERT_EQ(symlink(folder.getFullPathName().toRawUTF8(), folder.getChildFile("B/Loop").getFullPathName().toRawUTF8()), 0);

    juce::StringPairArray list;
    const std::atomic<bool> abort { false };
    const auto report = ScreenPlugins(list, false, folder, &abort);
    const auto screeningFile = GetPluginsFolder().getChildFile("screening.txt");
    // Folders and files come in the order of their names: A before B, and within B "Evil",
    // "Strandel", "T win". The maker's own product is reported as skipped and appears in neither
    // the file nor the list.
    const juce::String expected = "Scanning Folder: " + folder.getFullPathName() + "\n\nScreening Format: VST3\n"
                                  "  Screening: " + first.getFullPathName() + "\n"
                                  "  Screening: " + odd.getFullPathName() + "\n"
                                  "  Skipping: " + own.getFullPathName() + "\n"
                                  "  Screening: " + second.getFullPathName() + "\n"
                                  "\n" + screeningFile.getFullPathName() + "\n";
    EXPECT_EQ(report, expected);
    // Each screened plug-in takes two lines, id and then path. Both twins are written here,
    // although the list can hold only one of them.
    EXPECT_EQ(screeningFile.loadFileAsString(), "VST3_Twin\n" + first.getFullPathName() + "\nVST3_Evilrmqx\n"
                                                    + odd.getFullPathName() + "\nVST3_Twin\n" + second.getFullPathName() + "\n");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list["vst3_twin"], second.getFullPathName()); // keys ignore case; the later path stays

    // The next entry: the first without a result; hidden leftovers and other cases are no result.
    auto next = FindNextUnscannedPlugin(list);
    // Replacing the path under an existing key keeps the key's place, so the twin is still first
    // but now carries the second path.
    EXPECT_EQ(next.first, "VST3_Twin");
    EXPECT_EQ(next.second, second.getFullPathName());
    GetPluginsFolder().getChildFile(".VST3_Twin.txt").create();
    GetPluginsFolder().getChildFile("vst3_twin.txt").create();
    EXPECT_EQ(FindNextUnscannedPlugin(list).first, "VST3_Twin");
    // A result in a subfolder does count, so the search moves on to the next id.
    GetPluginsFolder().getChildFile("sub/VST3_Twin.txt").create();
    EXPECT_EQ(FindNextUnscannedPlugin(list).first, "VST3_Evilrmqx");
    // The second argument names ids to pass over; with nothing left, the answer is a pair of empty
    // strings.
    EXPECT_EQ(FindNextUnscannedPlugin(list, { "VST3_Evilrmqx" }), std::make_pair(juce::String(), juce::String()));

    // Links back into the folder are walked once: the walk ends with the same answer.
    for (const char* link : { "a", "b" })
        ASSERT_TRUE(juce::File::createSymbolicLink(GetPluginsFolder().getChildFile(link), ".", true));
    // A link whose target does not exist must not disturb the search either.
    ASSERT_TRUE(juce::File::createSymbolicLink(GetPluginsFolder().getChildFile("gone"), "/nowhere/gone", true));
    EXPECT_EQ(FindNextUnscannedPlugin(list).first, "VST3_Evilrmqx");
}

TEST_F(Screening, AbortCleanAndTheDefaultPath)
{
    Add("X.vst3");
    juce::StringPairArray list;
    // The flag is set before the start, so the report has only its heading and the path of the
    // screening file, without a format section.
    const std::atomic<bool> aborted { true };
    const auto report = ScreenPlugins(list, false, folder, &aborted);
    EXPECT_EQ(report, "Scanning Folder: " + folder.getFullPathName() + "\n\n"
                          + GetPluginsFolder().getChildFile("screening.txt").getFullPathName() + "\n");
    EXPECT_EQ(list.size(), 0);

    const std::atomic<bool> clear { false };
    GetPluginsFolder().getChildFile("VST3_X.txt").create();
    // This file lies outside the plugins folder and can be reached from there only through the
    // link made below.
    const auto outside = folder.getChildFile("kept/keep.txt");
    ASSERT_TRUE(outside.create().wasOk());
    ASSERT_EQ(symlink(outside.getParentDirectory().getFullPathName().toRawUTF8(),
                      GetPluginsFolder().getChildFile("link").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(ScreenPlugins(list, true, {}, &clear), "Cleaned all plugins. Please scan now.");
    EXPECT_TRUE(outside.existsAsFile()); // a clean follows no links
    // The result file and the link itself are gone, while the link's target was kept.
    EXPECT_EQ(GetPluginsFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    GetPluginsFolder().deleteRecursively();
    // Cleaning a folder that no longer exists gives the same answer.
    EXPECT_EQ(ScreenPlugins(list, true, {}, &clear), "Cleaned all plugins. Please scan now.");

    // No folder: the default locations, each reported; a bundle in the home's VST3 folder is found.
    const auto home = TemporaryHomeEnvironment::Home().getChildFile(".vst3/Homed.vst3");
    ASSERT_TRUE(home.createDirectory().wasOk());
    const auto defaults = ScreenPlugins(list, false, {}, &clear);
    // Removed before the checks, because a failing ASSERT leaves the test at once and the bundle
    // would stay in the home folder.
    home.getParentDirectory().deleteRecursively();
    // Only this system's VST3 folders, the user's own first: no VST folders, no "Program Files".
    const juce::String expected[] = { TemporaryHomeEnvironment::Home().getChildFile(".vst3").getFullPathName(),
                                      "/usr/lib/vst3", "/usr/local/lib/vst3" };
    const auto path = DefaultPluginSearchPath();
    ASSERT_EQ(path.getNumPaths(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(path[i].getFullPathName(), expected[i]);
        // The line feed after the path makes the whole path match, not just the beginning of a
        // longer one.
        EXPECT_TRUE(defaults.contains("Scanning Folders: " + expected[i] + "\n")) << expected[i];
    }
    int listed = 0;
    // Counting the headings shows that no location beyond the three was screened; each search
    // resumes one character after the last hit.
    for (int at = defaults.indexOf("Scanning Folders: "); at >= 0; at = defaults.indexOf(at + 1, "Scanning Folders: "))
        ++listed;
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(list["VST3_Homed"], home.getFullPathName());
}

TEST_F(Screening, NamesThatAreNotUtf8AreScreenedAsData)
{
    // The bytes FF and FE never occur in UTF-8, so the path is kept as raw bytes and the folder is
    // made with mkdir.
    const auto raw = folder.getFullPathName().toStdString() + "/Bad\xff\xfe name.vst3";
    ASSERT_EQ(mkdir(raw.c_str(), 0755), 0);
    juce::StringPairArray list;
    const std::atomic<bool> abort { false };
    const auto report = ScreenPlugins(list, false, folder, &abort);
    ASSERT_EQ(list.size(), 1) << report;
    // Only the beginning is fixed: what becomes of the two invalid bytes is left open, provided
    // that the id keeps to the permitted characters checked next.
    EXPECT_TRUE(list.getAllKeys()[0].startsWith("VST3_Bad")) << list.getAllKeys()[0];
    EXPECT_TRUE(list.getAllKeys()[0].containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+"))
        << list.getAllKeys()[0];
}
