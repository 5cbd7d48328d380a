/*
 * Turns each hop into three magnitude spectra whose time spans differ but end at the same newest
 * sample. The constructor works out the length ladder first, then gives each selected length its
 * window, transform and buffers, so a hop works in storage that already exists. ProcessHop writes
 * the samples into the doubled ring, moves the start and runs Analyse on every slot; Output hands
 * out buffers that the next hop overwrites.
 */
#include "tracker/frontend/DFTEngine.h"

#include "tracker/frontend/WindowTables.h"

#include <cmath>
#include <cstring>

DFTEngine::DFTEngine()
{
    // Analysis lengths grow by a factor of 1.19 up to the whole history.
    for (int k = 0; k < kLadderSize; ++k)
        lengthLadder[static_cast<size_t>(k)] =
            static_cast<int32_t>(std::round(kHistoryLength / std::pow(1.19, kLadderSize - 1 - k)));
    // Needs the finished ladder: indices 2, 6 and 10 give 1019, 2043 and 4096 samples.
    for (size_t s = 0; s < slots.size(); ++s)
        KaiserWindow(slots[s], lengthLadder[static_cast<size_t>(selection[s])]);
}

void DFTEngine::KaiserWindow(AnalysisSlot& slot, int32_t L)
{
    slot.fft = CreateFFT(kTransformSize);
    slot.length = L;
    slot.window.assign(kTransformSize, 0.0);
    slot.frame = std::make_unique<AlignedFloatBuffer>(kTransformSize);
    slot.magnitudes.assign(kMagnitudeBins, 0.0f);
    slot.output.assign(kTransformSize, 0.0f);
    const double beta = 4.0;
    const double norm = BesselI0Series(beta);
    const double D = static_cast<double>(L) - 1.0;
    for (int32_t i = 0; i < L; ++i)
    {
        // x runs from -1 at the first sample to 1 at the last, so the weight peaks at 1 in the
        // middle.
        const double x = 2.0 * i / D - 1.0;
        slot.window[static_cast<size_t>(i)] = BesselI0Series(beta * std::sqrt(1.0 - x * x)) / norm;
    }
}

void DFTEngine::ProcessHop(const float* mono) noexcept
{
    static_assert(kHistoryLength % kHopLength == 0, "a hop never wraps around the ring");
    std::memcpy(history.data() + oldest, mono, sizeof(float) * kHopLength);
    std::memcpy(history.data() + oldest + kHistoryLength, mono, sizeof(float) * kHopLength);
    oldest = (oldest + kHopLength) % kHistoryLength;
    for (auto& slot : slots)
        Analyse(slot, History());
}

void DFTEngine::Analyse(AnalysisSlot& slot, const float* newest) noexcept
{
    const int32_t L = slot.length;
    // Skips the older samples: a length of 1019 starts at 3077 and still ends at the newest one.
    const float* start = newest + (kHistoryLength - L);
    const double* window = slot.window.data();
    float* frame = slot.frame->data();
    // Products in double, as the windows are; frame[L] onwards stays 0 from construction.
    for (int32_t i = 0; i < L; ++i)
        frame[i] = static_cast<float>(static_cast<double>(start[i]) * window[i]);
    slot.fft->MagnitudeSpectrum(frame, slot.magnitudes.data(), kMagnitudeBins);
    // A longer window sums more samples; dividing by its length keeps the three spectra comparable
    // in level.
    const double scale = 1.0 / L;
    const float* magnitudes = slot.magnitudes.data();
    float* out = slot.output.data();
    for (int k = 0; k < kMagnitudeBins; ++k)
        out[k] = static_cast<float>(static_cast<double>(magnitudes[k]) * scale);
}

const float* DFTEngine::Output(int ladderIndex) const noexcept
{
    for (size_t s = 0; s < selection.size(); ++s)
        if (selection[s] == ladderIndex)
            return slots[s].output.data();
    return nullptr;
}
