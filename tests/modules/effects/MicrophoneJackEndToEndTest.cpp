// The Microphone in the program on a real device: a JACK server of the test's own (dummy driver,
// 44100 Hz, 256 frames) with jack_metro beeping 880 Hz four times a second; the Microphone opens
// the metronome's client through JUCE's JACK type, and the processor's output, played in real
// time, carries the beeps at the metronome's period.
#include "app/StandaloneProgram.h"

#include "modules/effects/MicrophoneModule.h"
#include "modules/effects/MicrophoneProcessor.h"
#include "modules/framework/TemporaryHomeEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <thread>

extern char** environ;

namespace
{
using namespace standalone_program;

constexpr int kJackRate = 44100, kMicrophoneSlot = 9;
constexpr double kBeepPeriod = 0.25; // 240 beats per minute

// A program started with its output discarded; stopped (SIGTERM, then waited for) when it goes.
struct Spawned
{
    explicit Spawned(std::vector<std::string> args)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Spawned() { Stop(); }
    int Wait()
    {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid)
            pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        Wait();
    }
    pid_t pid = -1;
};

// The JACK server the program's clients find while it lives; afterwards the semaphores that a
// stopped server leaves behind are removed. Made before the server, so that it goes after it.
struct ServerOfTheTest
{
    explicit ServerOfTheTest(std::string serverName) : name(std::move(serverName))
    {
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }
    ~ServerOfTheTest()
    {
        unsetenv("JACK_DEFAULT_SERVER");
        for (const juce::File& f : juce::File("/dev/shm").findChildFiles(juce::File::findFiles, false, "*" + name + "*"))
            f.deleteFile();
    }
    std::string name;
};

bool OnPath(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool JackListsClient(const std::string& client)
{
    MicrophoneModule::DeviceTypes types;
    MicrophoneModule::SystemDeviceTypes(types);
    for (auto* type : types)
    {
        if (type->getTypeName() != "JACK")
            continue;
        type->scanForDevices();
        return type->getDeviceNames(true).contains(juce::String(client));
    }
    return false;
}

// The blocks of the output where its level rises above half its peak after at least 30 ms below.
std::vector<size_t> BeepOnsetBlocks(const std::vector<float>& y, int block)
{
    std::vector<double> level;
    for (size_t s = 0; s + size_t(block) <= y.size(); s += size_t(block))
        level.push_back(Peak(y.data() + s, size_t(block)));
    const double peak = *std::max_element(level.begin(), level.end());
    std::vector<size_t> onsets;
    int quiet = 1000;
    for (size_t b = 0; b < level.size(); ++b)
    {
        if (level[b] > 0.5 * peak)
        {
            if (quiet * block >= kJackRate * 3 / 100)
                onsets.push_back(b);
            quiet = 0;
        }
        else
            ++quiet;
    }
    return onsets;
}
}

TEST(MicrophoneJackEndToEnd, TheProcessorPlaysTheMetronomeOfAJackInput)
{
    if (!OnPath("jackd") || !OnPath("jack_wait") || !OnPath("jack_metro"))
        GTEST_SKIP() << "jackd, jack_wait or jack_metro is not installed";
    const std::string server = "strandel-mic-" + std::to_string(getpid()) + "-" + std::to_string(std::rand() % 100000);
    const ServerOfTheTest named(server);
    Spawned jackd({ "jackd", "-n", server, "--no-realtime", "-t", "10000", "-d", "dummy", "-r", "44100", "-p", "256" });
    ASSERT_GT(jackd.pid, 0);
    ASSERT_EQ(Spawned({ "jack_wait", "-s", server, "-w", "-t", "60" }).Wait(), 0) << "the JACK server did not start";
    Spawned metro({ "jack_metro", "-n", "metro", "-b", "240", "-f", "880", "-D", "60", "-A", "0.5" });
    for (int i = 0; i < 100 && !JackListsClient("metro"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(JackListsClient("metro")) << "no metronome on the server";

    {
        StandaloneProgram program(kJackRate, 128);
        program.BuildRack({ { 5, "Chain" }, { kMicrophoneSlot, "Microphone" } });
        MicrophoneModule& microphone = program.Slot<MicrophoneProcessor>(kMicrophoneSlot)->Module();
        const auto& names = microphone.DeviceNames();
        ASSERT_NE(std::find(names.begin(), names.end(), "metro"), names.end()) << "the device list names the client";
        ASSERT_TRUE(microphone.SetAudioInputDevice("metro"));
        ASSERT_NE(microphone.Device(), nullptr);
        ASSERT_TRUE(microphone.Device()->isPlaying()) << microphone.Device()->getLastError();
        ASSERT_GE(microphone.ChannelCount(), 1);
        program.Set(kMicrophoneSlot, MicrophoneModule::kEnable, 1.0);

        // Three seconds of host blocks at the pace of real time.
        const auto start = std::chrono::steady_clock::now();
        program.Play(std::vector<float>(size_t(3 * kJackRate), 0.0f), [&](double seconds) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(long(seconds * 1e6)));
        });

        // Beeps timed by the output's samples. A step made late on a loaded machine skips what
        // queued meanwhile and moves the beeps after it earlier: most intervals, not all, are
        // the metronome's, and their median is.
        const std::vector<size_t> onsetBlocks = BeepOnsetBlocks(program.left, 128);
        ASSERT_GE(onsetBlocks.size(), 10u) << "beeps in three seconds";
        EXPECT_LE(onsetBlocks.size(), 13u);
        std::vector<double> intervals;
        for (size_t i = 1; i < onsetBlocks.size(); ++i)
            intervals.push_back(double(onsetBlocks[i] - onsetBlocks[i - 1]) * 128 / kJackRate);
        std::string listed;
        for (double t : intervals)
            listed += std::to_string(int(std::lround(t * 1000))) + " ";
        const size_t onBeat = size_t(std::count_if(intervals.begin(), intervals.end(),
                                                   [](double t) { return std::abs(t - kBeepPeriod) < 0.025; }));
        EXPECT_GE(3 * onBeat, 2 * intervals.size()) << "intervals within 25 ms of the period (ms): " << listed;
        std::sort(intervals.begin(), intervals.end());
        // Within 15 ms: on a loaded machine the steps that come late stretch the median by a block
        // or two; samples lost or repeated in bulk shift it by far more.
        EXPECT_NEAR(intervals[intervals.size() / 2], kBeepPeriod, 0.015) << "the median interval of " << listed;
        // The pitch of each beep; a beep cut by a late step may stray, most may not.
        std::vector<double> cents;
        for (size_t i = 0; i + 1 < onsetBlocks.size(); ++i)
        {
            const auto from = program.left.begin() + long(onsetBlocks[i] * 128) + 256;
            cents.push_back(std::abs(Cents(FundamentalInBand({ from, from + 1536 }, kJackRate, 700.0, 1100.0), 880.0)));
        }
        std::sort(cents.begin(), cents.end());
        EXPECT_LT(cents[cents.size() / 2], 20.0) << "the median beep";
    }
}
