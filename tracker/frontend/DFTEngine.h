#pragma once
// The sample history and the three Kaiser-windowed analyses behind the DFT front end. Nothing
// here depends on the sample rate: lengths, windows and transform size are fixed in samples.
#include "tracker/frontend/AlignedFloatBuffer.h"
#include "tracker/frontend/FFT.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DFTEngine
{
public:
    static constexpr int kHistoryLength = 4096;
    static constexpr int kHopLength = 256;
    static constexpr int kTransformSize = 4096;
    static constexpr int kMagnitudeBins = 2048;
    static constexpr int kLadderSize = 11;
    static constexpr int kSelectedCount = 3;

    // Allocates everything a hop needs; throws std::bad_alloc when it cannot.
    DFTEngine();

    // Shifts in one hop of kHopLength mono samples and analyses the three selected lengths.
    void ProcessHop(const float* mono) noexcept;

    // The 4096-float output of a selected ladder index (2, 6 or 10); null for any other index.
    const float* Output(int ladderIndex) const noexcept;

    const std::array<int32_t, kLadderSize>& LengthLadder() const noexcept { return lengthLadder; }
    const std::array<int32_t, kSelectedCount>& Selection() const noexcept { return selection; }
    // The newest kHistoryLength input samples, oldest first; valid until the next hop.
    const float* History() const noexcept { return history.data() + oldest; }

private:
    struct AnalysisSlot
    {
        std::unique_ptr<FFT> fft;
        int32_t length = 0;
        std::vector<double> window;           // kTransformSize entries, the first `length` used
        std::unique_ptr<AlignedFloatBuffer> frame;
        std::vector<float> magnitudes;        // kMagnitudeBins
        std::vector<float> output;            // kTransformSize, the upper half stays 0
    };

    // Kaiser window with beta 4 over L samples, and the transform that goes with it.
    static void KaiserWindow(AnalysisSlot& slot, int32_t L);
    static void Analyse(AnalysisSlot& slot, const float* history) noexcept;

    // A ring written twice, at i and i + kHistoryLength, so the newest kHistoryLength samples
    // always lie in one piece from `oldest` on: a hop writes two hops' worth instead of moving
    // the whole history.
    std::array<float, 2 * kHistoryLength> history{};
    int32_t oldest = 0;
    std::array<int32_t, kLadderSize> lengthLadder{};
    std::array<int32_t, kSelectedCount> selection{{2, 6, 10}};
    std::array<AnalysisSlot, kSelectedCount> slots;
};
