// The OpenGL server's frame statistics and frame size.
#include "render/FrameRates.h"
#include "render/FrameSize.h"

#include <gtest/gtest.h>

TEST (FrameRates, StatsRoundAndTheDisplayRateIsAtLeastOne)
{
    // With nothing measured yet the display rate is 1, not 0. The render rate is reported in
    // hundreds, 1549.9 as 1500, the frame rate to the nearest whole number.
    FrameRates r;
    EXPECT_EQ (r.FramesPerSecond(), 1);
    r.renderAverage = 1549.9;
    r.frameAverage = 59.5;
    int render = 0, frame = 0;
    r.Stats (render, frame);
    EXPECT_EQ (render, 1500);
    EXPECT_EQ (frame, 60);
    EXPECT_EQ (r.FramesPerSecond(), 60);
    r.frameAverage = 1.49;
    EXPECT_EQ (r.FramesPerSecond(), 1);
    r.frameAverage = 1.5;
    EXPECT_EQ (r.FramesPerSecond(), 2);
}

TEST (FrameRates, EachFrameMovesTheAverageOnePercentAndAStoppedClockChangesNothing)
{
    FrameRates r;
    // One percent of the way from 0 to 50 is 0.5.
    r.FrameStarted (0.02);  // 50 frames a second
    EXPECT_DOUBLE_EQ (r.frameAverage, 0.5);
    r.FrameStarted (0.0);
    r.FrameStarted (-1.0);
    EXPECT_DOUBLE_EQ (r.frameAverage, 0.5);
    for (int i = 0; i < 2000; ++i)
        r.FrameStarted (0.02);
    // Each frame leaves 0.99 of the gap to 50, so after 2001 frames almost nothing of it remains.
    EXPECT_NEAR (r.frameAverage, 50.0, 0.01);
    r.FrameDrawn (0.001);
    EXPECT_DOUBLE_EQ (r.renderAverage, 10.0);
    r.FrameDrawn (0.0);
    EXPECT_DOUBLE_EQ (r.renderAverage, 10.0);
}

TEST (FrameSize, SidesAreScaledAndRoundedToTheNearestPixel)
{
    // 1501.5 goes up to 1502, while 416.25 below goes down to 416.
    EXPECT_EQ (ScaledSide (1001, 1.5f), 1502);
    EXPECT_EQ (ScaledSide (700, 1.5f), 1050);
    EXPECT_EQ (ScaledSide (800, 1.0f), 800);
    EXPECT_EQ (ScaledSide (0, 2.0f), 0);
    EXPECT_EQ (ScaledSide (333, 1.25f), 416);
}
