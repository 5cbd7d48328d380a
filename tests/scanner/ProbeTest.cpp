/*
 * Probes built plug-in bundles with a real scanner and checks what each probe returns, logs and
 * leaves in the plugins folder. That folder is the shared state: a result file in it affects how
 * the next probe of the same id is logged, so both fixtures clear it around each test. The first
 * tests call one probe directly on the test's thread. The ScanModes tests run whole scans, which
 * need the message loop pumped until the scanner reports that it has finished.
 */
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "ScanFixtures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
struct Probing : ::testing::Test
{
    void SetUp() override
    {
        // Clearing here as well as in TearDown covers a run that ended before its TearDown, whose
        // leftovers would be logged as earlier results.
        GetPluginsFolder().deleteRecursively();
        GetPluginsFolder().createDirectory();
    }
    void TearDown() override { GetPluginsFolder().deleteRecursively(); }
    juce::File Result(const juce::String& id) const { return GetPluginsFolder().getChildFile(id + ".txt"); }
    PluginScanner scanner;
};
} // namespace

TEST_F(Probing, AWorkingBundleLeavesItsDescriptionAsJuceWritesIt)
{
    const auto tone = ScanFixture("Tone Recorder").getFullPathName();
    EXPECT_EQ(scanner.ScanNextFileImmedaite("VST3_ToneRecorder", tone), PluginScanner::Probe::described);
    // TakeLog empties the queue, so each check sees just the lines written since the previous one.
    EXPECT_EQ(TakeLog(scanner), juce::StringArray { "Found: Tone Recorder" });

    juce::PluginDescription direct;
    ASSERT_TRUE(FindVST3TypesForFile(tone, direct));
    const auto text = Result("VST3_ToneRecorder").loadFileAsString();
    juce::PluginDescription stored;
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    ASSERT_TRUE(stored.loadFromXml(*xml));
    EXPECT_TRUE(stored.isDuplicateOf(direct));
    EXPECT_EQ(stored.name, "Tone Recorder");
    // Parsing the file and writing it out again has to give the same text, so nothing but the
    // description is stored.
    EXPECT_EQ(text, stored.createXml()->toString()); // JUCE's default text form
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With each CR LF pair removed, neither character may be left over, which rules out a lone
    // line feed or carriage return.
    EXPECT_FALSE(text.replace("\r\n", "").containsAnyOf("\r\n"));
    EXPECT_EQ(GetPluginsFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1); // no temporary left
}

TEST_F(Probing, EarlierResultsAreNamedAndAFailedOpenKeepsTheMarker)
{
    const auto hollow = ScanFixture("Hollow").getFullPathName();
    const juce::String failedOpen = "... Error: " + hollow + " could not be opened. Are you sure it's correctly installed?";
    struct Case { const char* before; juce::StringArray log; };
    // The length of the earlier result decides the log line: empty or four characters ("abcd")
    // counts as failed, five ("abcde") as verified. With no file there is no such line. The bundle
    // is opened in all four cases, whatever the earlier result says.
    const Case cases[] = {
        { nullptr, { failedOpen } },
        { "", { "Already failed: VST3_Hollow", failedOpen } },
        { "abcd", { "Already failed: VST3_Hollow", failedOpen } },
        { "abcde", { "Already verified: VST3_Hollow", failedOpen } },
    };
    for (const auto& c : cases)
    {
        // The cases share one id, so the file of the previous case must go first; the null case
        // then starts without any file.
        Result("VST3_Hollow").deleteFile();
        if (c.before != nullptr)
            Result("VST3_Hollow").replaceWithText(c.before);
        EXPECT_EQ(scanner.ScanNextFileImmedaite("VST3_Hollow", hollow), PluginScanner::Probe::failed);
        EXPECT_EQ(TakeLog(scanner), c.log) << (c.before ? c.before : "none");
        // A failed open must not overwrite an earlier result: "abcde" is still "abcde" afterwards.
        EXPECT_EQ(Result("VST3_Hollow").loadFileAsString(), c.before ? c.before : "");
    }
    // A maker's own product gets no marker; other prefixes probe nothing.
    EXPECT_EQ(scanner.ScanNextFileImmedaite("VST3_Own", "/nowhere/Strandel 3.vst3"), PluginScanner::Probe::failed);
    EXPECT_FALSE(Result("VST3_Own").exists());
    // This bundle is described successfully under a VST3 id in the first test, so the failure here
    // comes from the prefix alone.
    EXPECT_EQ(scanner.ScanNextFileImmedaite("AudioUnit_x", ScanFixture("Tone Recorder").getFullPathName()),
              PluginScanner::Probe::failed);
    EXPECT_EQ(Result("AudioUnit_x").getSize(), 0);
}

TEST_F(Probing, AFolderInAResultsPlaceIsNeverProbedAndSkippedForTheRun)
{
    ASSERT_TRUE(Result("VST3_ToneRecorder").createDirectory().wasOk());
    scanner.GetScanList().set("VST3_ToneRecorder", ScanFixture("Tone Recorder").getFullPathName());
    // A folder with the result's name does not count as a result, so the entry is still offered.
    EXPECT_EQ(scanner.NextEntry().first, "VST3_ToneRecorder");
    EXPECT_EQ(scanner.ScanNextFileImmedaite("VST3_ToneRecorder", ScanFixture("Tone Recorder").getFullPathName()),
              PluginScanner::Probe::notCreated);
    EXPECT_EQ(TakeLog(scanner), juce::StringArray { "Error: could not create " + Result("VST3_ToneRecorder").getFullPathName() });
    EXPECT_TRUE(Result("VST3_ToneRecorder").isDirectory());
    // The folder is still in the way, so the scanner itself has to remember the id. Otherwise it
    // would offer the same entry again and a scan would never reach its end.
    EXPECT_TRUE(scanner.NextEntry().first.isEmpty());
}

// Both modes screen the default locations: the home's VST3 folder holds the bundles.
struct ScanModes : Probing
{
    void SetUp() override
    {
        Probing::SetUp();
        FolderWithBundles({ "Tone Recorder", "Hollow" }, vst3);
    }
    void TearDown() override
    {
        vst3.deleteRecursively();
        Probing::TearDown();
    }
    // Hollow comes first although it is copied second: entries follow the order of names, not of
    // creation.
    juce::StringArray Expected() const
    {
        return { "Scanning: VST3_Hollow",
                 "... Error: " + vst3.getChildFile("Hollow.vst3").getFullPathName()
                     + " could not be opened. Are you sure it's correctly installed?",
                 "Scanning: VST3_ToneRecorder", "Found: Tone Recorder" };
    }
    juce::File vst3 = TemporaryHomeEnvironment::Home().getChildFile(".vst3");
};

TEST_F(ScanModes, InProcessProbesEachEntryOnceOnTheScannersThread)
{
    // The expected log names the bundles in the home's VST3 folder, so the path passed here must
    // have no effect in this mode.
    scanner.StartScan(false, false, "/ignored");
    ASSERT_TRUE(PumpUntil([&] { return scanner.IsFinished(); }));
    auto expected = Expected();
    expected.insert(0, "Scanning for plugins...");
    EXPECT_EQ(TakeLog(scanner), expected);
    EXPECT_EQ(Result("VST3_Hollow").getSize(), 0);
    // More than four bytes is what sets a stored description apart from a failed marker.
    EXPECT_GT(Result("VST3_ToneRecorder").getSize(), 4);
}

TEST_F(ScanModes, TimerModeProbesOneEntryATick)
{
    scanner.StartTimerScan(1);
    ASSERT_TRUE(PumpUntil([&] { return scanner.IsFinished(); }));
    auto expected = Expected();
    expected.add("Scan Complete!");
    EXPECT_EQ(TakeLog(scanner), expected);
    EXPECT_GT(Result("VST3_ToneRecorder").getSize(), 4);
}

TEST_F(ScanModes, AScanStoppedWhileItWaitsForTheMessageThreadLeavesNoFailedMarker)
{
    auto stopped = std::make_unique<PluginScanner>();
    stopped->StartScan(false, false, {});
    const auto marker = Result("VST3_Hollow");
    const auto end = juce::Time::getMillisecondCounterHiRes() + 30000;
    // Sleeping instead of pumping keeps the probe queued, so the scan is caught after it wrote its
    // marker and before the bundle is opened.
    while (! marker.exists() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep(1); // no message loop runs: the probe waits for it
    ASSERT_TRUE(marker.exists());
    // Destroying the scanner must take the marker back, or the next scan would log "Already
    // failed" for a plug-in that was never opened.
    stopped.reset();
    EXPECT_FALSE(marker.exists());
    // The condition never holds, so this simply runs the message loop for 200 ms; the returned
    // false is expected.
    PumpUntil([] { return false; }, 200); // the posted probe runs without its scanner
    EXPECT_FALSE(marker.exists());
}
