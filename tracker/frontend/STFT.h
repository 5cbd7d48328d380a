#pragma once
// Short-time Fourier transform over a sliding history: the newest WindowLength samples are
// windowed, zero-padded to the FFT size and turned into magnitudes of the lowest bins.
#include "tracker/frontend/AlignedFloatBuffer.h"
#include "tracker/frontend/FFT.h"

#include <cstdint>
#include <memory>

class STFT
{
public:
    // windowType is a WindowType code. Throws std::invalid_argument when the window length is 0
    // or longer than the FFT, or when the FFT size is not a valid transform size.
    STFT(uint32_t windowLength, uint32_t fftSize, int32_t windowType, bool flag = false);
    virtual ~STFT();

    STFT(const STFT&) = delete;
    STFT& operator=(const STFT&) = delete;

    // Root mean square of the history.
    virtual float HistoryRMS() const;
    // Appends count samples times gain, dropping the oldest; more than the history holds is
    // ignored as a whole.
    virtual void Push(const float* samples, uint32_t count, float gain);
    // As Analyse with the window's centre rotated to sample 0 (the rectangular type is not
    // rotated), plus the interpolated peak offset of every bin.
    virtual void AnalyseZeroPhase(float* magnitudes, float* offsets, int bins);
    // magnitudes[k] = 2 |X_k| of the windowed, zero-padded history for k < bins (at most
    // FftSize / 2); bin 0 combines DC and Nyquist.
    virtual void Analyse(float* magnitudes, int bins);

    uint32_t WindowLength() const noexcept { return history.count; }
    uint32_t FftSize() const noexcept { return fftInput.count; }
    int32_t GetWindowType() const noexcept { return windowType; }
    const AlignedFloatBuffer& Window() const noexcept { return *window; }
    const AlignedFloatBuffer& History() const noexcept { return history; }
    // The frame that the last analysis transformed.
    const AlignedFloatBuffer& FftInput() const noexcept { return fftInput; }

private:
    int32_t windowType;
    std::unique_ptr<FFT> fft;
    std::unique_ptr<AlignedFloatBuffer> window;
    AlignedFloatBuffer fftInput;
    AlignedFloatBuffer history;   // oldest first
    bool paddingIsZero = true;    // fftInput past the window's length holds zeros
};
