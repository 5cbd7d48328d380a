/*
 * Reduces a hop's spectra to the short lists and the single sum that the final stages work from. A
 * region map assigns bins to regions, and RegionMaximumSum condenses it to one figure.
 * FindInterpolatedPeaks leaves its list strongest first, and SelectPeaks relies on that order: it
 * stops once a list is full, then re-sorts what it took by frequency.
 */
#include "tracker/modules/FinalStagePeaks.h"

#include "tracker/frontend/DFTModule.h"

#include <algorithm>
#include <cmath>

void RegionMap::Build(const StageSpectrum& spectrum) noexcept
{
    BuildRegionMap(spectrum.Data(), starts, peaks, bins);
}

double RegionMaximumSum(const StageSpectrum& spectrum, const RegionMap& map) noexcept
{
    constexpr int kBinsSummed = 256;
    constexpr int kNarrowestRun = 6;
    float regionMax[kRegionCount] = {};
    for (int b = 0; b < kBinsSummed; ++b)
    {
        const int r = map.At(b);
        // Negative regions and kOutsideRegion have no slot in the table and are passed over.
        if (r >= 0 && r < kRegionCount)
            regionMax[r] = std::max(regionMax[r], spectrum.Magnitude(b));
    }
    int runRegion = map.At(0), runStart = 0;
    for (int k = 1; k < kBinsSummed; ++k)
    {
        const int r = map.At(k);
        if (r == runRegion)
            continue;
        // A run is judged when the next one begins: bins 10..14 make a run of 5 and lose their
        // maximum, while 10..15 make 6 and keep it.
        if (runRegion >= 0 && runRegion < kRegionCount && k - runStart < kNarrowestRun)
            regionMax[runRegion] = 0.0f;
        runRegion = r;
        runStart = k;
    }
    double sum = 0.0;
    for (float m : regionMax)
        sum += std::sqrt(double(m));
    return sum;
}

namespace
{
bool ByDescendingMagnitude(const StagePeak& a, const StagePeak& b)
{
    return a.magnitude != b.magnitude ? a.magnitude > b.magnitude : a.frequency < b.frequency;
}
}

void FindInterpolatedPeaks(const StageSpectrum& s, double hzPerBin, RawPeakList& peaks, double floorMagnitude) noexcept
{
    peaks.clear();
    const float* x = s.Data();
    // A vertex lies at most an eighth above its bin, so bins far enough below the floor are
    // passed over before anything else is compared.
    const float floorBin = float(floorMagnitude / 1.2);
    // Both neighbours are read, so 2046 is the last bin that still has one above it.
    for (int i = 3; i <= 2046; ++i)
    {
        if (!(x[i] > floorBin) || !(x[i] > x[i - 1] && x[i] > x[i + 1]))
            continue;
        const double a = x[i - 1], b = x[i], c = x[i + 1];
        // A strict peak keeps the divisor below 0. For 1, 3, 2 the offset is -1 / -6, about 0.17
        // bins towards the larger neighbour, and the height is about 3.04.
        const double delta = (a - c) / (2.0 * (a - 2.0 * b + c));
        const double value = b - (a - c) * delta / 4.0;
        const StagePeak peak { float((double(i) + delta) * hzPerBin), float(value) };
        // Dropping non-finite values also protects the sort, whose comparison is no valid order
        // once a NaN is in the list.
        if (std::isfinite(peak.frequency) && std::isfinite(peak.magnitude) && double(peak.magnitude) > floorMagnitude)
            peaks.push_back(peak);
    }
    // A total order, so the unstable sort gives one result; it does not allocate.
    std::sort(peaks.begin(), peaks.end(), ByDescendingMagnitude);
}

void SortByFrequency(SelectedPeakList& list) noexcept
{
    std::sort(list.begin(), list.end(), [](const StagePeak& a, const StagePeak& b) {
        return a.frequency != b.frequency ? a.frequency < b.frequency : a.magnitude > b.magnitude;
    });
}

void SelectPeaks(const DFTModule& dft, double sampleRate, const RawPeakList& p0, const RawPeakList& p1,
                 const RawPeakList& p2, const StageSpectrum& s1, SelectedPeakList& q0, SelectedPeakList& q1,
                 SelectedPeakList& q2) noexcept
{
    const auto take = [&](const RawPeakList& from, SelectedPeakList& to, int most, auto&& confirmed) {
        to.clear();
        for (const StagePeak& p : from)
        {
            // The limit counts peaks taken, not peaks tried, so a rejected peak uses up no place.
            if (to.size() >= most)
                break;
            if (dft.GainToLevel(p.magnitude) > 0.0 && confirmed(p))
                to.push_back(p);
        }
    };
    const auto any = [](const StagePeak&) { return true; };
    const double binsPerHz = 4096.0 / sampleRate;
    take(p1, q1, 50, any);
    take(p0, q0, 10, [&](const StagePeak& p) {
        // A peak of magnitude 1.2 passes when the medium spectrum reads between 1.0 and 1.44 at
        // the same frequency.
        const float h = float(s1.Interpolated(double(p.frequency) * binsPerHz));
        return p.magnitude / 1.2f < h && h < 1.2f * p.magnitude;
    });
    take(p2, q2, 30, any);
    for (SelectedPeakList* q : { &q0, &q1, &q2 })
    {
        // Fifty peaks and the sentinel just fill the list. Found peaks start near bin 3, so
        // frequency 0 sorts to the front.
        q->push_back(kSentinelPeak);
        SortByFrequency(*q);
    }
}
