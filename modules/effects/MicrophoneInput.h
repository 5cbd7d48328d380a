#pragma once
// What the microphone's input device hands to the audio step: one channel of the device's blocks
// through a single-writer, single-reader ring of 1,024 entries (at most 1,023 samples queued),
// and the audio step's read of it. Neither side allocates, locks or waits; the ring's two indices
// are the only state the two threads share. Plain code, so that it is checked alone under
// ThreadSanitizer.

#include <atomic>
#include <cstdint>

class MicrophoneInput
{
public:
    static constexpr int kRingSize = 1024;

    // The device's driver thread: the selected channel of a device block. Blocks of any size;
    // samples that do not fit are dropped; a missing channel or one beyond the handed-over count
    // delivers nothing, and a sample that is not finite arrives as silence.
    void Deliver(const float* const* channels, int numChannels, int numSamples);

    // The audio thread: at most count queued samples, in the order they came, written from
    // out[0]; the number written. The oldest are played while the ring holds no more than one
    // device block and one audio block, which it must to play a device whose blocks are longer
    // than the audio step's without a gap. Beyond that (a backlog: the switch was off, a step was
    // late, several device blocks queued) only the newest count are kept and the rest discarded.
    int Drain(float* out, int count);

    // The audio step's block: when on, filled with the drained samples times the gain of the knob
    // (4·v², v clamped to 0..1) and the rest silent; the meter, (dB(rms) + 60) / 60 with -60 dB
    // as the floor, is 0 when nothing was read. When off the ring is left unread.
    void FillBlock(float* block, int count, bool on, float gainKnob);

    // 4·v² for the knob value v clamped to 0..1 (NaN reads as 0).
    static float GainOf(float knob);

    void SelectChannel(int channel) { selectedChannel.store(channel, std::memory_order_relaxed); }
    int SelectedChannel() const { return selectedChannel.load(std::memory_order_relaxed); }
    float Meter() const { return meter.load(std::memory_order_relaxed); }
    int Queued() const;

private:
    float ring[kRingSize] = {};
    std::atomic<int32_t> writeIndex { 0 }, readIndex { 0 };
    std::atomic<int> selectedChannel { 0 };
    std::atomic<int> deviceBlock { 0 }; // the length of the last device block, at most the ring's
    std::atomic<float> meter { 0.0f };
};
