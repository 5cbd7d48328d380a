#pragma once
// The 15-bit pseudo-random generator the grid modules choose their rows with: the C standard's
// example generator, owned by each module so that it needs no lock on the audio thread and a test
// can seed it.

#include <cstdint>

class GridRandom
{
public:
    static constexpr int range = 32768;

    explicit GridRandom(uint32_t seed = 1) : next(seed) {}
    void Seed(uint32_t seed) { next = seed; }

    // 0..32767.
    int Next()
    {
        next = next * 1103515245u + 12345u;
        return int((next / 65536u) % uint32_t(range));
    }

    // True with the given probability: the next value divided by 32768 lies below it.
    bool Below(double probability) { return double(Next()) / double(range) < probability; }

private:
    uint32_t next;
};
