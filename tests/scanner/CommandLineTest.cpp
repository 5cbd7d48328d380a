#include "app/UserDataFolder.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "scanner/CommandLine.h"
#include "scanner/PluginScanner.h"
#include "tests/support/UniqueTempFolder.h"

#include <gtest/gtest.h>

namespace
{
// What one command line produced. quit is true even for an unknown command and false when there
// are no arguments.
struct Run
{
    bool quit;
    int code;
    juce::String output;
};

Run Command(const juce::StringArray& arguments)
{
    juce::MemoryOutputStream out;
    // Starts at a value no command is expected to return, so a code that was left unset shows up
    // in the comparison.
    int code = -1;
    const bool quit = HandleCommandLine(arguments, out, code);
    return { quit, code, out.toString() };
}
} // namespace

TEST(CommandLine, CommandsPrintTheirTextsAndCodes)
{
    const auto folder = UniqueTempFolder("scan-folder");
    folder.createDirectory();
    const auto file = folder.getChildFile("plain.txt");
    file.replaceWithText("x");
    const juce::String usage = "\n\n\nStrandel 3, command line usage:\n   clean\n   scan [\"custom folder\"]\n\n";
    // The scan itself is tested below; here a runner names the argument it was given.
    SetCommandLineScanRunner([](const std::string& argument, juce::OutputStream& out) { out << "[" << juce::String(argument) << "]\n"; });
    // Without a folder the runner receives an empty argument, hence "[]".
    const juce::String scanned = "\n\n\n[]\nScan complete!\n\n";
    const juce::String scannedFolder = "\n\n\n[" + folder.getFullPathName() + "]\nScan complete!\n\n";

    struct Case { juce::StringArray arguments; int code; juce::String output; };
    // Command names ignore case and arguments after the folder are dropped. A plain file is
    // refused like a missing folder, with code 1, while an unknown command prints the usage with
    // code 2.
    const Case cases[] = {
        { { "scan" }, 0, scanned },
        { { "SCAN" }, 0, scanned },
        { { "scan", folder.getFullPathName(), "ignored" }, 0, scannedFolder },
        { { "scan", file.getFullPathName() }, 1, "\n\n\nFolder not found: " + file.getFullPathName() + "\n" },
        { { "scan", folder.getChildFile("missing").getFullPathName() }, 1,
          "\n\n\nFolder not found: " + folder.getChildFile("missing").getFullPathName() + "\n" },
        { { "foo" }, 2, usage },
    };
    for (const auto& c : cases)
    {
        const auto run = Command(c.arguments);
        EXPECT_TRUE(run.quit) << c.arguments.joinIntoString(" ");
        EXPECT_EQ(run.code, c.code) << c.arguments.joinIntoString(" ");
        EXPECT_EQ(run.output, c.output) << c.arguments.joinIntoString(" ");
    }
    EXPECT_FALSE(Command({}).quit);
    SetCommandLineScanRunner(nullptr);
    folder.deleteRecursively();
}

TEST(CommandLine, CleanLeavesAnEmptyResultFolder)
{
    const juce::File plugins(juce::String(GetUserDataFolder("Plugins")));
    // The clean command empties this folder, so the test stops here unless it lies inside the
    // temporary home.
    ASSERT_TRUE(plugins.isAChildOf(TemporaryHomeEnvironment::Home()));
    plugins.getChildFile("result.txt").replaceWithText("probed");
    const auto run = Command({ "Clean" });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.output, "\n\n\nCleaned all plugins. Please scan now.\n");
    // The contents go, but the folder itself has to remain.
    EXPECT_TRUE(plugins.isDirectory());
    EXPECT_EQ(plugins.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST(CommandLine, ScansGoThroughTheRegisteredRunner)
{
    std::vector<std::string> seen;
    // The lambda refers to the local vector, so the runner must be cleared before the test
    // returns.
    SetCommandLineScanRunner([&](const std::string& argument, juce::OutputStream&) { seen.push_back(argument); });
    Command({ "scan" });
    Command({ "clean" });
    SetCommandLineScanRunner(nullptr);
    // A bare scan arrives as an empty argument, whereas clean arrives as its own name.
    EXPECT_EQ(seen, (std::vector<std::string> { "", "clean" }));
}

TEST(CommandLine, AScanOfAnEmptyFolderPrintsItsWholeReportAndProbesNothing)
{
    const auto folder = UniqueTempFolder("empty-scan");
    // If the folder were missing, the command would answer "Folder not found" with code 1 and no
    // scan would take place.
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto run = Command({ "scan", folder.getFullPathName() });
    EXPECT_EQ(run.code, 0);
    // No "Validating" line stands between the heading and the completion, which shows that nothing
    // was probed.
    EXPECT_EQ(run.output, "\n\n\nScanning Folder: " + folder.getFullPathName() + "\n\nScreening Format: VST3\n\n"
                              + GetPluginsFolder().getChildFile("screening.txt").getFullPathName()
                              + "\n\nAttempting to open and validate these plugins...\nScan complete!\n\n");
    EXPECT_EQ(GetPluginsFolder().getChildFile("screening.txt").getSize(), 0);
    folder.deleteRecursively();
}
