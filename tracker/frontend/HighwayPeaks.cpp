/*
 * Splits a spectrum into peak regions, refines single maxima between bins and rates candidates
 * against other peaks or remembered levels. ScanPeakRegions drives both kinds of region map
 * through two callbacks: one moves the start of the next region, the other handles a maximum and
 * returns whether to go on. PeakSupport needs a finished peak list, while IsFreshNote measures the
 * short spectrum directly.
 */
#include "tracker/frontend/HighwayPeaks.h"

#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/frontend/RegionScan.h"

#include <algorithm>
#include <cmath>

// Appends without clearing, so a caller that reuses its lists must empty them first, as
// BuildRegionMap does.
void FindPeakRegions(const float* x, RegionList& starts, RegionList& peaks)
{
    int start = 0;
    ScanPeakRegions(
        x, kHighwayRegionBins, [&](int i) { start = i + 1; },
        [&](int i) {
            if (starts.size() < RegionList::capacity())
            {
                starts.push_back(start);
                peaks.push_back(i);
            }
            return true;
        });
}

void BuildRegionMap(const float* spectrum, RegionList& starts, RegionList& peaks, int32_t* map)
{
    starts.clear();
    peaks.clear();
    FindPeakRegions(spectrum, starts, peaks);
    const int n = starts.size();
    // The regions cover every bin from the first one's start on; only the bins below are 0.
    std::fill(map, map + (n > 0 ? std::clamp(int(starts[0]), 0, kHighwayRegionBins) : kHighwayRegionBins), 0);
    for (int L = 0; L < n; ++L)
    {
        const int end = L + 1 < n ? starts[L + 1] : kHighwayRegionBins;
        for (int b = std::max(0, int(starts[L])); b < std::min(end, kHighwayRegionBins); ++b)
            map[b] = L;
    }
}

void BuildScoredRegionMap(const float* x, int32_t* map)
{
    // A region holds the bins from its start to the next region's start; starts never decrease.
    int start = 0, regions = 0, filled = 0;
    ScanPeakRegions(
        x, kHighwayRegionBins, [&](int i) { start = i + 1; },
        [&](int) {
            // A region's end is known only when the next maximum turns up, so each call fills the
            // region before it: with starts 0 and 12, the second call writes 0 into bins 0 to 11.
            std::fill(map + filled, map + start, regions > 0 ? regions - 1 : 0);
            filled = start;
            return ++regions <= kHighwayScoredRegions; // the first region no score counts ends the scan
        });
    std::fill(map + filled, map + kHighwayRegionBins, regions > 0 ? std::min(regions - 1, kHighwayScoredRegions) : 0);
}

bool InterpolatePeak(const float* x, int i, float out[2])
{
    if (!(x[i] > x[i - 1] && x[i] > x[i + 1]))
        return false;
    const double a = std::log(double(x[i - 1])), b = std::log(double(x[i])), c = std::log(double(x[i + 1]));
    // Logs 0, 2, 1 give d = -3 and an offset of -1 / -6, about 0.17 bin towards the larger
    // neighbour. A zero neighbour turns both outputs into NaN, which the caller has to reject.
    const double d = a - 2.0 * b + c;
    out[0] = static_cast<float>(i + (a - c) / (2.0 * d));
    out[1] = static_cast<float>(std::exp(b - (a - c) * (a - c) / (8.0 * d)));
    return true;
}

float PeakSupport(const HighwayPeakList& peaks, int p, int m)
{
    float best = 99999.0f;
    if (p < 0 || p >= peaks.size() || m < 1 || m > 5)
        return best;
    const HighwayPeak& P = peaks[p];
    // A 600 Hz peak read as harmonic 3 gives a base of 200 Hz; another peak at 402 Hz then rounds
    // to harmonic 2 and is compared with 400 Hz.
    const float base = P.frequency / static_cast<float>(m);
    for (const HighwayPeak& Q : peaks)
    {
        if (Q.frequency == P.frequency && Q.amplitude == P.amplitude)
            continue;
        // Far outside harmonics 1..7: the rounded ratio could not be in range either.
        if (Q.frequency > 7.6f * base || Q.frequency < 0.49f * base)
            continue;
        const float n = std::floor(Q.frequency / base + 0.5f);
        if (!(n >= 1.0f && n <= 7.0f))
            continue;
        best = std::min(best, HighwaySpread(n * base, Q.frequency));
    }
    return best;
}

bool IsFreshNote(double sampleRate, float frequency, const float* shortSpectrum, const float* noteLevels,
                 const DFTModule& dft)
{
    Harmonic h[VoderirFrame::numHarmonics];
    const float L = MeasureHarmonics(frequency, shortSpectrum, kHighwayRegionBins, 4096.0 / sampleRate, 1.0, h);
    const auto floorGain = static_cast<float>(dft.FloorDBToGain(0.0));
    if (floorGain > h[0].amplitude && floorGain > h[1].amplitude && floorGain > h[2].amplitude)
        return false;
    const float note = std::floor(HzToPitch(frequency) + 0.5f);
    const float remembered = note >= 0.0f && note < 128.0f ? noteLevels[static_cast<int>(note)] : 0.0f;
    // A note remembered at 10 must measure above 11 to count as fresh; an unknown note needs only
    // a level above 0.
    return L > 1.1f * remembered;
}
