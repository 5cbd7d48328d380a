#pragma once
// The panel-side barrier of a tracking stage: a frame drawn while a hop runs on another thread
// returns only after that hop. Shared by the stages' tests.
#include "StageSpectraSupport.h"

#include "render/MouseState.h"
#include "ui/TestPages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// `hop(spectrum)` runs one hop of `stage` on the spectrum; tried until a hop is caught running.
template <typename Stage, typename Hop>
void ExpectDrawFrameWaitsForTheRunningHop(Stage& stage, Hop hop)
{
    HandSpectrum busy; // many peaks: a hop of some length
    for (int b = 10; b < 2040; b += 7)
        busy.Peak(b, 0.01f + 0.0001f * float(b % 13));
    bool observed = false;
    for (int attempt = 0; attempt < 1000 && !observed; ++attempt)
    {
        std::atomic<bool> go { false };
        std::atomic<bool> hopEnded { false };
        std::thread audio([&] {
            while (!go.load())
                std::this_thread::yield();
            hop(busy);
            hopEnded.store(true);
        });
        go.store(true);
        // Spins without yielding: a yield can give the core away for longer than a hop lasts. A
        // hop that ended before it was seen running ends the attempt.
        while (!hopEnded.load() && !stage.IsHopRunning())
        {
        }
        if (stage.IsHopRunning())
        {
            observed = true;
            MouseState mouse;
            KeyRecords keys;
            CanvasHostAPI host;
            TestRenderLoop pages(host);
            stage.DrawFrame(Sprite(10, 10), mouse, keys, pages);
            EXPECT_FALSE(stage.IsHopRunning());
        }
        audio.join();
    }
    EXPECT_TRUE(observed);
}
