/*
 * Synthesises plucked notes in 256-sample blocks and derives from each block the values the tests
 * read. A block passes through the STFT into a spectrum, HarmonicSalience works on that spectrum
 * with the record, and the per-pitch sums taken from both feed the rings. Start times, rings and
 * the random generator carry over between calls, so a hop's result depends on the hops before it.
 */
#include "HopAnalysisSupport.h"

#include "tracker/frontend/HarmonicSalience.h"

#include <cmath>

HopAnalysis::HopAnalysis(int rate, bool monophonicSetup) : sampleRate(rate), monophonic(monophonicSetup)
{
    const bool family48 = rate == 48000;
    // Each pair covers the same time: 1152 samples at 44.1 kHz and 1253 at 48 kHz last about 26
    // ms, 2048 and 2229 about 46 ms.
    const uint32_t window = monophonicSetup ? (family48 ? 1253u : 1152u) : (family48 ? 2229u : 2048u);
    stft = std::make_unique<STFT>(window, 8192, 8);
}

void HopAnalysis::Hop(const std::vector<int>& notes, double noiseDbfs)
{
    // Rebuilding the map drops notes absent from this hop, so a note that returns later starts
    // again at time zero.
    std::map<int, long> sounding;
    for (int n : notes)
    {
        auto it = startSample.find(n);
        sounding[n] = it != startSample.end() ? it->second : sample;
    }
    startSample = sounding;

    // A uniform draw from -1 to 1 has an RMS of 1/sqrt(3); the factor sqrt(3) cancels that, before
    // the common 0.1 scaling below.
    const double noise = std::pow(10.0, noiseDbfs / 20.0) * std::sqrt(3.0);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<float> block(256);
    for (float& out : block)
    {
        double x = 0.0;
        for (const auto& [note, start] : startSample)
        {
            const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            const double t = double(sample - start) / sampleRate;
            // Starts at zero, reaches full level after 5 ms and decays with a time constant of 1.5
            // s.
            const double envelope = std::min(1.0, t * 200.0) * std::exp(-t / 1.5) * 0.3;
            for (int k = 1; k <= 10 && k * f0 < 0.45 * sampleRate; ++k)
                x += envelope * std::sin(2.0 * M_PI * k * f0 * t + k) / k;
        }
        out = float(x + noise * u(rng)) * 0.1f;
        ++sample;
    }
    stft->Push(block.data(), uint32_t(block.size()), monophonic ? 0.66f : 0.33f);
    float spectrum[kSalienceBins];
    stft->Analyse(spectrum, kSalienceBins);
    spectrum[0] = 0.0f;

    record->Reset();
    const float* sharp = HarmonicSalience(*record, spectrum, sampleRate, monophonic ? 18 : 8, 1.5f);

    // The per-pitch harmonic sums the recognizers push each hop.
    float logSum[kSaliencePitches] = {}, rootSum[kSaliencePitches] = {}, power[kSaliencePitches] = {},
          sharpSum[kSaliencePitches] = {};
    for (int p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
        for (int h = 1; h < kSalienceHarmonics; ++h)
        {
            const int b = record->harmonicBins[p][h];
            if (b <= 0)
                continue;
            logSum[p] += std::log(1.0f + 1000.0f * spectrum[b]);
            rootSum[p] += std::sqrt(spectrum[b]);
            power[p] += spectrum[b];
            sharpSum[p] += sharp[b];
        }
    tracking.logSumRing.Push(logSum);
    tracking.rootSumRing.Push(rootSum);
    tracking.harmonicPowerRing.Push(power);
    tracking.sharpSumRing.Push(sharpSum);
    for (int p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
        growth[p] = tracking.harmonicPowerRing.At(p, 0) / tracking.harmonicPowerRing.At(p, 11);

    // Runs after the four pushes so that the rings already hold this hop.
    ComputeOnsetWeights(tracking, *record, onsetWeights);
    tracking.onsetWeightRing.Push(onsetWeights);
    // The support the candidate search reads: the onset weight of the last ten hops.
    for (int p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
    {
        float support = onsetWeights[p];
        for (int back = 1; back <= 10; ++back)
            support = std::max(support, tracking.onsetWeightRing.At(p, back));
        record->pitchSupport[p] = support;
    }
}
