// Scans through the interface with the built standalone program as the child, over bundles that
// work, crash, hang and cannot be opened.
#include "app/StrandelInterface.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "ScanFixtures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
// The processes this test program has started and not yet reaped.
int ChildrenOfThisProcess()
{
    // Each numbered directory under /proc is a process, and the parent's id stands in its stat
    // file. A child that has exited but has not been waited for keeps its entry, so a zombie
    // counts too.
    int n = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        // The process name sits in parentheses and may itself hold spaces or a ")", so the fields
        // are split only after the last one. From "81 (a) b) S 77 ..." this leaves "S 77 ...",
        // whose token 1, "77", is the parent id.
        const auto stat = entry.getFile().getChildFile("stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf(")", false, false).trim();
        // Directories that are not processes, and processes that vanish between the listing and
        // the read, give an empty text and are skipped.
        if (afterName.isNotEmpty() && juce::StringArray::fromTokens(afterName, " ", "")[1].getIntValue() == getpid())
            ++n;
    }
    return n;
}

// Gives each test an empty plugins folder, a fresh set of bundles and its own interface. The tests
// drive the interface by polling: they start a scan, drain its lines and call RunTimerTick()
// themselves.
struct ChildScan : ::testing::Test
{
    void SetUp() override
    {
        SetScanChildProgram(juce::File(STRANDEL_STANDALONE_PROGRAM));
        // Results of earlier probes live as files in this folder, and a leftover would make a scan
        // skip a bundle the test expects to see validated.
        GetPluginsFolder().deleteRecursively();
        itf = std::make_unique<StrandelInterface>("Strandel", "3.0.50", false, 6, "", 0, "");
    }
    void TearDown() override
    {
        // The interface goes first, while the folders it works with still exist. The environment
        // variable and the child program are process-wide and would otherwise carry over into the
        // next test.
        itf.reset();
        unsetenv("STRANDEL_PROBE_TIMEOUT_MS");
        SetScanChildProgram({});
        bundles.deleteRecursively();
        GetPluginsFolder().deleteRecursively();
    }

    // One scan request: its progress lines until it has finished.
    juce::StringArray Scan()
    {
        itf->ScanForPlugins(false, true, bundles.getFullPathName().toStdString());
        return LinesUntil([this] { return ! itf->IsScanningPlugins(); });
    }
    // Collects lines until done() holds or the time runs out. Running out is not reported, so
    // callers check the condition again afterwards.
    juce::StringArray LinesUntil(const std::function<bool()>& done, int timeoutMs = 120000)
    {
        juce::StringArray lines;
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        for (bool last = false; ! last && juce::Time::getMillisecondCounterHiRes() < end;)
        {
            // The condition is read before the queue is drained. Lines queued before it turned
            // true are thus still collected in the final pass; the other order could lose the
            // closing lines.
            last = done();
            juce::String line;
            while (itf->GetScanLine(line))
                lines.add(line);
            if (! last)
                juce::Thread::sleep(5);
        }
        return lines;
    }

    // Created anew for each test, before SetUp() runs. A test that wants other bundles deletes
    // this folder before assigning a new one, since TearDown() removes only the current one.
    juce::File bundles = FolderWithBundles({ "Tone Recorder", "Abrupt", "Stuck", "Hollow" });
    std::unique_ptr<StrandelInterface> itf;
};

// Picks the ids out of the progress lines: "Validating VST3_Stuck..." gives "VST3_Stuck".
juce::StringArray Validated(const juce::StringArray& lines)
{
    juce::StringArray ids;
    for (const auto& l : lines)
        if (l.startsWith("Validating "))
            ids.add(l.fromFirstOccurrenceOf("Validating ", false, false).upToLastOccurrenceOf("...", false, false));
    return ids;
}
} // namespace

// A bundle that crashes or hangs ends its run, and the next run passes over it. Abrupt ends the
// first run, Stuck the second, and the third completes; Hollow fails without ending a run.
TEST_F(ChildScan, EachRunEndsByItselfUntilOneCompletesAndTheListsOfferWhatWorked)
{
    setenv("STRANDEL_PROBE_TIMEOUT_MS", "2000", 1);
    juce::StringArray everValidated, runEnds, all;
    bool complete = false;
    // With four bundles, at most four runs could be cut short before a fifth completes, so six
    // leaves one to spare.
    for (int run = 0; run < 6 && ! complete; ++run)
    {
        const auto lines = Scan();
        ASSERT_FALSE(itf->IsScanningPlugins()) << "run " << run << " did not end";
        for (const auto& id : Validated(lines))
        {
            // A second validation would mean that a run had not remembered the result of an
            // earlier one.
            EXPECT_FALSE(everValidated.contains(id)) << id << " validated twice";
            everValidated.add(id);
        }
        all.addArray(lines);
        complete = lines.contains("Scan complete!");
        // The last line of a run that was cut short names the bundle responsible. An empty list
        // would yield an empty string here and fail the comparison below.
        if (! complete)
            runEnds.add(lines[lines.size() - 1]);
        // The tick lets the interface drop the finished scanner before the next run starts.
        itf->RunTimerTick();
        EXPECT_EQ(itf->GetScanner(), nullptr);
    }
    ASSERT_TRUE(complete);
    // Sorted so that the check does not depend on the order of validation. The run ends below are
    // compared unsorted, so there the order counts.
    everValidated.sort(false);
    EXPECT_EQ(everValidated, (juce::StringArray { "VST3_Abrupt", "VST3_Hollow", "VST3_Stuck", "VST3_ToneRecorder" }));
    EXPECT_EQ(runEnds, (juce::StringArray { "... Error: VST3_Abrupt ended the scan while it was opened; it is skipped",
                                            "... Error: VST3_Stuck ended the scan while it was opened; it is skipped" }));
    EXPECT_TRUE(all.contains("... Error: " + bundles.getChildFile("Stuck.vst3").getFullPathName() + " did not answer in time."));
    for (const char* failed : { "VST3_Abrupt", "VST3_Stuck", "VST3_Hollow" })
        EXPECT_EQ(GetPluginsFolder().getChildFile(juce::String(failed) + ".txt").getSize(), 0) << failed;

    juce::StringArray offered;
    // The list is searched by display name, "Tone Recorder", not by the id "VST3_ToneRecorder"
    // used in the progress lines.
    for (const auto& d : itf->GetEngine().GetPluginList(0).getTypes())
        offered.add(d.name);
    EXPECT_TRUE(offered.contains("Tone Recorder"));
    for (const char* other : { "Abrupt", "Stuck", "Hollow" })
        EXPECT_FALSE(offered.contains(other)) << other;

    // Everything probed: one more run validates nothing.
    const auto again = Scan();
    EXPECT_TRUE(again.contains("Scan complete!"));
    EXPECT_TRUE(Validated(again).isEmpty());
}

TEST_F(ChildScan, AbortEndsAHangingProbeAtOnce)
{
    bundles.deleteRecursively();
    bundles = FolderWithBundles({ "Stuck" });
    // Scan() would block until the scan ended, so the scan is started directly to leave room for
    // the abort.
    itf->ScanForPlugins(false, true, bundles.getFullPathName().toStdString());
    // This file appears once the child takes up the bundle, which makes it the signal that the
    // probe is under way.
    const auto marker = GetPluginsFolder().getChildFile("VST3_Stuck.txt");
    LinesUntil([&] { return marker.exists(); }, 60000);
    ASSERT_TRUE(marker.exists());
    juce::Thread::sleep(100); // the child is inside the factory now, or about to be: either way it hangs
    EXPECT_TRUE(itf->IsScanningPlugins());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    itf->AbortScan();
    // The wait allows 10 s but the check below demands less than 5, so a slow stop fails on the
    // time and not on a scan still running.
    const auto rest = LinesUntil([this] { return ! itf->IsScanningPlugins(); }, 10000);
    EXPECT_FALSE(itf->IsScanningPlugins());
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_FALSE(rest.joinIntoString("\n").contains("ended the scan")); // asked for: no error
    EXPECT_EQ(ChildrenOfThisProcess(), 0);
    // The stop says nothing about the plug-in: it is not marked failed, the next scan opens it again.
    EXPECT_FALSE(marker.exists());
    EXPECT_TRUE(rest.contains("The scan was stopped while VST3_Stuck was opened; the next scan retries it"))
        << rest.joinIntoString("\n");
}

// Shell scripts stand in for the scanning program: one never prints anything, the other reports
// completion and then stays. Both would end by themselves after 60 s, within the 120 s Scan()
// allows, so the message is what proves that they were stopped.
TEST_F(ChildScan, AChildThatFallsSilentOrLingersAfterItsReportIsStopped)
{
    setenv("STRANDEL_PROBE_TIMEOUT_MS", "100", 1);
    const struct
    {
        const char* script;
        const char* why;
    } cases[] = {
        { "exec sleep 60", "... Error: the scan process stopped answering; it was stopped" },
        { "echo 'Scan complete!'; exec sleep 60", "... The scan process did not end after the scan completed; it was stopped" },
    };
    const juce::File program = UniqueTempFolder("scan-child").withFileExtension(".sh");
    for (const auto& c : cases)
    {
        // The first bytes must be "#!" and the line must end in a bare newline, so no byte order
        // mark is written and JUCE's default of "\r\n" is overridden.
        ASSERT_TRUE(program.replaceWithText(juce::String("#!/bin/sh\n") + c.script + "\n", false, false, "\n"));
        ASSERT_TRUE(program.setExecutePermission(true));
        SetScanChildProgram(program);
        const auto lines = Scan();
        EXPECT_FALSE(itf->IsScanningPlugins()) << c.script;
        EXPECT_TRUE(lines.contains(c.why)) << lines.joinIntoString("\n");
        itf->RunTimerTick();
        EXPECT_EQ(ChildrenOfThisProcess(), 0) << c.script;
    }
    program.deleteFile();
}

// A process started by the child inherits its output and keeps it open after the child is gone.
// Waiting for the end of the output would take the full 8 s, so finishing in under 7 shows that
// the child's exit is what counts.
TEST_F(ChildScan, TheScanEndsWithTheChildEvenWhenSomethingItStartedHoldsTheOutput)
{
    bundles.deleteRecursively();
    bundles = FolderWithBundles({ "Lingering" });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto lines = Scan();
    EXPECT_FALSE(itf->IsScanningPlugins());
    EXPECT_TRUE(lines.contains("Scan complete!")) << lines.joinIntoString("\n");
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 7000.0); // the lingering process holds it 8 s
}
