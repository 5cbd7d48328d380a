// The resource folders page in the standalone program, where it also runs the plug-in scans: no
// APPLY while a scan runs (the lists it would write are the scan's to change), and CLEAR, which
// empties the plug-in folder setting, says so at once and has the results cleaned, after which the
// count is read again.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"

#include "scanner/PluginScanner.h"
#include "ui/PreferencesView.h"
#include "ui/patches/DirectoriesView.h"

#include <gtest/gtest.h>

namespace directories_standalone_test
{
    // Made before the driver, so its processor is a standalone program's; the one after it puts
    // the next processors of the test program back to the plain kind.
    struct NextProcessorKind
    {
        explicit NextProcessorKind (juce::AudioProcessor::WrapperType kind) { juce::AudioProcessor::setTypeOfNextNewPlugin (kind); }
    };

    struct StandaloneFolders : ::testing::Test
    {
        void SetUp() override
        {
            AcceptAgreement();
            DataFolder ("Preferences").deleteRecursively();
            ASSERT_EQ (Interface().GetModuleAPI().GetHostInfo().hostKind, HostInfo::standalone);
            driver.FeedAudio (true);
            driver.Frames (2);
        }
        void TearDown() override
        {
            Interface().SetScanner (nullptr);
            GetPluginsFolder().deleteRecursively();
        }
        DirectoriesView* OpenPage()
        {
            driver.Key ('P', 0, 'p');
            driver.Frames (3);
            EXPECT_NE (driver.TopAs<PreferencesView>(), nullptr);
            driver.ClickAt (500, 262);  // PLUGINS
            driver.Frame();
            return driver.TopAs<DirectoriesView>();
        }
        StrandelInterface& Interface() { return driver.processor.GetInterface(); }
        void Click (float x, float y)
        {
            driver.ClickAt ((int) (x * FrameDriver::width), (int) (y * FrameDriver::height));
            driver.Frame();
        }
        bool AwaitIdleQueue()
        {
            for (int i = 0; i < 1000 && ! Interface().IsCommandQueueIdle(); ++i)
            {
                FrameDriver::Pump (10);
                driver.Frame();
            }
            driver.Frame();
            return Interface().IsCommandQueueIdle();
        }
        static juce::File DirectoriesFile() { return DataFolder ("Preferences").getChildFile ("directories.txt"); }

        NextProcessorKind standalone { juce::AudioProcessor::wrapperType_Standalone };
        FrameDriver driver;
        NextProcessorKind plain { juce::AudioProcessor::wrapperType_Undefined };
    };

    TEST_F (StandaloneFolders, ApplyIsNeitherShownNorClickableWhileAScanRuns)
    {
        DirectoriesView* page = OpenPage();
        ASSERT_NE (page, nullptr);
        driver.Frame();
        for (const char* shown : { "SCAN DEFAULT LOCATIONS", "SCAN CUSTOM FOLDER", "CLEAR", "APPLY" })
            EXPECT_TRUE (driver.DrawnTextHolds (shown)) << shown;

        Interface().SetScanner (std::make_shared<PluginScanner>());  // started, not yet finished
        ASSERT_TRUE (Interface().IsScanningPlugins());
        driver.Frame();
        EXPECT_FALSE (driver.DrawnTextHolds ("APPLY"));
        Click (0.51f, 0.8f);
        EXPECT_EQ (driver.TopAs<DirectoriesView>(), page) << "a click where APPLY was keeps the page";
        EXPECT_FALSE (DirectoriesFile().exists());

        Interface().SetScanner (nullptr);
        driver.Frame();
        EXPECT_TRUE (driver.DrawnTextHolds ("APPLY"));
        Click (0.51f, 0.8f);
        EXPECT_EQ (driver.TopAs<DirectoriesView>(), nullptr);
        EXPECT_TRUE (DirectoriesFile().existsAsFile());
    }

    TEST_F (StandaloneFolders, ClearEmptiesThePluginFolderSaysSoAndHasTheResultsCleanedBeforeTheCountIsReadAgain)
    {
        const juce::File results = GetPluginsFolder();
        ASSERT_TRUE (results.createDirectory());
        results.getChildFile ("screening.txt").replaceWithText ("x");
        for (int i = 0; i < 300; ++i)
            results.getChildFile ("plugin" + juce::String (i) + ".txt").replaceWithText ("x");
        Interface().SetSetting ("vsts", "/plug-ins");
        DirectoriesView* page = OpenPage();
        ASSERT_NE (page, nullptr);
        EXPECT_TRUE (page->GetCountTexture()->ContainsText ("Found 300 VSTs"));

        Click (0.85f, 0.375f);  // CLEAR
        EXPECT_TRUE (page->GetCountTexture()->ContainsText ("Found no plugins"));
        EXPECT_EQ (Interface().GetSetting ("vsts"), "");
        ASSERT_TRUE (AwaitIdleQueue());
        EXPECT_EQ (driver.TopAs<DirectoriesView>(), page);
        int left = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (results, false, "plugin*.txt"))
            left += entry.getFile().existsAsFile() ? 1 : 0;
        EXPECT_EQ (left, 0) << "the clean removed the results";
        EXPECT_TRUE (page->GetCountTexture()->ContainsText ("Found 0 VSTs")) << "the count follows the clean";
    }
} // namespace directories_standalone_test
