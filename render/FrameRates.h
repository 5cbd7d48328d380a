#pragma once
// The OpenGL server's frame statistics: exponential averages of the frame rate (frame start to
// frame start) and of the render rate (one over the time a frame took to draw), each frame moving
// them 1 % of the way.

#include <cstdint>

class FrameRates
{
public:
    // An interval of 0 or less (a clock that did not move) leaves the average as it was.
    void FrameStarted (double secondsSincePreviousStart) { Step (frameAverage, secondsSincePreviousStart); }
    void FrameDrawn (double secondsToDraw) { Step (renderAverage, secondsToDraw); }

    // The rounded frame rate, at least 1: what widgets read as the display rate.
    int32_t FramesPerSecond() const;
    // The render rate to the nearest hundred and the rounded frame rate.
    void Stats (int& renderRate, int& frameRate) const;

    double frameAverage = 0.0;
    double renderAverage = 0.0;

private:
    static void Step (double& average, double seconds)
    {
        if (seconds > 0.0)
            average = average * 0.99 + (1.0 / seconds) * 0.01;
    }
};
