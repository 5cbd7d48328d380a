/*
 * Runs the built standalone program through a shell, one command line after another, and checks
 * the exit code and a piece of the standard output of each run. The table's cases share one
 * temporary home, so a run starts with whatever earlier runs left there.
 */
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// A code of -1 means that the shell could not be started or did not exit normally.
struct Result
{
    int code;
    std::string output;
};

// Runs the program with HOME in a fresh folder and no display: the command line needs neither.
Result RunProgram(const juce::File& home, const juce::String& arguments)
{
    // The arguments reach the shell unquoted, so a case must quote its own paths. Standard error
    // is dropped and never compared.
    const auto command = "env -u DISPLAY HOME=" + home.getFullPathName().quoted() + " timeout 30 "
                         + juce::String(STRANDEL_STANDALONE_PROGRAM).quoted() + " " + arguments + " 2>/dev/null";
    Result result { -1, {} };
    FILE* pipe = popen(command.toRawUTF8(), "r");
    if (pipe == nullptr)
        return result;
    char chunk[512];
    size_t n;
    // Reads to the end of the stream before pclose, so that the program cannot block on a full
    // pipe.
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        result.output.append(chunk, n);
    const int status = pclose(pipe);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
} // namespace

TEST(StandaloneCommandLine, RunsAndQuitsWithItsCode)
{
    const auto home = UniqueTempFolder("standalone-home");
    ASSERT_TRUE(home.createDirectory().wasOk());
    const auto file = home.getChildFile("file.txt");
    file.replaceWithText("x");
    const auto plugins = home.getChildFile(".config/Velmora/Plugins");

    struct Case { juce::String arguments; int code; std::string contains; };
    const Case cases[] = {
        { "scan", 0, "Scan complete!\n" },
        { "SCAN", 0, "Scan complete!\n" },
        { "clean", 0, "\n\n\nCleaned all plugins. Please scan now.\n" },
        { "scan " + home.getChildFile("missing").getFullPathName().quoted(), 1,
          "Folder not found: " + home.getChildFile("missing").getFullPathName().toStdString() + "\n" },
        { "scan " + file.getFullPathName().quoted(), 1, "Folder not found: " + file.getFullPathName().toStdString() },
        { "foo", 2, "Strandel 3, command line usage:\n   clean\n   scan [\"custom folder\"]\n\n" },
    };
    for (const auto& c : cases)
    {
        // Put back before each run, creating the folder if needed, so that "clean" has something
        // to remove.
        plugins.getChildFile("old-result.txt").create();
        const auto run = RunProgram(home, c.arguments);
        EXPECT_EQ(run.code, c.code) << c.arguments;
        EXPECT_NE(run.output.find(c.contains), std::string::npos) << c.arguments << ":\n" << run.output;
        if (c.arguments == "clean")
        {
            EXPECT_EQ(plugins.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
        }
    }
    home.deleteRecursively();
}
