// The duophonic stage's peak lists and note-set salience.
#include "tracker/modules/FinalTracker3Module.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/frontend/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace
{
int Nearest(double x) { return int(std::floor(x + 0.5)); }

// A total order on finite heights, so the unstable sort gives one result.
bool ByDescendingHeight(const StagePeak& a, const StagePeak& b)
{
    return a.magnitude != b.magnitude ? a.magnitude > b.magnitude : a.frequency < b.frequency;
}

constexpr int kLongListPeaks = 20;  // of S1 and S0
constexpr int kShortListPeaks = 10; // of S2
}

void FinalTracker3Module::FindInterpolatedPeaks(const StageSpectrum& spectrum, double hzPerBin, RawPeakList& peaks,
                                                double threshold) noexcept
{
    peaks.clear();
    const float* s = spectrum.Data();
    for (int i = 3; i <= 2046; ++i)
    {
        // A flat top gives no peak, since both neighbours must be strictly lower. This also keeps
        // a below 0 for the divisions further down, and a NaN among the three points fails the
        // test.
        if (double(s[i]) < threshold || !(s[i] > s[i - 1] && s[i] > s[i + 1]))
            continue;
        // The parabola through the three points, with the bin numbers as abscissas.
        const double x0 = i - 1, x1 = i, x2 = i + 1;
        const double y0 = s[i - 1], y1 = s[i], y2 = s[i + 1];
        double d = (x0 - x1) * (x0 - x2) * (x1 - x2);
        if (d >= 0.0)
            d = -0.00000001;
        const double a = (x2 * (y1 - y0) + x1 * (y0 - y2) + x0 * (y2 - y1)) / d;
        const double b = (x2 * x2 * (y0 - y1) + x1 * x1 * (y2 - y0) + x0 * x0 * (y1 - y2)) / d;
        const double c = (x1 * x2 * (x1 - x2) * y0 + x2 * x0 * (x2 - x0) * y1 + x0 * x1 * (x0 - x1) * y2) / d;
        // The vertex lies at -b / 2a. Heights 1, 3, 2 at bins 9, 10, 11 give a = -1.5 and a vertex
        // at bin 10.17 with height 3.04.
        const StagePeak peak { float(float(-b / (2.0 * a)) * hzPerBin), float(b * b / (-4.0 * a) + c) };
        // Magnitudes near the float limit can give a vertex outside it; such a peak has no place.
        if (std::isfinite(peak.frequency) && std::isfinite(peak.magnitude))
            peaks.push_back(peak);
    }
    // SelectPeaks takes peaks from the front, so this order is what makes its cut keep the
    // strongest.
    std::sort(peaks.begin(), peaks.end(), ByDescendingHeight);
}

void FinalTracker3Module::SelectPeaks(const RawPeakList& raw, int most, SelectedPeakList& selected) noexcept
{
    selected.clear();
    const int taken = std::min({ most, raw.size(), SelectedPeakList::capacity() - 1 });
    for (int i = 0; i < taken; ++i)
        selected.push_back(raw[i]);
    // FindHarmonicChain takes entry 0 as its root, so the sentinel has to be in the list before
    // the sort. Without peaks it stands alone.
    selected.push_back(kSentinelPeak);
    SortByFrequency(selected);
}

void FinalTracker3Module::BuildPeakLists(FinalTracker3State& st) const noexcept
{
    const double hzPerBin = sampleRate / 4096.0;
    // Without a front end the threshold is 0, and only negative peaks are dropped by height.
    const double threshold = dft != nullptr ? dft->FloorDBToGain(10.0) : 0.0;
    // The three spectra share one raw list, so each selection has to be made before the next
    // search clears it.
    FindInterpolatedPeaks(st.s1, hzPerBin, st.raw, threshold);
    SelectPeaks(st.raw, kLongListPeaks, st.l1);
    FindInterpolatedPeaks(st.s0, hzPerBin, st.raw, threshold);
    SelectPeaks(st.raw, kLongListPeaks, st.l0);
    FindInterpolatedPeaks(st.s2, hzPerBin, st.raw, threshold);
    SelectPeaks(st.raw, kShortListPeaks, st.l2);
}

double FinalTracker3Module::NoteSetSalience(double rate, PitchSet pitches, const StageSpectrum& s,
                                            const RegionMap& regions) noexcept
{
    constexpr int kMostPitches = 6;
    constexpr int kMostHarmonics = 11;
    constexpr float kHighestHarmonicHz = 10000.0f;
    if (pitches.size() > kMostPitches || !(rate > 0.0))
        return 0.0;
    const double binsPerHz = 4096.0 / rate;
    float regionScore[kRegionCount] = {};
    for (float p : pitches)
    {
        const float f = float(PitchToHz(double(p)));
        if (!(f > 0.0f && std::isfinite(f)))
            continue;
        const double harmonicsBelow = 10000.0 / double(f);
        // A pitch at 1500 Hz gives 6.67 and so 6 harmonics, one at 440 Hz the full 11. Comparing
        // first keeps the huge quotient of a tiny frequency out of the int conversion.
        const int count = harmonicsBelow < double(kMostHarmonics) ? int(harmonicsBelow) : kMostHarmonics;
        if (!(count >= 1))
            continue;
        float h[kMostHarmonics + 1] = {};
        double x[kMostHarmonics + 1] = {};
        for (int k = 1; k <= count; ++k)
        {
            x[k] = double(float(k) * f) * binsPerHz;
            h[k] = float(s.Interpolated(x[k]));
        }
        for (int k = 1; k <= count; ++k)
        {
            // A region index outside the table ends the pitch: its higher harmonics are not
            // counted either.
            const int r = regions.At(Nearest(x[k]));
            if (r < 0 || r >= kRegionCount)
                break;
            float v = h[k];
            // A harmonic far above its neighbours counts at twice their typical size.
            if (k >= 2 && k + 1 <= count && float(k + 1) * f < kHighestHarmonicHz)
            {
                // With 1 and 2 beside a 10 the median is 2 and the harmonic counts as 4. The first
                // and the last harmonic stay uncut.
                v = std::min(v, 2.0f * Median3(h[k], h[k - 1], h[k + 1]));
                if (k >= 4)
                    v = std::min(v, 2.0f * Median5(h[k], h[k - 1], h[k + 1], h[k - 2], h[k - 3]));
            }
            // Two harmonics of 4 and 9 in one region add 3 to the sum, in separate regions 2 + 3 =
            // 5. The start at 0 keeps negative readings out of the square root.
            regionScore[r] = std::max(regionScore[r], v);
        }
    }
    double sum = 0.0;
    for (float score : regionScore)
        sum += double(std::sqrt(score));
    return sum;
}
