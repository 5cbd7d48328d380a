#pragma once
// The Clean Drive's oversampled clipping chain: three oversamplers (2x, 4x, 8x) and three clipper
// sets (plain, first- and second-order anti-aliased), one clipper per channel. Everything is
// built and prepared off the audio thread for the most channels and samples a block carries;
// the audio step runs the selected pair over the first n channels and allocates nothing.

#include "modules/effects/HardClip.h"

#include <atomic>
#include <memory>
#include <vector>

namespace juce::dsp
{
template <typename SampleType>
class Oversampling;
}

class DriveChain
{
public:
    static constexpr int kMaxChannels = 8, kMaxSamples = 256;

    // Process-wide selections read at every block: the oversampler (0: 2x) and the clipper policy
    // (1: first-order anti-aliasing).
    static std::atomic<int> oversamplerIndex;
    static std::atomic<int> clipperIndex;

    explicit DriveChain(int channels = kMaxChannels);
    ~DriveChain();

    // Initialises every oversampler for blockSize and clears every clipper.
    void Prepare(double sampleRate, int blockSize);
    // Clears the oversamplers' filter history and every clipper; allocates nothing.
    void Reset() noexcept;
    // In place over the first n channels of count samples (n and count within the prepared sizes).
    void Process(float* const* channels, int n, int count) noexcept;

    int GetNumChannels() const noexcept { return numChannels; }
    double GetSampleRate() const noexcept { return sampleRate; }
    int GetBlockSize() const noexcept { return blockSize; }
    // The clipper of the selected set for channel k (tests).
    BaseNL& Clipper(int set, int k) { return *clippers[size_t(set)][size_t(k)]; }

private:
    void PrepareClippers() noexcept;

    int numChannels;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplers[3];
    std::vector<std::unique_ptr<BaseNL>> clippers[3];
    double sampleRate = 44100.0;
    int blockSize = 128;
    int preparedOversampler = 0;
};
