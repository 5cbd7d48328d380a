#pragma once

#include "tracker/frontend/STFT.h"

#include <cstdint>
#include <memory>

// A recognizer's spectrum front end for one sample rate: the STFT and the sample counts that
// decide when a hop's spectrum is due. Shared: a hop in progress holds its own reference, so a
// new set-up may replace it at any time without pulling the STFT from under the hop.
struct GuitarSpectrumProcessor
{
    GuitarSpectrumProcessor(int32_t factor, uint32_t windowLength);

    std::unique_ptr<STFT> stft;
    int32_t pendingSamples = 0;
    int32_t hopSize;
    int32_t fftSize;
    int32_t analysisSamples = 0; // the polyphonic recognizer's count for the hop duration
};

using GuitarSpectrumProcessorPtr = std::shared_ptr<GuitarSpectrumProcessor>;

// The rate family of a sample rate: 44100 for 44.1, 88.2 and 176.4 kHz, 48000 for 48, 96 and
// 192 kHz (each within 200 Hz), 0 for any other rate, which the recognizers do not analyse.
int32_t RecognizerBaseRate(int32_t sampleRate);

// The spectrum front end of a rate, or none outside the families. windowAt44k is the window
// length in samples of 44.1 kHz time at the family's lowest rate; the 48 kHz family stretches
// it so that it covers the same duration. baseRate receives the family (0 for none).
GuitarSpectrumProcessorPtr MakeGuitarSpectrumProcessor(int32_t sampleRate, double windowAt44k, int32_t& baseRate);
