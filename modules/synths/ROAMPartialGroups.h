#pragma once
// The partial bank of a model-based instrument's voice: 128 harmonic sines in groups of four,
// each group holding its four partials for both channels side by side (lanes [left 0..3,
// right 0..3]), so that one group's update and one sample of its sines are eight lanes of the
// same arithmetic. JUCE-free; the kernels run on the audio thread.

#include <cstdint>

namespace roam_partials
{
constexpr int kLanes = 4;                 // partials in a group
constexpr int kChannelLanes = 2 * kLanes; // [left, right] x partials
constexpr int kStep = 16;                 // samples between level and frequency updates

struct alignas(32) Group
{
    // The state: the slow random walks, the smoothed level, this step's level ramp and phases.
    float frequencyNoise[2][kLanes] = {}; // [left, right]
    float levelNoise[2][kLanes] = {};
    float smoothed[2][kLanes] = {};
    float increment[2][kLanes] = {};
    float target[2][kLanes] = {};
    float start[2][kLanes] = {};
    float phase[2][kLanes] = {};
    // The frame's coefficients, the same for both channels: frequency (cycles per sample, at most
    // 0.99), the level wobble's depth, the partial's level and the smoothing coefficients with
    // their complements (b for the frequency walk, g for the level walk, c for the level).
    float frequency[2][kLanes] = {};
    float wobble[2][kLanes] = {};
    float level[2][kLanes] = {};
    float g[2][kLanes] = {}, gComplement[2][kLanes] = { { 1, 1, 1, 1 }, { 1, 1, 1, 1 } };
    float c[2][kLanes] = {}, cComplement[2][kLanes] = { { 1, 1, 1, 1 }, { 1, 1, 1, 1 } };
    float b = 0.0f, bComplement = 1.0f;
};

// The 32-bit hash that seeds the voices' noise, of one number or of each lane of a vector of
// them (the kernels').
template <typename Words>
inline Words HashOf(Words m)
{
    m ^= 0x3622ef09u;
    m ^= m >> 17;
    m *= 0xed5ad4bbu;
    m ^= m >> 11;
    m *= 0xac4c1b51u;
    m ^= m >> 15;
    m *= 0x31848babu;
    m ^= m >> 14;
    return m;
}
inline uint32_t Hash(uint32_t m)
{
    return HashOf(m);
}

// A new step in every group: the last step's targets become the ramps' starts, the targets 0.
void StartStep(Group* groups, int count);

// The group update of groups 0..count-1: group i takes the 64 noise numbers after counter + 64 i
// (lane j's n-th noise sums numbers 16 n + j + 1, + 5, + 9 and + 13), moves its walks and sets
// its increments and level targets.
void UpdateGroups(Group* groups, int count, uint32_t counter);

// One step (kStep samples) of groups 0..count-1: each partial ramps from its start to its target
// level; left and right get the sums of their partials.
void SynthesiseStep(Group* groups, int count, float* left, float* right);
}
