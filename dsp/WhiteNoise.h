#pragma once
// White noise in [−1, 1) from a 32-bit Mersenne Twister with its standard seed. The mapping is
// written out because std::uniform_real_distribution differs between standard libraries, and
// stored modulation sequences must not.

#include <cstdint>
#include <random>

class WhiteNoise
{
public:
    static constexpr uint32_t kSeed = 5489u;

    // One value: r = x / 2^32 · 2 − 1, drawn again while r ≥ 1 (float rounding can reach it).
    float Next() noexcept
    {
        for (;;)
        {
            const float r = float(engine()) / 4294967296.0f * 2.0f - 1.0f;
            if (r < 1.0f)
                return r;
        }
    }
    void Skip(int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            Next();
    }
    void Restart() noexcept { engine.seed(kSeed); }

private:
    std::mt19937 engine { kSeed };
};
