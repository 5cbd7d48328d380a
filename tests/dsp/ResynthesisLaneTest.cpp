// A lane's resynthesis cut into frames: whatever the frame length, the lane plays the hops whole
// and back to back, each made from the spectral block of the frame it starts in.
#include "dsp/ResynthesisLane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace resynthesis_lane_test
{
constexpr int kHops = 6;

// Hop k: two partials whose magnitudes change from hop to hop, so a hop made from the wrong block
// or a half played twice shows.
SpectralBlock Hop(int k)
{
    SpectralBlock b {};
    for (const int bin : { 5, 12 })
    {
        const double hz = 44100.0 / 256.0 * bin;
        b.lanes[0][bin] = float(hz);
        b.lanes[1][bin] = float(std::remainder(0.7 * bin * k, 2.0 * M_PI));
        b.lanes[2][bin] = 0.1f + 0.05f * float((k * bin) % 4);
    }
    return b;
}

TEST(ResynthesisLane, FramesOfAnyLengthPlayTheHopsWholeAndBackToBack)
{
    std::vector<SpectralBlock> hops;
    for (int k = 0; k < kHops; ++k)
        hops.push_back(Hop(k));
    std::vector<float> whole;
    {
        float state[kResynthesisStateSize] = {};
        float out[kResynthesisHop];
        for (const SpectralBlock& hop : hops)
        {
            ResynthesizeHop(&hop, 1.5f, state, out);
            whole.insert(whole.end(), out, out + kResynthesisHop);
        }
    }
    for (const int frame : { 256, 128, 64, 100, 1 })
    {
        SCOPED_TRACE(frame);
        ResynthesisLane lane;
        std::vector<float> played;
        for (int start = 0; start + frame <= kHops * kResynthesisHop; start += frame)
        {
            float out[kResynthesisHop] = {};
            // The block the frame carries; a hop begun inside it is made from it.
            const int hop = std::min(kHops - 1, (start + frame - 1) / kResynthesisHop);
            lane.Play(&hops[size_t(hop)], 1.5f, out, frame);
            played.insert(played.end(), out, out + frame);
        }
        for (size_t i = 0; i < played.size(); ++i)
            ASSERT_EQ(played[i], whole[i]) << "sample " << i;
    }
}
} // namespace resynthesis_lane_test
