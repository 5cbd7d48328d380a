#pragma once
// Reverb impulse responses made from a 64-bit seed at 44100 Hz: noise under a decaying envelope
// with randomly placed control points, low-passed, plus a cluster of early-reflection bursts. The
// seed's top three bytes are the room size, damping and reflection settings; the rest only varies
// the random choices. The same seed always gives the same buffer.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

constexpr uint64_t kDefaultReverbSeed = 2751769258435193524ull;

struct ReverbSeedBytes
{
    int room, damping, reflection;
};
ReverbSeedBytes SplitReverbSeed(uint64_t seed);

// Resizes response to 2 channels of max(room, 1) * 512 samples and fills it.
void GenerateReverbImpulseResponse(uint64_t seed, juce::AudioBuffer<float>& response);

// Writes the early-reflection envelope (reflection byte, bursts placed from start over spread)
// into envelope, drawing from random in a fixed order; returns the burst positions as fractions
// of the length, in ascending order.
std::vector<double> BuildReflectionEnvelope(juce::Random& random, int reflection, float start, float spread,
                                            std::vector<float>& envelope);

// The number of envelope control points for a room byte.
int ReverbControlPoints(int room);
