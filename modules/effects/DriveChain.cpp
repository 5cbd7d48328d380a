/*
 * Upsamples a block, clips it at the higher rate and filters it back down in place. Process reads
 * two process-wide indices at the start of its work to pick one oversampler and one clipper set,
 * so a selection can change between blocks without any rebuilding. Prepare has to run before
 * Process, because it initialises the oversamplers; its block size also bounds how many samples a
 * later call handles.
 */
#include "modules/effects/DriveChain.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

std::atomic<int> DriveChain::oversamplerIndex { 0 };
std::atomic<int> DriveChain::clipperIndex { 1 };

namespace
{
template <typename Policy>
std::vector<std::unique_ptr<BaseNL>> ClipperSet(int n)
{
    std::vector<std::unique_ptr<BaseNL>> set;
    for (int k = 0; k < n; ++k)
        set.push_back(std::make_unique<HardClip<Policy>>());
    return set;
}

int Selected(const std::atomic<int>& index) noexcept
{
    // An index outside 0 to 2 is pulled to the nearest end, so 7 selects entry 2 instead of
    // reading past the arrays.
    return std::clamp(index.load(std::memory_order_relaxed), 0, 2);
}
}

DriveChain::DriveChain(int channels) : numChannels(std::clamp(channels, 1, kMaxChannels))
{
    using Oversampling = juce::dsp::Oversampling<float>;
    // The oversampler takes a count of doubling stages, so e + 1 = 1, 2, 3 gives factors 2, 4 and
    // 8.
    for (size_t e = 0; e < 3; ++e)
        oversamplers[e] = std::make_unique<Oversampling>(size_t(numChannels), e + 1,
                                                         Oversampling::filterHalfBandPolyphaseIIR, true, false);
    clippers[0] = ClipperSet<StandardNL>(numChannels);
    clippers[1] = ClipperSet<ADAA1>(numChannels);
    clippers[2] = ClipperSet<ADAA2>(numChannels);
}

DriveChain::~DriveChain() = default;

void DriveChain::Prepare(double rate, int block)
{
    sampleRate = rate;
    blockSize = std::clamp(block, 1, kMaxSamples);
    for (auto& o : oversamplers)
        o->initProcessing(size_t(blockSize));
    PrepareClippers();
    preparedOversampler = Selected(oversamplerIndex);
}

void DriveChain::PrepareClippers() noexcept
{
    for (auto& set : clippers)
        for (auto& c : set)
            c->Prepare(sampleRate, blockSize);
}

void DriveChain::Reset() noexcept
{
    for (auto& o : oversamplers)
        o->reset();
    PrepareClippers();
}

void DriveChain::Process(float* const* channels, int n, int count) noexcept
{
    n = std::clamp(n, 0, numChannels);
    count = std::clamp(count, 0, blockSize);
    if (n == 0 || count == 0)
        return;
    const int o = Selected(oversamplerIndex);
    if (o != preparedOversampler)
    {
        // The anti-aliased clippers difference against earlier samples, which were spaced at the
        // old factor's rate, so their history restarts from silence.
        PrepareClippers();
        preparedOversampler = o;
    }
    const auto& set = clippers[size_t(Selected(clipperIndex))];
    juce::dsp::AudioBlock<float> block(channels, size_t(n), size_t(count));
    auto up = oversamplers[o]->processSamplesUp(block);
    // The raised block is longer: 128 samples at index 1 (4x) become 512 per channel.
    for (int k = 0; k < n; ++k)
        set[size_t(k)]->Process(up.getChannelPointer(size_t(k)), int(up.getNumSamples()));
    oversamplers[o]->processSamplesDown(block);
}
