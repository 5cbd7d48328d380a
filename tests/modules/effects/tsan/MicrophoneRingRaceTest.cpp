// The device callback against the audio step: the driver thread delivers a counting signal in
// blocks of every size (empty ones and ones longer than the ring among them) on both channels,
// the panel switches channels, and every block the audio step makes holds counts in the order
// they were delivered, never one twice.
#include "modules/effects/MicrophoneInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(MicrophoneRingRace, TheAudioStepSeesTheDeviceSamplesInOrderWhileTheyArrive)
{
    MicrophoneInput input;
    std::atomic<bool> stop { false };
    std::thread driver([&] {
        const int sizes[] = { 128, 256, 0, 1500, 64, 1, 512, 1023, 7 };
        std::vector<float> block(1500);
        float next = 1.0f;
        for (int round = 0; round < 20000 && !stop.load(); ++round)
        {
            const int n = sizes[round % 9];
            for (int k = 0; k < n; ++k)
                block[size_t(k)] = next + float(k);
            const float* channels[2] = { block.data(), block.data() };
            input.Deliver(channels, 2, n);
            next += float(n);
            if (next > 1.0e7f)
                next = 1.0f;
        }
        stop = true;
    });
    std::thread panel([&] {
        for (int i = 0; !stop.load(); ++i)
        {
            input.SelectChannel(i % 2);
            std::this_thread::yield();
        }
    });
    float block[256];
    float last = 0.0f;
    long blocks = 0, heard = 0;
    std::string fault;
    while (!stop.load() && fault.empty())
    {
        input.FillBlock(block, 128, true, 0.5f);
        ++blocks;
        for (int k = 0; k < 128 && block[k] != 0.0f; ++k)
        {
            ++heard;
            // The count starts again from 1 past ten million.
            const bool wrapped = block[k] < 1000.0f && last > 1.0e6f;
            if (block[k] <= last && !wrapped)
                fault = "count " + std::to_string(block[k]) + " after " + std::to_string(last);
            last = block[k];
        }
        if (!(input.Meter() >= 0.0f))
            fault = "meter " + std::to_string(input.Meter());
    }
    stop = true;
    driver.join();
    panel.join();
    EXPECT_EQ(fault, "");
    EXPECT_GT(blocks, 0);
    EXPECT_GT(heard, 0);
}
