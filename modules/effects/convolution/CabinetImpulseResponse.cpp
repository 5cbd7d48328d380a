/*
 * Turns a seed into a short, peak-normalised noise burst and compares such bursts by their
 * spectra. The same generator serves both sides: ReferenceSpectrum turns a typed seed into a
 * target, and SearchSimilarSeed draws random seeds, synthesizes and analyses each, and keeps the
 * lowest CabinetScore. Results repeat because the noise and the filter both start afresh for each
 * seed.
 */
#include "modules/effects/convolution/CabinetImpulseResponse.h"

#include "modules/effects/TanhLadderFilter.h"
#include "tracker/frontend/STFT.h"
#include "tracker/frontend/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kDecayFraction = 0.949999988079071;
constexpr double kCutoff = 5000.0, kResonance = 0.375;
}

void SynthesizeImpulseResponse(int64_t seed, juce::AudioBuffer<float>& buffer)
{
    using namespace cabinet;
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < kLength)
        buffer.setSize(1, kLength, false, false, false);
    buffer.clear();

    // The per-sample decay factor, about 0.928: it reaches 0.001 after 88 / 0.95, or about 92.6,
    // samples.
    const double w = std::pow(0.001, 1.0 / (double(kDecay) / kDecayFraction));
    juce::Random random(seed);
    float* s = buffer.getWritePointer(0);
    for (int j = 0; j < kLength; ++j)
    {
        // After sample 88 the exponent grows by one per 100 samples, so the tail almost levels
        // off: the envelope is about 0.0014 at sample 88 and 0.0011 at the last one.
        const int exponent = j < kDecay ? j : (j - kDecay) / 100 + kDecay;
        const double u = random.nextDouble();
        s[j] = float((2.0 * u - 1.0) * std::pow(w, double(exponent)));
    }

    TanhLadderFilter ladder;
    ladder.fs = kRate;
    for (int j = 0; j < kLength; ++j)
        s[j] = float(ladder.Process(double(s[j]), kCutoff, kResonance));

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float p = buffer.getMagnitude(ch, 0, buffer.getNumSamples());
        // Cleared channels have a peak of 0 and are skipped, which avoids dividing by zero.
        if (p > 0.00001f)
            buffer.applyGain(ch, 0, buffer.getNumSamples(), float(1.0 / double(p)));
    }
}

CabinetSpectrumAnalyser::CabinetSpectrumAnalyser()
    : stft(std::make_unique<STFT>(cabinet::kFrame, cabinet::kFrame, 0))
{
}

CabinetSpectrumAnalyser::~CabinetSpectrumAnalyser() = default;

void CabinetSpectrumAnalyser::Analyse(const juce::AudioBuffer<float>& response, float* spectrum)
{
    using namespace cabinet;
    // Starts at zero, so a shorter response is padded: 485 samples leave 27 zeros.
    float frame[kFrame] = {};
    if (response.getNumChannels() > 0)
    {
        const int n = std::min(response.getNumSamples(), kFrame);
        std::memcpy(frame, response.getReadPointer(0), sizeof(float) * size_t(std::max(n, 0)));
    }
    stft->Push(frame, kFrame, 1.0f);
    stft->Analyse(spectrum, kSpectrumBins - 1);
    spectrum[kSpectrumBins - 1] = 0.0f;
    NormalizeSum(spectrum, kSpectrumBins, 1.0f);
}

void CabinetSpectrum(const juce::AudioBuffer<float>& response, float* spectrum)
{
    CabinetSpectrumAnalyser().Analyse(response, spectrum);
}

void ReferenceSpectrum(const juce::String& reference, float* spectrum)
{
    std::fill(spectrum, spectrum + cabinet::kSpectrumBins, 0.0f);
    if (!reference.containsOnly("0123456789"))
        return;
    // Digits only, read as an unsigned 64-bit number; one that does not fit is no seed.
    uint64_t seed = 0;
    for (const juce::juce_wchar c : reference)
    {
        const uint64_t digit = uint64_t(c - '0');
        // Tests before multiplying, so the sum cannot wrap: after 1844674407370955161 a digit of 5
        // still fits and a 6 is refused. The spectrum is already zero on that return.
        if (seed > (UINT64_MAX - digit) / 10)
            return;
        seed = seed * 10 + digit;
    }
    juce::AudioBuffer<float> buffer(1, cabinet::kFrame);
    SynthesizeImpulseResponse(int64_t(seed), buffer);
    CabinetSpectrum(buffer, spectrum);
}

float CabinetScore(const float* c, const float* r)
{
    float score = 0.0f;
    for (int i = 0; i < 128; ++i)
    {
        // Low bins weigh most: a difference of 0.1 adds 1.28 in bin 0 but only 0.01 in bin 127.
        const float d = c[i] - r[i];
        score += float(128 - i) * d * d;
    }
    return score;
}

int64_t SearchSimilarSeed(const float* referenceIn, double seconds, juce::AudioBuffer<float>& buffer, int* candidates)
{
    using namespace cabinet;
    float reference[kSpectrumBins];
    // Copied because NormalizeSum works in place. With both spectra scaled to the same sum, the
    // score compares shape and not level.
    std::copy(referenceIn, referenceIn + kSpectrumBins, reference);
    NormalizeSum(reference, kSpectrumBins, 1.0f);
    juce::Random random;
    const double start = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [&] { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };

    buffer.setSize(1, kFrame, false, false, false);
    int64_t best = 0;
    int tried = 0;
    if (elapsed() < seconds)
    {
        CabinetSpectrumAnalyser analyser;
        float spectrum[kSpectrumBins];
        // Far above any real score: two non-negative spectra that each sum to at most 1 differ by
        // no more than 256.
        float bestScore = 100000.0f;
        do
        {
            // The clock is read only between batches, so a started search tries at least 100 seeds
            // and may overrun the budget by part of a batch.
            for (int k = 0; k < kCandidatesPerBatch; ++k, ++tried)
            {
                int64_t s = 0;
                // Draws again until the seed is positive, which leaves 0 to mean that nothing was
                // chosen.
                while (s < 1)
                    s = random.nextInt64();
                SynthesizeImpulseResponse(s, buffer);
                analyser.Analyse(buffer, spectrum);
                const float score = CabinetScore(spectrum, reference);
                if (score < bestScore)
                {
                    bestScore = score;
                    best = s;
                }
            }
        } while (elapsed() < seconds);
    }
    // The buffer still holds the last candidate, so the winner has to be generated again.
    SynthesizeImpulseResponse(best, buffer);
    if (candidates != nullptr)
        *candidates = tried;
    return best;
}
