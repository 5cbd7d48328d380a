#pragma once
#include <juce_core/juce_core.h>

#include <array>

// One channel's sample FIFO between host blocks and 128-sample frames (holds at most 4095).
class ChannelFifo
{
public:
    static constexpr int kSize = 4096;

    // Writes as many samples as there is room for; the rest is dropped.
    int Write(const float* samples, int n) noexcept;
    int Read(float* samples, int n) noexcept;
    int NumReady() const noexcept { return fifo.getNumReady(); }
    void Reset() noexcept { fifo.reset(); }

private:
    juce::AbstractFifo fifo { kSize };
    std::array<float, kSize> data {};
};
