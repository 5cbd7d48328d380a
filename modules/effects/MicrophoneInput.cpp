/*
 * Carries one microphone channel from the device callback to the audio blocks through a ring
 * buffer without a lock. Deliver alone moves writeIndex and Drain alone moves readIndex, so one
 * thread may be on each side. FillBlock drains a block, applies the gain and stores the meter
 * level.
 */
#include "modules/effects/MicrophoneInput.h"

#include "modules/framework/GainConversions.h"

#include <algorithm>
#include <cmath>

void MicrophoneInput::Deliver(const float* const* channels, int numChannels, int numSamples)
{
    const int channel = SelectedChannel();
    if (numSamples <= 0 || channels == nullptr || channel < 0 || channel >= numChannels || channels[channel] == nullptr)
        return;
    deviceBlock.store(std::min(numSamples, kRingSize - 1), std::memory_order_relaxed);
    const float* samples = channels[channel];
    const int32_t write = writeIndex.load(std::memory_order_relaxed);
    const int32_t read = readIndex.load(std::memory_order_acquire);
    // One slot stays empty, so equal indices mean an empty ring. Samples that do not fit are
    // dropped.
    const int free = kRingSize - 1 - ((write - read + kRingSize) % kRingSize);
    const int n = std::min(numSamples, free);
    for (int i = 0; i < n; ++i)
    {
        const float s = samples[i];
        // NaN and infinity become 0, so they cannot spread into the output or the meter sum.
        ring[(write + i) % kRingSize] = std::isfinite(s) ? s : 0.0f;
    }
    // Published after the samples are written; the acquire load in Drain relies on this order.
    writeIndex.store((write + n) % kRingSize, std::memory_order_release);
}

int MicrophoneInput::Queued() const
{
    const int32_t write = writeIndex.load(std::memory_order_acquire);
    const int32_t read = readIndex.load(std::memory_order_acquire);
    return (write - read + kRingSize) % kRingSize;
}

int MicrophoneInput::Drain(float* out, int count)
{
    if (count <= 0)
        return 0;
    const int32_t write = writeIndex.load(std::memory_order_acquire);
    int32_t read = readIndex.load(std::memory_order_relaxed);
    const int ready = (write - read + kRingSize) % kRingSize;
    const int n = std::clamp(count, 0, ready);
    // With a device block of 480 and a count of 128 the limit is 608: at 700 queued, 572 are
    // skipped and the newest 128 taken.
    if (ready > deviceBlock.load(std::memory_order_relaxed) + count)
        read = (read + ready - n) % kRingSize; // a backlog: the older samples are skipped
    for (int i = 0; i < n; ++i)
        out[i] = ring[(read + i) % kRingSize];
    readIndex.store((read + n) % kRingSize, std::memory_order_release);
    return n;
}

float MicrophoneInput::GainOf(float knob)
{
    // NaN fails the comparison and gives 0. The square makes knob 0.5 a gain of 1 and knob 1 a
    // gain of 4.
    const float v = knob >= 0.0f ? std::min(knob, 1.0f) : 0.0f;
    return 4.0f * v * v;
}

void MicrophoneInput::FillBlock(float* block, int count, bool on, float gainKnob)
{
    // Cleared first, so a short drain leaves silence at the end of the block.
    std::fill(block, block + std::max(count, 0), 0.0f);
    meter.store(0.0f, std::memory_order_relaxed);
    if (!on || count <= 0)
        return;
    if (Drain(block, count) == 0)
        return;
    const float gain = GainOf(gainKnob);
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        block[i] *= gain;
        sum += double(block[i]) * block[i];
    }
    const float rms = float(std::sqrt(sum / count));
    // A level of -60 stores 0, -30 stores 0.5 and 0 stores 1.
    meter.store((GainToDB(rms, -60.0f) + 60.0f) / 60.0f, std::memory_order_relaxed);
}
