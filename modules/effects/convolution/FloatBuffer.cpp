/*
 * Prepares single channels of an impulse response for convolution. CopyChannel takes one channel
 * out, Resample pulls it through a JUCE resampler fed by a FloatBufferSource, and PadToLongest
 * evens out the lengths. The last two keep the same buffer where nothing has to change, so a
 * result may share its samples with the input.
 */
#include "modules/effects/convolution/FloatBuffer.h"

#include <algorithm>
#include <cmath>

FloatBuffer::Ptr FloatBuffer::CopyChannel(const juce::AudioBuffer<float>& response, int channel)
{
    if (channel < 0 || response.getNumChannels() <= channel || response.getNumSamples() <= 0)
        return nullptr;
    Ptr copy = new FloatBuffer(size_t(response.getNumSamples()));
    const float* from = response.getReadPointer(channel);
    std::copy(from, from + response.getNumSamples(), copy->samples.begin());
    return copy;
}

FloatBuffer::Ptr FloatBuffer::Resample(const Ptr& buffer, double fromRate, double toRate)
{
    if (buffer == nullptr || std::abs(fromRate - toRate) < 1e-7 || fromRate <= 0.0 || toRate <= 0.0)
        return buffer;
    constexpr int piece = 8192;
    const double ratio = fromRate / toRate;
    // Rounded up so that the end isn't cut: 1000 samples from 48000 to 44100 Hz give 918.75, so
    // 919.
    const auto length = size_t(std::ceil(double(buffer->samples.size()) / ratio));
    Ptr out = new FloatBuffer(length);
    FloatBufferSource source(*buffer);
    // The source lives on the stack, so the resampler must not delete it (false).
    juce::ResamplingAudioSource resampler(&source, false, 1);
    resampler.setResamplingRatio(ratio);
    resampler.prepareToPlay(piece, toRate);
    juce::AudioBuffer<float> block(1, piece);
    for (size_t done = 0; done < length;)
    {
        const int n = int(std::min<size_t>(piece, length - done));
        resampler.getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, n));
        std::copy(block.getReadPointer(0), block.getReadPointer(0) + n, out->samples.begin() + long(done));
        done += size_t(n);
    }
    resampler.releaseResources();
    return out;
}

void FloatBuffer::PadToLongest(std::vector<Ptr>& buffers)
{
    size_t longest = 0;
    for (const auto& b : buffers)
        if (b != nullptr)
            longest = std::max(longest, b->samples.size());
    for (auto& b : buffers)
    {
        if (b == nullptr || b->samples.size() >= longest)
            continue;
        // A new buffer, so that others who hold the old one still see its own length.
        Ptr padded = new FloatBuffer(longest);
        std::copy(b->samples.begin(), b->samples.end(), padded->samples.begin());
        b = padded;
    }
}

void FloatBufferSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    const auto total = juce::int64(buffer.samples.size());
    // With 1000 samples, position 900 and a block of 512, 100 are copied and 412 cleared; at the
    // end the count is 0.
    const int copied = int(std::clamp<juce::int64>(total - position, 0, info.numSamples));
    for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
    {
        const int from = ch == 0 ? copied : 0;
        info.buffer->clear(ch, info.startSample + from, info.numSamples - from);
    }
    if (copied > 0 && info.buffer->getNumChannels() > 0)
        info.buffer->copyFrom(0, info.startSample, buffer.samples.data() + position, copied);
    position += copied;
}
