/*
 * Writes each input into a ring, then blends the two stored samples on either side of the
 * requested delay.
 */
#include "dsp/FractionalDelayLine.h"

#include <algorithm>

FractionalDelayLine::FractionalDelayLine(int largest) : line(size_t(std::max(largest, 2)), 0.0f) {}

void FractionalDelayLine::Clear() noexcept
{
    std::fill(line.begin(), line.end(), 0.0f);
    position = 0;
}

void FractionalDelayLine::Process(const float* in, const float* delays, float* out, int n) noexcept
{
    const int size = GetLength();
    const float longest = LongestDelay();
    float* w = line.data();
    for (int i = 0; i < n; ++i)
    {
        w[position] = in[i];
        float d = delays[i];
        // At the longest delay the second tap is size − 1 back, the oldest slot; one more would
        // wrap onto the sample just written.
        d = d > 0.0f ? std::min(d, longest) : 0.0f; // NaN reads as 0
        const int whole = int(d);
        const float q = d - float(whole);
        // With size 8, position 1 and d = 2.25, a wraps to 7 and b is 6: the output is 0.75·w[7] +
        // 0.25·w[6].
        int a = position - whole;
        if (a < 0)
            a += size;
        const int b = a == 0 ? size - 1 : a - 1;
        out[i] = w[a] + q * (w[b] - w[a]);
        if (++position == size)
            position = 0;
    }
}
