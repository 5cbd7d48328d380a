/*
 * Checks how long a probe may take and what happens when it takes longer. An armed watchdog that
 * is not disarmed in time ends the whole process, while one disarmed in time leaves both the
 * process and its output stream untouched.
 */
#include "scanner/ProbeWatchdog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

TEST(ProbeWatchdog, TheTimeOutIsTakenFromTheEnvironmentOnlyWithinItsBounds)
{
    struct Case { const char* value; int timeout; };
    // Whole numbers from 1 to 60000 are taken, surrounding spaces included; anything else, such as
    // 0, 60001 or "2e3", falls back to 60000.
    const Case cases[] = {
        { nullptr, 60000 }, { "2000", 2000 }, { "1", 1 }, { "60000", 60000 }, { " 15 ", 15 },
        { "0", 60000 }, { "60001", 60000 }, { "-5", 60000 }, { "2e3", 60000 }, { "abc", 60000 },
        { "99999999999", 60000 }, { "", 60000 },
    };
    for (const auto& c : cases)
    {
        if (c.value == nullptr)
            unsetenv("STRANDEL_PROBE_TIMEOUT_MS");
        else
            setenv("STRANDEL_PROBE_TIMEOUT_MS", c.value, 1);
        EXPECT_EQ(ProbeWatchdog::TimeoutFromEnvironment(), c.timeout) << (c.value ? c.value : "unset");
    }
    unsetenv("STRANDEL_PROBE_TIMEOUT_MS");
}

TEST(ProbeWatchdogDeathTest, AProbeThatDoesNotAnswerEndsTheProcessWithCode3)
{
    // This style runs the child by starting the test program afresh, not by carrying on from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            juce::MemoryOutputStream out;
            ProbeWatchdog watchdog(out, 50);
            watchdog.Arm("/x/Stuck.vst3");
            for (;;)
                pause();
        },
        ::testing::ExitedWithCode(3), "");

    juce::MemoryOutputStream out; // disarmed in time: nothing happens
    {
        ProbeWatchdog watchdog(out, 50);
        watchdog.Arm("/x/Quick.vst3");
        watchdog.Disarm();
        // Sleeping 120 ms outlasts the 50 ms limit, so a Disarm without effect would end the test
        // program here.
        juce::Thread::sleep(120);
    }
    EXPECT_EQ(out.getDataSize(), 0u);
}
