// The resource folders page opened from the settings menu: a folder chosen for a row shows in its
// box and APPLY writes the file a new interface reads back; cancelled and unstorable choices keep
// the setting; CLEAR ALL keeps the plug-in folder; the plug-in count; the plug-in's own page.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"

#include "scanner/PluginScanner.h"
#include "ui/PluginBrowserView.h"
#include "ui/PreferencesView.h"
#include "ui/patches/DirectoriesView.h"

#include <gtest/gtest.h>

namespace
{
    // Drives the resource folders page through clicks as a user would, from the preferences page
    // onwards. The native folder dialog is replaced by a function that answers at once with
    // nextChoice, so a test sets that file, clicks a row and waits until the interface's command
    // queue is idle. A choice goes into the interface's settings first; only APPLY turns these
    // into directories.txt, whose exact bytes are compared. The rest covers the plug-in count and
    // the list behind SHOW DETAILS.
    struct ResourceFolders : ::testing::Test
    {
        void SetUp() override
        {
            AcceptAgreement();
            DataFolder ("Preferences").deleteRecursively();
            // The driver is built before SetUp runs, so its interface may already have read an
            // older directories.txt; deleting the folder alone wouldn't empty these settings.
            for (const char* key : { "vsts", "samplebanks", "cabinets", "reverbs", "backingtracks", "tunings" })
                Interface().SetSetting (key, {});
            Interface().SetFileChooserSeam ([this] (const juce::String&, const juce::File&, const juce::String&, int,
                                                    StrandelInterface::FileAnswer answer, std::unique_ptr<juce::FileChooser>&) {
                // Counted so that ChooseForRow can tell that its click has reached the dialog.
                ++chooserCalls;
                answer (nextChoice);
            });
            driver.FeedAudio (true);
            driver.AwaitStartupPatch();
            driver.Frames (2);
            driver.Key ('P', 0, 'p');
            driver.Frames (3);
            ASSERT_NE (driver.TopAs<PreferencesView>(), nullptr);
            driver.ClickAt (500, 262);  // PLUGINS
            driver.Frame();
            // Taken after a further frame, since the click on PLUGINS has to be handled before the
            // page is on top.
            page = driver.TopAs<DirectoriesView>();
            ASSERT_NE (page, nullptr);
        }
        StrandelInterface& Interface() { return driver.processor.GetInterface(); }
        // Turns fractions of the frame into whole pixels, cutting off the remainder.
        static juce::Point<int> At (float x, float y) { return { (int) (x * FrameDriver::width), (int) (y * FrameDriver::height) }; }
        void Click (juce::Point<int> p)
        {
            driver.ClickAt (p.x, p.y);
            driver.Frame();
        }
        void ChooseForRow (int row, const juce::File& folder)
        {
            nextChoice = folder;
            // Read before the click; read after it, a dialog answered at once would go unnoticed
            // and the loop would run to its limit.
            const int calls = chooserCalls;
            // The rows lie 0.05 of the height apart: row 0 at 0.475, row 1 at 0.525.
            Click (At (0.2f, 0.475f + 0.05f * (float) row));
            // Waits for both the dialog and the work queued by its answer. Reaching the limit
            // fails nothing here; the caller's checks on the setting show it.
            for (int i = 0; i < 500 && (chooserCalls == calls || ! Interface().IsCommandQueueIdle()); ++i)
            {
                FrameDriver::Pump (10);
                driver.Frame();
            }
            // One more frame lets the page draw the setting that the queue has just changed.
            driver.Frame();
        }
        static std::string DirectoriesFileBytes()
        {
            juce::MemoryBlock bytes;
            DataFolder ("Preferences").getChildFile ("directories.txt").loadFileAsData (bytes);
            // Built with an explicit size, because the file ends in a zero byte that a plain C
            // string would lose.
            return std::string ((const char*) bytes.getData(), bytes.getSize());
        }

        FrameDriver driver;
        // Not owned here. APPLY takes the page off the top, and the tests don't use the pointer
        // after that.
        DirectoriesView* page = nullptr;
        juce::File nextChoice;
        int chooserCalls = 0;
        const juce::File banks = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("strandel-banks-test");
    };
}

TEST_F (ResourceFolders, AChosenFolderShowsAndApplyWritesTheFileANewInterfaceReads)
{
    ASSERT_TRUE (banks.createDirectory());
    // Row 0 sets "samplebanks"; row 1, used further on, sets "cabinets".
    ChooseForRow (0, banks);
    const std::string path = banks.getFullPathName().toStdString();
    EXPECT_EQ (Interface().GetSetting ("samplebanks"), path);
    EXPECT_TRUE (page->GetPathBox (0)->ContainsText (path.c_str()));
    EXPECT_TRUE (driver.DrawnTextHolds (path.c_str()));

    Click (At (0.51f, 0.8f));  // APPLY
    EXPECT_EQ (driver.TopAs<DirectoriesView>(), nullptr);
    // Only keys with a value get a line, so the settings emptied in SetUp don't appear. The zero
    // byte is appended as a separate string, since one written inside the literal would end it.
    EXPECT_EQ (DirectoriesFileBytes(), "directories : Directories\n{\n   samplebanks : \"" + path + "\"\n}\n" + std::string (1, '\0'));
    // A second processor has its own interface, so the path can only have come from the file.
    St2AudioProcessor restarted;
    EXPECT_EQ (restarted.GetInterface().GetSetting ("samplebanks"), path);
    banks.deleteRecursively();
}

TEST_F (ResourceFolders, CancelledAndUnstorableChoicesKeepTheSetting)
{
    Interface().SetSetting ("cabinets", "/kept");
    // An empty File is what the dialog answers when it is cancelled.
    ChooseForRow (1, juce::File());
    EXPECT_EQ (Interface().GetSetting ("cabinets"), "/kept");

    // Values stand between double quotes in the file, so a path that contains one can't be stored
    // and the choice is turned down.
    const juce::File quoted = banks.getChildFile ("my \"best\" IRs");
    ASSERT_TRUE (quoted.createDirectory());
    ChooseForRow (1, quoted);
    EXPECT_EQ (Interface().GetSetting ("cabinets"), "/kept");
    banks.deleteRecursively();

    // A forged setting of that kind never reaches the file.
    Interface().SetSetting ("reverbs", "/a\"\n   vsts : \"/b");
    // Written as it stands, the value would end at its quote and go on as a separate vsts line.
    // The whole reverbs entry is left out instead, and the cabinets entry before it is unaffected.
    EXPECT_EQ (DirectoriesView::DirectoriesFileText (Interface()),
               std::string ("directories : Directories\n{\n   cabinets : \"/kept\"\n}\n") + '\0');
}

TEST_F (ResourceFolders, ClearAllEmptiesTheRowsButKeepsThePluginFolderInKeyOrder)
{
    // Set in exactly the reverse of the order expected in the file, so that order can't come from
    // the order of setting.
    const char* keys[] = { "tunings", "backingtracks", "reverbs", "cabinets", "samplebanks", "vsts" };
    for (const char* key : keys)
        Interface().SetSetting (key, std::string ("/") + key);
    EXPECT_EQ (DirectoriesView::DirectoriesFileText (Interface()),
               std::string ("directories : Directories\n{\n   vsts : \"/vsts\"\n   samplebanks : \"/samplebanks\"\n"
                            "   cabinets : \"/cabinets\"\n   reverbs : \"/reverbs\"\n   backingtracks : \"/backingtracks\"\n"
                            "   tunings : \"/tunings\"\n}\n")
                   + '\0');
    Click (At (0.85f, 0.725f));  // CLEAR ALL
    Click (At (0.51f, 0.8f));
    // The plug-in folder isn't one of the rows that CLEAR ALL empties, so it is the one entry
    // left.
    EXPECT_EQ (DirectoriesFileBytes(), std::string ("directories : Directories\n{\n   vsts : \"/vsts\"\n}\n") + '\0');

    Interface().SetSetting ("vsts", {});
    // Without any entry the block is still written, with its braces and the closing zero byte.
    EXPECT_EQ (DirectoriesView::DirectoriesFileText (Interface()), std::string ("directories : Directories\n{\n}\n") + '\0');
}

TEST_F (ResourceFolders, ThePluginCountSkipsTheScreeningListAndLeftovers)
{
    const juce::File results = GetPluginsFolder();
    results.deleteRecursively();
    // A folder that doesn't exist counts as 0, the same as an empty one.
    EXPECT_EQ (DirectoriesView::CountFoundPlugins(), 0);
    ASSERT_TRUE (results.createDirectory());
    EXPECT_EQ (DirectoriesView::CountFoundPlugins(), 0);
    results.getChildFile ("screening.txt").replaceWithText ("x");
    for (int i = 0; i < 300; ++i)
        results.getChildFile ("plugin" + juce::String (i) + ".txt").replaceWithText ("x");
    results.getChildFile (".plugin-temp.txt").replaceWithText ("x");
    // Of the 302 files only the 300 results count; the screening list and the leftover with the
    // leading dot are passed over.
    EXPECT_EQ (DirectoriesView::CountFoundPlugins(), 300);
    // The folder lies outside the fixture, so results left here would turn up in the count of a
    // page opened by a later test.
    results.deleteRecursively();
}

TEST_F (ResourceFolders, ThePluginPageTellsToScanInTheStandaloneProgramAndOffersNoScans)
{
    // The test program is no standalone program.
    driver.Frame();
    EXPECT_TRUE (driver.DrawnTextHolds (DirectoriesView::pluginExplanation));
    for (const char* absent : { "SCAN DEFAULT LOCATIONS", "SCAN CUSTOM FOLDER", "CLEAR" })
        EXPECT_FALSE (driver.DrawnTextHolds (absent)) << absent;
    for (const char* present : { "APPLY", "CLEAR ALL", "CABINET IRs (WAV FILES)", "TUNINGS (SCL/KBM FILES)" })
        EXPECT_TRUE (driver.DrawnTextHolds (present)) << present;
    // The count was made for a results folder without results; this relies on other tests clearing
    // theirs away.
    EXPECT_TRUE (page->GetCountTexture()->ContainsText ("Found 0 VSTs"));
}

TEST_F (ResourceFolders, ShowDetailsListsEveryKindUnderItsHeaderOnceAndClicksChangeNothing)
{
    Click (At (0.85f, 0.325f));  // SHOW DETAILS
    driver.Frame();
    auto* browser = driver.TopAs<PluginBrowserView>();
    ASSERT_NE (browser, nullptr);
    // A copy, so the comparison at the end sets the list as it was now against the list after the
    // clicks.
    const auto entries = browser->GetEntries();
    std::vector<juce::String> headers;
    for (const auto& e : entries)
        if (PluginBrowserView::IsHeader (e))
            headers.push_back (e.name);
    // Comparing the whole list checks the order of the headers and that none appears twice.
    EXPECT_EQ (headers, (std::vector<juce::String> { "TRACKERS:", "MIDI MACHINES:", "SYNTHS:", "AUDIO FX:" }));
    EXPECT_TRUE (PluginBrowserView::IsHeader (entries[0]));
    // Compares each pair once, headers included, so a plug-in listed under two kinds would be
    // caught.
    for (int i = 0; i < entries.size(); ++i)
        for (int j = i + 1; j < entries.size(); ++j)
            EXPECT_FALSE (entries[i].isDuplicateOf (entries[j])) << entries[i].name;
    // Every tracker sits under the trackers' header, in the engine's order.
    const auto trackers = Interface().GetEngine().GetPluginList (8).getTypes();
    for (int i = 0; i < trackers.size(); ++i)
        EXPECT_TRUE (entries[1 + i].isDuplicateOf (trackers[i])) << i;

    // Calls the handler for a chosen item directly and then clicks inside the list; afterwards the
    // same browser must be on top with as many entries as before.
    browser->ItemChosen (1, 0);
    driver.ClickAt (300, 300);
    driver.Frames (2);
    EXPECT_EQ (driver.TopAs<PluginBrowserView>(), browser);
    EXPECT_EQ (browser->GetEntries().size(), entries.size());
}
