/*
 * Drives a plug-in scan from request to listed result, with a child process doing the probing.
 * ScanForPlugins starts the child and sets the scanner handle, the child's lines are polled with
 * GetScanLine, and RunTimerTick then drops the handle and brings the results into the engine's
 * lists. Results are kept as files in the plug-ins folder, so the fixture empties that folder
 * before and after each test, and it resets the child program as well.
 */
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "scanner/PluginScanner.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

namespace
{
juce::File DataFolder() { return juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str())); }

// Kind 0 is the instrument list and kind 1 holds effects such as "Echo B"; the name must match
// exactly.
bool Lists(StrandelInterface& itf, int kind, const juce::String& name)
{
    for (const auto& d : itf.GetEngine().GetPluginList(kind).getTypes())
        if (d.name == name)
            return true;
    return false;
}

int CountLines(StrandelInterface& itf, const juce::String& text)
{
    int n = 0;
    for (const auto& line : itf.GetLog().RecentLines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

// The scanner's child is a small test program instead of this one; plug-in folders hold
// ".vst3" files it "probes".
struct ScanControl : ::testing::Test
{
    // The child program and the emptied results folder have to be in place before the interface
    // exists, so that it finds no plug-ins left by another test.
    void SetUp() override
    {
        SetScanChildProgram(juce::File(STRANDEL_SCAN_CHILD));
        GetPluginsFolder().deleteRecursively();
        ASSERT_TRUE(pluginFiles.createDirectory().wasOk());
        for (const char* name : { "Synth A.vst3", "Echo B.vst3" })
            ASSERT_TRUE(pluginFiles.getChildFile(name).replaceWithText("x"));
        itf = std::make_unique<StrandelInterface>("Strandel", "3.0.50", false, 6, "", 0, "");
    }
    // The interface goes first, because its destructor ends a child that may still be using the
    // folders deleted below.
    void TearDown() override
    {
        itf.reset();
        SetScanChildProgram({});
        pluginFiles.deleteRecursively();
        GetPluginsFolder().deleteRecursively();
    }

    // The scanner's progress lines until it has finished (the handle stays until the timer runs).
    juce::StringArray LinesUntilFinished(double seconds = 20)
    {
        juce::StringArray lines;
        const auto scanner = itf->GetScanner();
        if (scanner == nullptr)
            return lines;
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000;
        for (bool done = false; ! done && juce::Time::getMillisecondCounterHiRes() < end;)
        {
            // The finished state is read before the lines are drained. Read afterwards, a line
            // that arrived between the drain and the check would be lost; this way the pass that
            // sees the end still empties the queue once more.
            done = scanner->IsFinished();
            juce::String line;
            while (itf->GetScanLine(line))
                lines.add(line);
            if (! done)
                juce::Thread::sleep(5);
        }
        return lines;
    }

    // Takes lines one at a time and stops right at the wanted one, leaving later lines for
    // LinesUntilFinished. After 20 seconds it gives up and returns what it has, so callers check
    // for the line again.
    juce::StringArray LinesUntil(const juce::String& wanted)
    {
        juce::StringArray lines;
        const auto end = juce::Time::getMillisecondCounterHiRes() + 20000;
        while (! lines.contains(wanted) && juce::Time::getMillisecondCounterHiRes() < end)
        {
            juce::String line;
            if (itf->GetScanLine(line))
                lines.add(line);
            else
                juce::Thread::sleep(5);
        }
        return lines;
    }

    std::string Folder() const { return pluginFiles.getFullPathName().toStdString(); }

    juce::File pluginFiles = UniqueTempFolder("strandel-plugin-files");
    std::unique_ptr<StrandelInterface> itf;
};
} // namespace

TEST_F(ScanControl, ScanRunsTheChildAndTheTimerListsItsResults)
{
    // The flags are, in order, whether to forget earlier results and whether to start the child;
    // with the second false the lists are refreshed without probing.
    itf->ScanForPlugins(false, true, Folder());
    const auto scanner = itf->GetScanner();
    ASSERT_NE(scanner, nullptr);
    itf->ScanForPlugins(true, true, Folder()); // while one runs: nothing at all
    itf->ScanForPlugins(true, false, {});
    EXPECT_EQ(itf->GetScanner(), scanner);
    EXPECT_EQ(CountLines(*itf, "Scan for plugins"), 1);

    const auto lines = LinesUntilFinished();
    ASSERT_TRUE(scanner->IsFinished());
    // Echo B is expected before Synth A although SetUp creates them the other way round.
    juce::StringArray expected;
    expected.addArray({ "Scanning for plugins... Please wait...",
                        "arguments: [scan] [" + pluginFiles.getFullPathName() + "]", "Probing Echo B",
                        "Probing Synth A", "Scan complete!" });
    EXPECT_EQ(lines, expected);
    // The scan is over, yet its results are not listed until the timer tick takes them in.
    EXPECT_FALSE(Lists(*itf, 0, "Synth A"));

    itf->RunTimerTick();
    EXPECT_EQ(itf->GetScanner(), nullptr);
    EXPECT_TRUE(Lists(*itf, 0, "Synth A"));
    EXPECT_TRUE(Lists(*itf, 1, "Echo B"));
    EXPECT_TRUE(Lists(*itf, 0, "Test Synth"));
    EXPECT_EQ(itf->GetInstrumentCount(), itf->GetEngine().GetPluginList(0).getNumTypes());
    EXPECT_TRUE(itf->GetLog().GetFilePath().loadFileAsString().contains("Scan for plugins"));
}

TEST_F(ScanControl, WithoutFolderTheChildGetsScanAlone)
{
    itf->ScanForPlugins(false, true, {});
    EXPECT_TRUE(LinesUntilFinished().contains("arguments: [scan]"));
}

TEST_F(ScanControl, TheListRequestOnlyReloadsAndCleanForgetsScannedPlugins)
{
    itf->ScanForPlugins(false, true, Folder());
    LinesUntilFinished();
    itf->RunTimerTick();
    ASSERT_TRUE(Lists(*itf, 0, "Synth A"));
    const int withScanned = itf->GetInstrumentCount();

    // No scan has seen this file: if the plain reload probed the folder, Synth C would turn up in
    // the list below.
    ASSERT_TRUE(pluginFiles.getChildFile("Synth C.vst3").replaceWithText("x"));
    itf->ScanForPlugins(false, false, {});
    EXPECT_EQ(itf->GetScanner(), nullptr);
    EXPECT_EQ(itf->GetInstrumentCount(), withScanned); // nothing probed, same results
    EXPECT_FALSE(Lists(*itf, 0, "Synth C"));

    itf->ScanForPlugins(true, false, {});
    EXPECT_EQ(itf->GetScanner(), nullptr);
    EXPECT_FALSE(GetPluginsFolder().getChildFile("VST3_Synth A.txt").exists());
    EXPECT_FALSE(Lists(*itf, 0, "Synth A"));
    EXPECT_FALSE(Lists(*itf, 1, "Echo B"));
    EXPECT_TRUE(Lists(*itf, 0, "Test Synth"));
    // One fewer, not two: Echo B is in the effects list and was not part of the instrument count.
    EXPECT_EQ(itf->GetInstrumentCount(), withScanned - 1);
    EXPECT_EQ(CountLines(*itf, "Scan for plugins"), 4) << "the three asked for and the first tick's reading";
}

TEST_F(ScanControl, AbortEndsAHangingChild)
{
    ASSERT_TRUE(pluginFiles.getChildFile("hang").replaceWithText(""));
    itf->ScanForPlugins(false, true, Folder());
    // Waiting for this line makes sure the child is past its probes and inside the hang when the
    // abort comes.
    ASSERT_TRUE(LinesUntil("Hanging").contains("Hanging"));
    EXPECT_TRUE(itf->IsScanningPlugins());
    itf->AbortScan();
    LinesUntilFinished(5);
    EXPECT_FALSE(itf->IsScanningPlugins());
    itf->RunTimerTick();
    EXPECT_EQ(itf->GetScanner(), nullptr);
    EXPECT_TRUE(Lists(*itf, 0, "Synth A")); // what was probed before the hang counts
}

TEST_F(ScanControl, TheDestructorEndsAHangingChild)
{
    ASSERT_TRUE(pluginFiles.getChildFile("hang").replaceWithText(""));
    itf->ScanForPlugins(false, true, Folder());
    ASSERT_TRUE(LinesUntil("Hanging").contains("Hanging"));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroying the interface has to stop the child rather than wait for it, hence the limit of
    // five seconds.
    itf.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
}

TEST_F(ScanControl, InAHostTheScanEndsAtOnceAndSaysWhereToScan)
{
    SetScanChildProgram({}); // a test program is no standalone program: nothing to start
    itf->ScanForPlugins(false, true, Folder());
    EXPECT_EQ(LinesUntilFinished(5).size(), 0);
    EXPECT_EQ(CountLines(*itf, "Plugins are scanned from the standalone program"), 1);
    itf->RunTimerTick();
    EXPECT_EQ(itf->GetScanner(), nullptr);
    EXPECT_FALSE(Lists(*itf, 0, "Synth A"));
}

TEST_F(ScanControl, MetadataWritesLandInTheDataFolderAndReloadReadsThem)
{
    itf->SetPluginMark("Synth 1.5", true, 11);
    // The file name loses ".5" as an extension; memory keeps "Synth 1.5" until the reload, after
    // which the record is known as "Synth 1".
    const auto record = DataFolder().getChildFile("PluginsMetaData/Synth 1.txt");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(record.loadFileAsData(bytes));
    const uint8_t expected[] = { 1, 11, 0, 0, 0, 0 };
    EXPECT_EQ(bytes, juce::MemoryBlock(expected, sizeof(expected)));
    EXPECT_TRUE(itf->HasPluginMark("Synth 1.5"));

    itf->SetPluginFlag("Other", true, 4);
    itf->ReloadPluginMetadata();
    EXPECT_TRUE(itf->HasPluginMark("Synth 1"));
    EXPECT_EQ(itf->GetPluginValue("Synth 1", 0), 11);
    EXPECT_TRUE(itf->GetPluginFlag("Other"));
    EXPECT_EQ(itf->GetPluginValue("Other", 0), 4);
    // Neither SetUp nor TearDown touches this folder, so the records would otherwise carry over
    // into later tests.
    DataFolder().getChildFile("PluginsMetaData").deleteRecursively();
}
