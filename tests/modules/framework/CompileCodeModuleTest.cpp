// Compiling a module source with the machine's C++ compiler, named in a test-written
// "Modules/compiler.txt", and loading the library it makes.
#include "TemporaryHomeEnvironment.h"

#include "app/UserDataFolder.h"
#include "modules/framework/CompileCodeModule.h"
#include "modules/framework/CompilerRun.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const juce::File kCompiler("/usr/bin/g++");

// Writes the options file that the compile step reads: the compiler's full path on the first line,
// then one option per line. Blank lines at the end do no harm.
struct CompileFixture : ::testing::Test
{
    // Must stay declared before `options`, which is initialised from it.
    juce::File modules = juce::File(juce::String(GetUserDataFolder("Modules")));
    juce::File options = modules.getChildFile("compiler.txt");

    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown still runs.
        if (!kCompiler.existsAsFile())
            GTEST_SKIP() << "no /usr/bin/g++";
        Options(kCompiler.getFullPathName() + "\n-shared\n-fPIC\n\n");
    }
    void TearDown() override
    {
        // Removes the options and the built libraries, so the next test starts without either. The
        // sources stay in the folder until they are written again.
        options.deleteFile();
        modules.getChildFile("Temp").deleteRecursively();
    }
    void Options(const juce::String& text) { ASSERT_TRUE(options.replaceWithText(text)); }
    juce::File Source(const juce::String& name, const juce::String& text)
    {
        const juce::File f = modules.getChildFile(name);
        // EXPECT instead of ASSERT, because an ASSERT needs a function that returns void.
        EXPECT_TRUE(f.replaceWithText(text));
        return f;
    }
};
}

TEST_F(CompileFixture, ASourceBecomesALibraryInTheTempFolderBesideItThatStaysLoadedAndIsReused)
{
    const juce::File header = Source("echo_parts.h", "#define ECHO_ANSWER 7\n");
    const juce::File source = Source("Echo.cpp", "#include \"echo_parts.h\"\nextern \"C\" int Construct() { return ECHO_ANSWER; }\n");
    // The number in the library's name is the seconds times 60 plus the minutes of the
    // modification time. For 12 minutes and 34 seconds past the hour that is 34 * 60 + 12 = 2052,
    // so Echo.2052.so.
    const juce::Time changed = header.getLastModificationTime();
    const juce::File expected = modules.getChildFile("Temp").getChildFile(
        "Echo." + juce::String(changed.getSeconds() * 60 + changed.getMinutes()) + ".so");
    EXPECT_EQ(CodeModuleLibraryFile(source), expected);

    std::string error;
    const CodeModuleLibrary* library = CompileCodeModule(source, error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(expected.existsAsFile());
    EXPECT_EQ(library->file, expected);
    ASSERT_NE(library->entryPoints[0], nullptr);
    // Entry 0 is Construct. The 7 comes from the header, so the call also shows that the include
    // beside the source was found.
    EXPECT_EQ(reinterpret_cast<int (*)()>(library->entryPoints[0])(), 7);
    // A missing Destroy only leaves its entry null, whereas a missing Construct makes the whole
    // compile fail.
    EXPECT_EQ(library->entryPoints[1], nullptr) << "no Destroy";

    const juce::Time built = expected.getLastModificationTime();
    // The same pointer comes back for the source and for the library file, so a library is loaded
    // once and callers share it.
    EXPECT_EQ(CompileCodeModule(source, error), library);
    EXPECT_EQ(CompileCodeModule(expected, error), library) << "the library stands for its source";
    EXPECT_EQ(expected.getLastModificationTime(), built) << "not compiled again";
}

TEST_F(CompileFixture, EveryFailureSaysWhy)
{
    std::string error;
    const juce::File broken = Source("Broken.cpp", "int x = ;\n");
    EXPECT_EQ(CompileCodeModule(broken, error), nullptr);
    EXPECT_NE(error.find("error"), std::string::npos) << error;
    EXPECT_NE(error.find("Broken.cpp"), std::string::npos) << "the compiler's own text";

    error.clear();
    // Compiles without error but exports no Construct, so the failure comes from looking into the
    // finished library.
    const juce::File plain = Source("Plain.cpp", "extern \"C\" int Prepare() { return 1; }\n");
    EXPECT_EQ(CompileCodeModule(plain, error), nullptr);
    EXPECT_EQ(error, "No Construct in " + CodeModuleLibraryFile(plain).getFullPathName().toStdString());

    // The test does not create this file. The refusal is about where it lies, not about what it
    // contains.
    const juce::File outside = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("Echo.cpp");
    error.clear();
    EXPECT_EQ(CompileCodeModule(outside, error), nullptr);
    EXPECT_EQ(error, "Not in the module folder: " + outside.getFullPathName().toStdString());

    // One source serves the remaining cases. None of them gets as far as a library, so no earlier
    // result can be reused in place of the failure.
    const juce::File other = Source("Other.cpp", "extern \"C\" int Construct() { return 1; }\n");
    Options(kCompiler.getFullPathName() + "\n");
    error.clear();
    EXPECT_EQ(CompileCodeModule(other, error), nullptr);
    EXPECT_EQ(error, "No compiler options in " + options.getFullPathName().toStdString());

    Options("/nonexistent/g++\n-shared\n");
    error.clear();
    EXPECT_EQ(CompileCodeModule(other, error), nullptr);
    EXPECT_EQ(error, "Compiler not found at /nonexistent/g++");

    Options("g++\n-shared\n");
    error.clear();
    EXPECT_EQ(CompileCodeModule(other, error), nullptr);
    EXPECT_EQ(error, "Compiler not found at g++") << "only a full path runs";
}

// A compile clears the stale libraries of its own source only, never another module's.
TEST_F(CompileFixture, ACompileDeletesOnlyItsOwnTemporaryFiles)
{
    const juce::File temp = modules.getChildFile("Temp");
    ASSERT_TRUE(temp.createDirectory().wasOk());
    // Only the source's name, a dot, a number and the ending .so or .o make a file stale.
    // "EchoBox" is another name, "Echo.Box.789.so" has more than a number in between, and the last
    // two have no number at all.
    for (const char* name : { "Echo.123.so", "Echo.9.o", "EchoBox.456.so", "Echo.Box.789.so", "Echo.txt", "Echo" })
        ASSERT_TRUE(temp.getChildFile(name).replaceWithText("x")) << name;
    const juce::File echo = Source("Echo.cpp", "extern \"C\" int Construct() { return 1; }\n");
    Options(kCompiler.getFullPathName() + "\n"); // no options: it stops after clearing
    std::string error;
    EXPECT_EQ(CompileCodeModule(echo, error), nullptr);
    for (const char* gone : { "Echo.123.so", "Echo.9.o" })
        EXPECT_FALSE(temp.getChildFile(gone).exists()) << gone;
    for (const char* kept : { "EchoBox.456.so", "Echo.Box.789.so", "Echo.txt", "Echo" })
        EXPECT_TRUE(temp.getChildFile(kept).exists()) << kept;
}

TEST(CompilerRun, AProgramStillRunningAfterTheLimitIsKilled)
{
    std::string output;
    const auto started = juce::Time::getMillisecondCounter();
    // The sleep of 20 s is far longer than the 200 ms limit. The bound of 5 s leaves room for a
    // slow machine and still shows that the run was cut short. The unsigned difference stays right
    // if the counter wraps.
    EXPECT_EQ(RunCompiler({ "/bin/sleep", "20" }, 200, output), CompilerRunResult::timedOut);
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 5000u);
    // Writes one word to each stream, because standard output and standard error must both end up
    // in the collected text.
    EXPECT_EQ(RunCompiler({ "/bin/sh", "-c", "echo said; echo told >&2" }, 5000, output), CompilerRunResult::finished);
    EXPECT_NE(output.find("said"), std::string::npos);
    EXPECT_NE(output.find("told"), std::string::npos);
}

namespace
{
// Linux lists each thread of the process as a directory under this path, so counting directories
// counts threads.
int ThreadCount()
{
    return juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
}
}

// A killed program whose own children keep its output open leaves no thread of ours behind: a
// thread still reading would run the library's code after it is unloaded.
TEST(CompilerRun, NoReaderOutlivesTheRunWhenChildrenKeepTheOutputOpen)
{
    const int before = ThreadCount();
    std::string output;
    const auto started = juce::Time::getMillisecondCounter();
    // Killing the shell leaves its sleeps holding the write end of the output for 30 s. A reader
    // waiting for the end of the output would be stuck that long, so the 10 s bound and the thread
    // count both catch it.
    EXPECT_EQ(RunCompiler({ "/bin/sh", "-c", "sleep 30 & sleep 30" }, 200, output), CompilerRunResult::timedOut);
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 10000u);
    EXPECT_EQ(ThreadCount(), before);
}
