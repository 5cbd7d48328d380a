/*
 * Rounds the running averages for display, halves going up: a render average of 1250 is reported
 * as 1300, 1249 as 1200.
 */
#include "render/FrameRates.h"

#include <cmath>

int32_t FrameRates::FramesPerSecond() const
{
    const double rounded = std::floor (frameAverage + 0.5);
    // An average below 0.5, as before the first frame, would round to 0.
    return rounded >= 1.0 ? int32_t (rounded) : 1;
}

void FrameRates::Stats (int& renderRate, int& frameRate) const
{
    renderRate = int (std::floor (renderAverage / 100.0 + 0.5) * 100.0);
    frameRate = int (std::floor (frameAverage + 0.5));
}
