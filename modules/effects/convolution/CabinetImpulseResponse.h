#pragma once
// Speaker-cabinet impulse responses generated from a 64-bit seed (about 11 ms of decaying noise
// through a ladder lowpass), their spectra, and the search for a seed whose spectrum resembles a
// reference. Seeds agreeing in their low 48 bits give the same response.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

class STFT;

namespace cabinet
{
constexpr int kLength = 485;         // 0.011 s at 44100 Hz
constexpr int kDecay = 88;           // 0.002 s at 44100 Hz
constexpr int kSpectrumBins = 256;
constexpr int kFrame = 512;
constexpr int kCandidatesPerBatch = 100;
}

// Fills channel 0 with the seed's cabinet; a buffer of fewer than 1 channel or 485 samples becomes
// 1 x 485, a larger one keeps its shape with everything else zero.
void SynthesizeImpulseResponse(int64_t seed, juce::AudioBuffer<float>& buffer);

// 256 bins of the 512-point magnitude spectrum of the first channel's first 512 samples, bin 255
// zero, scaled to a sum of 1 (silence stays zero). Keeps its transform for repeated use.
class CabinetSpectrumAnalyser
{
public:
    CabinetSpectrumAnalyser();
    ~CabinetSpectrumAnalyser();
    void Analyse(const juce::AudioBuffer<float>& response, float* spectrum);

private:
    std::unique_ptr<STFT> stft;
};

void CabinetSpectrum(const juce::AudioBuffer<float>& response, float* spectrum);

// The spectrum a reference text stands for: digits only (empty counts) are a seed, whose cabinet
// is analysed; anything else, or digits beyond 64 bits, an all-zero reference.
void ReferenceSpectrum(const juce::String& reference, float* spectrum);

// Generates candidates from random seeds into buffer (reset to 1 x 512) in batches of 100 until
// the budget is spent; returns the seed whose low bins lie closest to the reference and leaves
// its response in the buffer. No budget: seed 0. candidates (optional) receives how many were tried.
int64_t SearchSimilarSeed(const float* reference, double seconds, juce::AudioBuffer<float>& buffer,
                          int* candidates = nullptr);

// The weighted distance of a spectrum from a reference over bins 0 to 127.
float CabinetScore(const float* spectrum, const float* reference);
