#pragma once
#include <juce_core/juce_core.h>

#include <array>

// One channel's sample FIFO between host blocks and 128-sample frames. It holds a full 4096-sample
// host block on top of the largest steady backlog (one such block plus a partial frame), so that
// the largest block a host may send is never cut short.
class ChannelFifo
{
public:
    static constexpr int kSize = 16384;

    // Writes as many samples as there is room for; the rest is dropped.
    int Write(const float* samples, int n) noexcept;
    int Read(float* samples, int n) noexcept;
    int NumReady() const noexcept { return fifo.getNumReady(); }
    void Reset() noexcept { fifo.reset(); }

private:
    juce::AbstractFifo fifo { kSize };
    std::array<float, kSize> data {};
};
