// The built program's "scan" over bundles that work, crash, hang and cannot be opened: each run
// ends by itself, and the next one goes on after the plug-in that ended the last.
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace
{
// The defaults describe a run that never started. Afterwards either code holds the exit code, or
// signal holds the signal that killed the program and code stays -1.
struct Ended
{
    bool exited = false;
    int code = -1, signal = 0;
    std::string output;
};

// Runs the program with its arguments as a vector, HOME in the given folder, no display and
// the extra variables; standard output is captured. A run is ended after two minutes.
Ended RunScan(const juce::File& home, const juce::StringArray& arguments, const juce::StringArray& extra = {})
{
    // HOME is set here and the inherited one is skipped below, so it appears once. DISPLAY and the
    // probe time-out are dropped too, so the caller's shell cannot change a run; a test that wants
    // its own time-out passes it in extra. The compared lengths include the "=", so a longer name
    // with the same beginning is kept.
    std::vector<std::string> env { "HOME=" + home.getFullPathName().toStdString() };
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0
            && std::strncmp(*e, "STRANDEL_PROBE_TIMEOUT_MS=", 26) != 0)
            env.emplace_back(*e);
    for (const auto& x : extra)
        env.push_back(x.toStdString());
    std::vector<std::string> args { STRANDEL_STANDALONE_PROGRAM };
    for (const auto& a : arguments)
        args.push_back(a.toStdString());
    // These hold pointers into the strings of args and env, so neither vector may change from here
    // until the spawn. Both lists must end with a null pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Ended ended;
    int out[2];
    if (pipe(out) != 0)
        return ended;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its copy of the write end, or the read loop below would never see
    // the end of the output.
    close(out[1]);
    if (spawned != 0)
    {
        close(out[0]);
        return ended;
    }
    std::atomic<bool> done { false };
    // Polls every 100 ms for at most 1200 rounds, which makes the two minutes, then kills the
    // program. That closes the program's end of the pipe and so lets a blocked read return.
    std::thread guard([&] {
        for (int i = 0; i < 1200 && ! done; ++i)
            usleep(100000);
        if (! done)
            kill(pid, SIGKILL);
    });
    char chunk[4096];
    ssize_t n;
    // Drains the pipe before waiting: a program with more output than the pipe holds would
    // otherwise block in its write and never exit.
    while ((n = read(out[0], chunk, sizeof(chunk))) > 0)
        ended.output.append(chunk, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Set only after the program has been reaped, so a program that closes its output but keeps
    // running is still ended by the guard.
    done = true;
    // The guard uses done and pid by reference, so it must finish before they go out of scope.
    // This can take up to one more 100 ms round.
    guard.join();
    ended.exited = WIFEXITED(status);
    ended.code = ended.exited ? WEXITSTATUS(status) : -1;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ended;
}

juce::File Bundle(const juce::String& name) { return juce::File(STRANDEL_SCAN_FIXTURES).getChildFile(name + ".vst3"); }

// Bundles are directories, hence the recursive copy. An empty list gives an empty folder.
juce::File FolderWith(const juce::File& home, const juce::String& name, const juce::StringArray& bundles)
{
    const auto folder = home.getChildFile(name);
    folder.createDirectory();
    for (const auto& b : bundles)
        Bundle(b).copyDirectoryTo(folder.getChildFile(b + ".vst3"));
    return folder;
}

// Collects the ids in the order in which they were announced. "\nValidating
// VST3_ToneRecorder...\n" gives "VST3_ToneRecorder". The leading line break in the pattern keeps
// text in the middle of a line from matching, and searching on from at + 1 lets the line break
// that ends one entry begin the next.
std::vector<std::string> ValidatedIds(const std::string& output)
{
    std::vector<std::string> ids;
    const std::string start = "\nValidating ";
    for (auto at = output.find(start); at != std::string::npos; at = output.find(start, at + 1))
    {
        const auto from = at + start.size();
        ids.push_back(output.substr(from, output.find("...\n", from) - from));
    }
    return ids;
}

// Each test gets its own fixture object and so its own home: results of one test cannot make
// another skip a plug-in.
struct StandaloneScan : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(home.createDirectory().wasOk()); }
    void TearDown() override { home.deleteRecursively(); }
    juce::File Plugins() const { return home.getChildFile(".config/Velmora/Plugins"); }
    std::string Screening() const { return Plugins().getChildFile("screening.txt").getFullPathName().toStdString(); }
    juce::File home = UniqueTempFolder("standalone-scan-home");
};
} // namespace

TEST_F(StandaloneScan, ReportsOfAnEmptyFolderACleanAndAWorkingBundleAreWholeAndExact)
{
    const auto empty = FolderWith(home, "empty", {});
    const auto scanned = RunScan(home, { "scan", empty.getFullPathName() });
    EXPECT_EQ(scanned.code, 0);
    // Compared whole, so any extra, missing or reordered line fails the test.
    EXPECT_EQ(scanned.output, "\n\n\nScanning Folder: " + empty.getFullPathName().toStdString()
                                  + "\n\nScreening Format: VST3\n\n" + Screening()
                                  + "\n\nAttempting to open and validate these plugins...\nScan complete!\n\n");

    const auto tone = FolderWith(home, "tone", { "Tone Recorder" });
    const auto probed = RunScan(home, { "scan", tone.getFullPathName() });
    EXPECT_EQ(probed.code, 0);
    EXPECT_EQ(probed.output, "\n\n\nScanning Folder: " + tone.getFullPathName().toStdString()
                                 + "\n\nScreening Format: VST3\n  Screening: "
                                 + tone.getChildFile("Tone Recorder.vst3").getFullPathName().toStdString() + "\n\n"
                                 + Screening()
                                 + "\n\nAttempting to open and validate these plugins...\n"
                                   "\nValidating VST3_ToneRecorder...\nScan complete!\n\n");
    // The id in the file name has lost the space of "Tone Recorder", while the name stored in the
    // XML keeps it.
    const auto xml = Plugins().getChildFile("VST3_ToneRecorder.txt").loadFileAsString();
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << xml;
    EXPECT_TRUE(xml.contains("<PLUGIN name=\"Tone Recorder\" format=\"VST3\""));
    EXPECT_TRUE(xml.contains("\r\n        "));
    // With the CR LF pairs taken out, no single CR or LF may be left: the line ends are the same
    // throughout.
    EXPECT_FALSE(xml.replace("\r\n", "").containsAnyOf("\r\n"));

    const auto cleaned = RunScan(home, { "clean" });
    EXPECT_EQ(cleaned.code, 0);
    EXPECT_EQ(cleaned.output, "\n\n\nCleaned all plugins. Please scan now.\n");
    // Cleaning empties the folder, including the screening file, but leaves the folder itself.
    EXPECT_TRUE(Plugins().isDirectory());
    EXPECT_EQ(Plugins().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST_F(StandaloneScan, RunsEndAtACrashOrATimeOutAndTheNextGoesOnAfterIt)
{
    const auto folder = FolderWith(home, "bundles", { "Tone Recorder", "Abrupt", "Stuck", "Hollow" });
    std::vector<std::string> validated;
    bool crashed = false, timedOut = false, complete = false;
    // Two of the four bundles end a run, Abrupt by crashing and Stuck by timing out, so the third
    // run should complete. Six is only a bound that keeps a scan without progress from looping
    // forever.
    for (int run = 0; run < 6 && ! complete; ++run)
    {
        const auto ended = RunScan(home, { "scan", folder.getFullPathName() }, { "STRANDEL_PROBE_TIMEOUT_MS=2000" });
        const auto ids = ValidatedIds(ended.output);
        // Across all runs a plug-in may be announced only once, even when it ended the run that
        // tried it.
        for (const auto& id : ids)
        {
            EXPECT_EQ(std::count(validated.begin(), validated.end(), id), 0) << id << " validated again";
            validated.push_back(id);
        }
        complete = ended.exited && ended.code == 0 && ended.output.find("Scan complete!\n") != std::string::npos;
        if (complete)
            continue;
        // A run that stops early must have named a plug-in first. The assertion also guards the
        // calls to back() below.
        ASSERT_FALSE(ids.empty()) << ended.output;
        // The last id announced is the plug-in that was being opened when the run ended. The crash
        // takes the whole program down, so it shows as a signal, while a time-out is an ordinary
        // exit with code 3.
        if (ids.back() == "VST3_Abrupt")
        {
            crashed = true;
            EXPECT_EQ(ended.signal, SIGABRT);
        }
        else
        {
            EXPECT_EQ(ids.back(), "VST3_Stuck") << ended.output;
            timedOut = true;
            EXPECT_TRUE(ended.exited);
            EXPECT_EQ(ended.code, 3);
            EXPECT_NE(ended.output.find("... Error: " + folder.getChildFile("Stuck.vst3").getFullPathName().toStdString()
                                        + " did not answer in time.\n"),
                      std::string::npos);
        }
        EXPECT_EQ(ended.output.find("Scan complete!"), std::string::npos);
    }
    EXPECT_TRUE(complete && crashed && timedOut);
    std::sort(validated.begin(), validated.end());
    // Together the runs reached all four bundles. Hollow is among them although it may not end a
    // run: its failure is recorded and the scan goes on.
    EXPECT_EQ(validated, (std::vector<std::string> { "VST3_Abrupt", "VST3_Hollow", "VST3_Stuck", "VST3_ToneRecorder" }));
    for (const char* failed : { "VST3_Abrupt", "VST3_Stuck", "VST3_Hollow" })
        EXPECT_EQ(Plugins().getChildFile(juce::String(failed) + ".txt").getSize(), 0) << failed;
    EXPECT_TRUE(Plugins().getChildFile("VST3_ToneRecorder.txt").loadFileAsString().contains("name=\"Tone Recorder\""));

    // Nothing is left to validate now: the bundles that failed are not tried again, just like the
    // one that worked. No short time-out is needed, since no plug-in is opened.
    const auto again = RunScan(home, { "scan", folder.getFullPathName() });
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(ValidatedIds(again.output).empty()) << again.output;
    EXPECT_NE(again.output.find("Attempting to open and validate these plugins...\nScan complete!\n"), std::string::npos);
}

TEST_F(StandaloneScan, OddFileNamesAreDataAndResultsStayInTheirFolder)
{
    const auto folder = FolderWith(home, "odd", {});
    // Holds a command substitution, both kinds of quotes, a semicolon and a backtick, which a
    // shell would act on if the name were ever pasted into a command.
    const juce::String odd = "Evil $(touch pwned) \"q\" ;x'`";
    Bundle("Hollow").copyDirectoryTo(folder.getChildFile(odd + ".vst3"));
    const auto ended = RunScan(home, { "scan", folder.getFullPathName() });
    EXPECT_EQ(ended.code, 0);
    // The id keeps just the letters of the name, so no character of it can lead the result file
    // out of the plug-in folder.
    EXPECT_NE(ended.output.find("\nValidating VST3_Eviltouchpwnedqx...\n"), std::string::npos) << ended.output;
    EXPECT_EQ(Plugins().getChildFile("VST3_Eviltouchpwnedqx.txt").getSize(), 0);
    // A substitution that ran would leave "pwned" in its working directory. The program inherits
    // that from the test, so it is checked as well as the home.
    EXPECT_FALSE(home.getChildFile("pwned").exists());
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("pwned").exists());
}
