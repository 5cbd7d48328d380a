#pragma once
// Small builders for hand-made salience records in the tests.
#include "tracker/frontend/SalienceRecord.h"

#include <initializer_list>
#include <memory>
#include <vector>

inline std::unique_ptr<SalienceRecord> MakeRecord()
{
    return std::make_unique<SalienceRecord>();
}

// Lays out consecutive peak regions starting at the given bins; the last one ends at end.
// Each region's peak is its middle bin unless peaks are given.
inline void SetRegions(SalienceRecord& r, std::initializer_list<int> starts, int end = kSalienceBins,
                       std::initializer_list<int> peaks = {})
{
    r.peakStarts.assign(starts.begin(), starts.end());
    r.peakEnds.clear();
    for (size_t k = 1; k < r.peakStarts.size(); ++k)
        r.peakEnds.push_back(r.peakStarts[k]);
    r.peakEnds.push_back(end);
    r.peaks.clear();
    if (peaks.size() == starts.size())
        r.peaks.assign(peaks.begin(), peaks.end());
    else
        for (size_t k = 0; k < r.peakStarts.size(); ++k)
            r.peaks.push_back((r.peakStarts[k] + r.peakEnds[k]) / 2);
    for (int i = 0; i < kSalienceBins; ++i)
        r.peakOfBin[i] = 0;
    for (size_t k = 0; k < r.peakStarts.size(); ++k)
        for (int i = r.peakStarts[k]; i < r.peakEnds[k]; ++i)
            r.peakOfBin[i] = int32_t(k);
}

// Sets harmonic bins 1.. of a pitch; the rest of the row stays 0.
inline void SetBins(SalienceRecord& r, int pitch, std::initializer_list<int> bins)
{
    int h = 1;
    for (int b : bins)
        r.harmonicBins[pitch][h++] = b;
}

inline void FillMagnitude(SalienceRecord& r, float value)
{
    for (float& m : r.magnitude)
        m = value;
}

// The recognizers' spectrum front end for one hop of a steady tone: ten harmonics at
// amplitude 1/k, fed in 256-sample blocks scaled by 0.1 as the tracker does, through the
// monophonic (1152-sample window, gain 0.66) or polyphonic (2048, gain 0.33) STFT set-up of
// the family, Welch window, 8192-point FFT. Returns the 1024 lowest bins with bin 0 cleared.
std::vector<float> ToneSpectrum(int sampleRate, bool monophonicSetup, double f0);
