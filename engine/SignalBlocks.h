#pragma once
#include <cstddef>
#include <cstdint>

// Payload layouts of a SignalBuffer. Rack modules (also those in external module libraries)
// read them by offset, so the layouts are fixed: little-endian, no padding beyond the stated one.

constexpr int kMaxSignalSamples = 256;

struct MonoBlock
{
    int32_t count;
    float samples[kMaxSignalSamples];
};

struct StereoBlock
{
    int32_t count;
    float left[kMaxSignalSamples];
    float right[kMaxSignalSamples];
};

// Eight lanes per sample as two groups of four-float vectors.
struct alignas(16) VectorBlock
{
    int32_t count;
    int32_t reserved[3];
    float groupA[kMaxSignalSamples][4];
    float groupB[kMaxSignalSamples][4];
};

// String lane k lives in blocks[k / 2], left for even k and right for odd k.
struct LaneBlock
{
    int32_t count;
    StereoBlock blocks[4];

    void ApplyGain(float gain) noexcept;
};

struct SpectralBlock
{
    double header;
    float lanes[4][kMaxSignalSamples]; // lane 3 carries the time-domain signal
};

static_assert(sizeof(MonoBlock) == 1028);
static_assert(sizeof(StereoBlock) == 2052 && offsetof(StereoBlock, right) == 1028);
static_assert(sizeof(VectorBlock) == 8208 && offsetof(VectorBlock, groupA) == 16
              && offsetof(VectorBlock, groupB) == 4112);
static_assert(sizeof(LaneBlock) == 8212 && offsetof(LaneBlock, blocks) == 4);
static_assert(sizeof(SpectralBlock) == 4104 && offsetof(SpectralBlock, lanes) == 8);
