#include "tracker/frontend/STFT.h"

#include "tracker/frontend/VectorMath.h"
#include "tracker/frontend/WindowTables.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
uint32_t CheckedWindowLength(uint32_t windowLength, uint32_t fftSize)
{
    if (windowLength == 0 || windowLength > fftSize)
        throw std::invalid_argument("STFT window length " + std::to_string(windowLength)
                                    + " does not fit an FFT of " + std::to_string(fftSize) + " points");
    return windowLength;
}

int CheckedFftSize(uint32_t fftSize)
{
    if (fftSize > (1u << 30))
        throw std::invalid_argument("STFT FFT size " + std::to_string(fftSize) + " is too large");
    return static_cast<int>(fftSize);
}
} // namespace

STFT::STFT(uint32_t windowLength, uint32_t fftSize, int32_t type, bool flag)
    : windowType(type),
      fft(CreateFFT(CheckedFftSize(fftSize), flag ? 1 : 0)),
      window(MakeWindow(static_cast<WindowType>(type), CheckedWindowLength(windowLength, fftSize))),
      fftInput(fftSize),
      history(windowLength)
{
}

STFT::~STFT() = default;

float STFT::HistoryRMS() const
{
    return RootMeanSquare(history.data(), static_cast<int>(history.count));
}

void STFT::Push(const float* samples, uint32_t count, float gain)
{
    const uint32_t L = history.count;
    if (count > L || count == 0)
        return;
    float* h = history.data();
    std::memmove(h, h + count, sizeof(float) * (L - count));
    float* tail = h + (L - count);
    for (uint32_t i = 0; i < count; ++i)
        tail[i] = samples[i] * gain;
}

void STFT::Analyse(float* magnitudes, int bins)
{
    const uint32_t L = history.count;
    float* frame = fftInput.data();
    // The window's samples are written over; only the padding needs zeros, and it keeps them
    // from the last such analysis.
    if (!paddingIsZero)
        ZeroFloats(frame + L, static_cast<int>(fftInput.count - L));
    paddingIsZero = true;
    const float* w = window->data();
    const float* h = history.data();
    for (uint32_t i = 0; i < L; ++i)
        frame[i] = w[i] * h[i];
    fft->MagnitudeSpectrumWithPeaks(fftInput, magnitudes, nullptr, bins);
}

void STFT::AnalyseZeroPhase(float* magnitudes, float* offsets, int bins)
{
    const uint32_t L = history.count;
    const uint32_t n = fftInput.count;
    float* frame = fftInput.data();
    ZeroFloats(frame, static_cast<int>(n));
    paddingIsZero = false; // the rotated window ends the buffer
    const float* w = window->data();
    const float* h = history.data();
    if (windowType == static_cast<int32_t>(WindowType::Rectangular))
    {
        std::memcpy(frame, h, sizeof(float) * L);
    }
    else if (L >= 2)
    {
        // The second half of the frame starts the buffer and the first half ends it, so the
        // frame's centre falls on sample 0; an odd frame's last sample is left out.
        const uint32_t half = L / 2;
        for (uint32_t i = 0; i < half; ++i)
        {
            frame[i] = h[half + i] * w[half + i];
            frame[n - half + i] = h[i] * w[i];
        }
    }
    fft->MagnitudeSpectrumWithPeaks(fftInput, magnitudes, offsets, bins);
}
