/*
 * Maps a sample rate to its rate family and builds a spectrum front end whose hop, FFT and window
 * grow with the rate. Scaling all three by one whole factor keeps the bin width and hop duration
 * of the base rate at its double and quadruple rates.
 */
#include "tracker/frontend/GuitarSpectrumProcessor.h"

#include "tracker/frontend/WindowTables.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int32_t kFamilyTolerance = 200;
constexpr int32_t kHopAtBaseRate = 256;
constexpr int32_t kFftAtBaseRate = 8192;
constexpr double kStretchTo48k = 1.08843537414966; // 48000 / 44100

bool Near(int64_t rate, int64_t target) { return std::llabs(rate - target) <= kFamilyTolerance; }
} // namespace

GuitarSpectrumProcessor::GuitarSpectrumProcessor(int32_t factor, uint32_t windowLength)
    : stft(std::make_unique<STFT>(windowLength, uint32_t(kFftAtBaseRate * factor), int32_t(WindowType::Welch))),
      hopSize(kHopAtBaseRate * factor), fftSize(kFftAtBaseRate * factor)
{
}

int32_t RecognizerBaseRate(int32_t sampleRate)
{
    // Widened to 64 bits so that the subtraction in Near cannot overflow.
    const int64_t rate = sampleRate;
    if (Near(rate, 44100) || Near(rate, 88200) || Near(rate, 176400))
        return 44100;
    if (Near(rate, 48000) || Near(rate, 96000) || Near(rate, 192000))
        return 48000;
    return 0;
}

GuitarSpectrumProcessorPtr MakeGuitarSpectrumProcessor(int32_t sampleRate, double windowAt44k, int32_t& baseRate)
{
    baseRate = RecognizerBaseRate(sampleRate);
    if (baseRate == 0)
        return nullptr;
    // 88200 / 44100 gives 2, hence a hop of 512 and an FFT of 16384; the rounding absorbs a rate
    // slightly off.
    const auto factor = int32_t(std::floor(double(sampleRate) / double(baseRate) + 0.5));
    const auto window = baseRate == 44100 ? uint32_t(windowAt44k * factor)
                                          : uint32_t(double(factor) * kStretchTo48k * windowAt44k);
    return std::make_shared<GuitarSpectrumProcessor>(factor, window);
}
