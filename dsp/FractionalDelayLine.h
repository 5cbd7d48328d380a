#pragma once
// A delay line whose delay (in samples, fractional) comes with every sample: the input is written
// before it is read, so a delay of 0 passes the input through, and the output interpolates
// linearly between w[n − Di] and w[n − Di − 1]. Delays are clamped to 0..largest − 2, the range
// the line holds. Only the constructor allocates.

#include <vector>

class FractionalDelayLine
{
public:
    // largest: the line's length in samples (at least 2).
    explicit FractionalDelayLine(int largest);

    // All samples 0, write position 0.
    void Clear() noexcept;
    // out may equal in or delays.
    void Process(const float* in, const float* delays, float* out, int n) noexcept;

    int GetLength() const noexcept { return int(line.size()); }
    float LongestDelay() const noexcept { return float(line.size()) - 2.0f; }

private:
    std::vector<float> line;
    int position = 0;
};
