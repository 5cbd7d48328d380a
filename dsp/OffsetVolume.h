#pragma once
// y = volume·x + offset on a block, in single precision.

struct OffsetVolume
{
    float volume = 1.0f;
    float offset = 0.0f;

    // out may equal in.
    void Process(const float* in, float* out, int n) const noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = volume * in[i] + offset;
    }
};
