#pragma once
// The spectral lists of the final tracking stages: peak region maps, the region-maximum sum,
// parabolic peak lists and the short selected lists that the harmonic chains start from.
#include "tracker/frontend/FixedList.h"
#include "tracker/frontend/HighwayPeaks.h"
#include "tracker/modules/StageSpectrum.h"

#include <cstdint>

class DFTModule;

struct StagePeak
{
    float frequency = 0.0f; // Hz
    float magnitude = 0.0f;
};

// Bins 3..2046 hold at most 1022 strict peaks.
using RawPeakList = FixedList<StagePeak, 1024>;
// A selected list: at most 50 peaks and the sentinel.
using SelectedPeakList = FixedList<StagePeak, 51>;

constexpr int kRegionCount = 400;       // regions the region tables keep
constexpr int kOutsideRegion = kRegionCount; // the region of a bin past the grid

// Opens every selected list; the harmonic chains start from it.
constexpr StagePeak kSentinelPeak { 0.0f, 100.0f };

// The 2048-entry region map of a spectrum (the region lists are working room).
struct RegionMap
{
    int32_t bins[StageSpectrum::kBins] = {};
    RegionList starts;
    RegionList peaks;

    void Build(const StageSpectrum& spectrum) noexcept;
    // The region of a bin; bins outside the grid lie in no kept region.
    int At(int bin) const noexcept { return bin >= 0 && bin < StageSpectrum::kBins ? bins[bin] : kOutsideRegion; }
};

// Sum of the square roots of the largest magnitude of every region in bins 0..255, regions
// narrower than 6 bins left out (the run that reaches bin 255 always counts).
double RegionMaximumSum(const StageSpectrum& spectrum, const RegionMap& map) noexcept;

// Every strict peak of bins 3..2046 at its parabolic vertex whose magnitude lies above
// floorMagnitude, by descending magnitude (equal magnitudes by ascending frequency). The stages
// pass their front end's level floor: a peak at or below it is never selected.
void FindInterpolatedPeaks(const StageSpectrum& spectrum, double hzPerBin, RawPeakList& peaks,
                           double floorMagnitude = 0.0) noexcept;

// Sorts a selected list by ascending frequency (equal frequencies by descending magnitude).
void SortByFrequency(SelectedPeakList& list) noexcept;

// The three selected lists of a hop, each opened by the sentinel and sorted by frequency: up to 50
// peaks of the medium spectrum, up to 10 of the long one that the medium spectrum confirms (within
// a factor 1.2, exclusive) and up to 30 of the short one, all above the front end's level floor.
void SelectPeaks(const DFTModule& dft, double sampleRate, const RawPeakList& p0, const RawPeakList& p1,
                 const RawPeakList& p2, const StageSpectrum& s1, SelectedPeakList& q0, SelectedPeakList& q1,
                 SelectedPeakList& q2) noexcept;
