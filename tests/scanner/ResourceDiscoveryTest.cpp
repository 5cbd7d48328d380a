// The resource lister: kinds in their order and patterns, the time budget, settings left empty,
// link cycles; and the loop folders of "Plugins/loops.txt".
#include "SelectorHost.h"

#include "app/UserDataFolder.h"

#include <gtest/gtest.h>

TEST (ResourceDiscovery, ListsEveryKindInPatternOrderAndAnEmptySettingKeepsTheOldList)
{
    Scratch s;
    SelectorHostAPI host;
    // The text file matches no pattern and must stay out, while the MP3 file in "sub" is found
    // only if subfolders are entered.
    s.Write ("tracks/b.wav"), s.Write ("tracks/sub/a.mp3"), s.Write ("tracks/c.txt");
    s.Write ("banks/deep/Piano.sfz"), s.Write ("cabs/one.wav"), s.Write ("verbs/hall.wav");
    s.Write ("tunings/a.kbm"), s.Write ("tunings/b.scl");
    host.settings = { { "backingtracks", s.Path ("tracks") }, { "samplebanks", s.Path ("banks") }, { "cabinets", s.Path ("cabs") },
                      { "reverbs", s.Path ("verbs") }, { "tunings", s.Path ("tunings") } };
    ASSERT_TRUE (RunLister (host));
    EXPECT_EQ (Names (ResourceKind::backingTracks), juce::StringArray ("a.mp3", "b.wav")) << "MP3 files come first";
    // The order of the patterns outranks the order of names: "b.scl" precedes "a.kbm".
    EXPECT_EQ (Names (ResourceKind::tunings), juce::StringArray ("b.scl", "a.kbm"));
    EXPECT_EQ (Names (ResourceKind::sampleBanks), juce::StringArray ("Piano.sfz"));
    EXPECT_EQ (Names (ResourceKind::cabinets), juce::StringArray ("one.wav"));
    EXPECT_EQ (Names (ResourceKind::reverbs), juce::StringArray ("hall.wav"));

    // Just one setting remains, and it names a folder that does not exist. The lists outlive a
    // run, so the kinds without a setting still show the files of the first run, whereas the
    // cabinets are listed anew and come out empty.
    host.settings = { { "cabinets", s.Path ("missing") } };
    ASSERT_TRUE (RunLister (host));
    EXPECT_EQ (Names (ResourceKind::backingTracks), juce::StringArray ("a.mp3", "b.wav")) << "an empty setting lists nothing new";
    EXPECT_EQ (Names (ResourceKind::sampleBanks), juce::StringArray ("Piano.sfz"));
    EXPECT_TRUE (Names (ResourceKind::cabinets).isEmpty()) << "a vanished folder yields an empty list";
}

TEST (ResourceDiscovery, AStartBeyondTheBudgetListsOnlyScriptsAndBanks)
{
    Scratch s;
    SelectorHostAPI host;
    s.Write ("old/first.wav"), s.Write ("new/second.wav"), s.Write ("banks/Strings.sfz");
    // The sample banks start from a missing folder, so their list is empty and "Strings.sfz" can
    // only come from the second run.
    host.settings = { { "cabinets", s.Path ("old") }, { "samplebanks", s.Path ("none") } };
    ASSERT_TRUE (RunLister (host));
    // Written after the first run, so finding it later proves that the second run listed the
    // scripts again.
    juce::File (juce::String (GetUserDataFolder ("Lua"))).getChildFile ("late.lua").replaceWithText ("--");

    host.settings = { { "cabinets", s.Path ("new") }, { "samplebanks", s.Path ("banks") } };
    // The start time lies 2.5 seconds in the past, so the budget is already spent when the lister
    // begins. The cabinets therefore keep "first.wav" although their setting now names another
    // folder.
    ASSERT_TRUE (RunLister (host, juce::Time::currentTimeMillis() - 2500));
    EXPECT_EQ (Names (ResourceKind::cabinets), juce::StringArray ("first.wav"));
    EXPECT_EQ (Names (ResourceKind::sampleBanks), juce::StringArray ("Strings.sfz"));
    EXPECT_TRUE (Names (ResourceKind::luaScripts).contains ("late.lua"));
    // The script lies in the user data folder and not under Scratch, so it has to be removed by
    // hand.
    juce::File (juce::String (GetUserDataFolder ("Lua"))).getChildFile ("late.lua").deleteFile();
}

TEST (ResourceDiscovery, ALinkCycleEndsAndOddNamesAreListedAsTheyAre)
{
    Scratch s;
    SelectorHostAPI host;
    s.Write ("loop/a.wav");
    s.Write (juce::String::fromUTF8 ("loop/\"quoted\" \xc3\xa9.wav"));
    // The link "loop/back" points to the folder that contains it, so a walk that followed it each
    // time would not end.
    ASSERT_TRUE (s.root.getChildFile ("loop").createSymbolicLink (s.root.getChildFile ("loop/back"), true));
    host.settings = { { "reverbs", s.Path ("loop") } };
    ASSERT_TRUE (RunLister (host));
    const auto names = Names (ResourceKind::reverbs);
    EXPECT_TRUE (names.contains ("a.wav"));
    EXPECT_TRUE (names.contains (juce::String::fromUTF8 ("\"quoted\" \xc3\xa9.wav")));
    // Two files seen directly and the same two seen through "back" make four; a second pass
    // through the link would make six.
    EXPECT_LE (names.size(), 4) << "the link back is followed at most once";
}

TEST (LoopFolders, TheOutermostFolderOfEachLineIsKeptAndEmptyOrRelativeLinesAddNothing)
{
    struct Case
    {
        const char* text;
        std::set<juce::String> folders;
    };
    // In the first case "/m/Loops/Rock" lies inside "/m/Loops", so only the latter stays. Folders
    // are compared without regard to case, and the outer one's spelling is kept. LF, CR LF and a
    // lone CR each end a line. The parts "." and ".." and doubled slashes are resolved first, with
    // ".." at the root staying at the root, but "..." is an ordinary name. The root does not
    // absorb other folders: "/" and "/a/..." are both kept.
    const Case cases[] = {
        { "/m/Loops/Rock/a.wav\n/m/Loops/Rock/b.wav\r\n/m/Loops/c.wav", { "/m/Loops" } },
        { "/m/loops/Rock/a.wav\r/m/LOOPS/c.wav", { "/m/LOOPS" } },
        { "\n\r\n/x/a.wav\n\n", { "/x" } },
        { "relative/a.wav\n~/b.wav\nC:\\c.wav", {} },
        { "/a.wav", { "/" } },
        { "/m/./Loops/x/../c.wav\n/m//Loops/Rock/a.wav", { "/m/Loops" } },
        { "/../../a.wav\n/a/.../b.wav", { "/", "/a/..." } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        std::set<juce::String> folders;
        ReadLoopFoldersFromText (c.text, folders);
        EXPECT_EQ (folders, c.folders) << c.text;
    }
}

TEST (LoopFolders, ReadsTheDataFolderFileAndCreatesNothingWhenItIsMissing)
{
    const juce::File plugins = juce::File (juce::String (GetUserDataFolder())).getChildFile ("Plugins");
    // Removing the folder first makes sure that the check below would notice if reading had
    // created it.
    plugins.deleteRecursively();
    std::set<juce::String> folders;
    ReadLoopFolders (folders);
    EXPECT_TRUE (folders.empty());
    EXPECT_FALSE (plugins.exists());

    plugins.createDirectory();
    // The blank line adds nothing, and "/m/Loops/Rock" gives way to "/m/Loops" from the later
    // line.
    plugins.getChildFile ("loops.txt").replaceWithText ("/m/Loops/Rock/a.wav\n\n/m/Loops/b.wav\n");
    ReadLoopFolders (folders);
    EXPECT_EQ (folders, std::set<juce::String> { "/m/Loops" });
    plugins.deleteRecursively();
}
