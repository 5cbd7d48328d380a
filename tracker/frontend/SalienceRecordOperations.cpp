/*
 * Reads one hop's filled SalienceRecord to judge how well a set of notes explains the spectrum and
 * to share harmonics among those notes. ExplainedPeakContrast gets per-region levels from
 * ExplainedRegions, which goes through the set pitch by pitch, and then weighs explained regions
 * against nearby unexplained ones. AttributeHarmonics works separately, in passes that claim bins,
 * pick owned harmonics and bound amplitudes. HarmonicPeakPositions needs only a bare spectrum.
 * Nothing is kept between calls; results go to the caller's arrays or the return value.
 */
#include "tracker/frontend/SalienceRecordOperations.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMaxListedNotes = 6;
constexpr int kNeighbourReach = 6;

// The bins [start, end) of the peak region that holds bin b. A bin that lies in no region
// (no peaks at all, or above the last kept region) stands for itself alone.
void RegionAround(const SalienceRecord& record, int32_t b, int32_t& start, int32_t& end)
{
    // The index alone proves nothing: after Reset every bin says region 0, so the bin must also
    // lie inside that region's bounds.
    const int32_t r = record.peakOfBin[b];
    if (r >= 0 && r < PeakRegionCount(record) && record.peakStarts[size_t(r)] <= b
        && b < record.peakEnds[size_t(r)])
    {
        start = std::max(record.peakStarts[size_t(r)], 0);
        end = std::min(record.peakEnds[size_t(r)], int32_t(kSalienceBins));
        return;
    }
    start = b;
    end = b + 1;
}

float MagnitudeSumOfRegion(const SalienceRecord& record, int k)
{
    const int32_t start = std::max(record.peakStarts[size_t(k)], 0);
    const int32_t end = std::min(record.peakEnds[size_t(k)], int32_t(kSalienceBins));
    float sum = 0.0f;
    for (int32_t i = start; i < end; ++i)
        sum += record.magnitude[i];
    return sum;
}
} // namespace

void ExplainedRegionsOfPitch(const SalienceRecord& record, float* levels, int32_t pitch)
{
    if (!IsSaliencePitch(pitch))
        return;
    for (int h = 1; h < kSalienceHarmonics; ++h)
    {
        const int32_t b = record.harmonicBins[pitch][h];
        // A zero bin ends the pitch's harmonics here, whereas a side peak below skips just that
        // one harmonic.
        if (b == 0)
            break;
        if (record.sidePeakMask[b] > 0.0f)
            continue;
        const int32_t k = record.peakOfBin[b];
        const float v = record.peakValues[pitch][h];
        if (v > levels[k])
            levels[k] = v;
    }
}

void ExplainedRegions(const SalienceRecord& record, float* levels, uint64_t noteSet)
{
    int32_t notes[kMaxListedNotes];
    const int count = ListNotesAscending(noteSet, notes, kMaxListedNotes);
    // An oversized set leaves levels untouched, so ExplainedPeakContrast, which starts from zeros,
    // returns 0 for it.
    if (count > kMaxListedNotes)
        return;
    for (int i = 0; i < count; ++i)
        ExplainedRegionsOfPitch(record, levels, notes[i]);
}

float SumOfRegionLevels(const float* levels)
{
    float sum = 0.0f;
    for (int k = 0; k < kMaxPeakRegions; ++k)
        sum += levels[k];
    return sum;
}

float ExplainedPeakContrast(const SalienceRecord& record, uint64_t noteSet)
{
    float levels[kMaxPeakRegions] = {};
    ExplainedRegions(record, levels, noteSet);

    const int n = PeakRegionCount(record);
    bool explained[kMaxPeakRegions] = {};
    float explainedSum = 0.0f;
    int explainedCount = 0;
    for (int k = 0; k < n; ++k)
    {
        if (!(levels[k] > 0.0f))
            continue;
        explained[k] = true;
        ++explainedCount;
        const int32_t start = std::max(record.peakStarts[size_t(k)], 0);
        const int32_t end = std::min(record.peakEnds[size_t(k)], int32_t(kSalienceBins));
        // Each bin counts up to the region's level at most: level 3 over magnitudes 2, 5, 4 adds 2
        // + 3 + 3 = 8.
        for (int32_t i = start; i < end; ++i)
            explainedSum += std::min(levels[k], record.magnitude[i]);
    }

    float neighbourSum = 0.0f;
    int neighbourCount = 0;
    for (int k = 0; k < n; ++k)
    {
        if (explained[k])
            continue;
        bool nearExplained = false;
        // Distance is counted in regions, not bins, so wide regions reach further across the
        // spectrum.
        for (int j = std::max(0, k - kNeighbourReach); j <= std::min(n - 1, k + kNeighbourReach); ++j)
            nearExplained = nearExplained || explained[j];
        if (!nearExplained)
            continue;
        neighbourSum += MagnitudeSumOfRegion(record, k);
        ++neighbourCount;
    }

    // This test comes before the neighbour test, so a set that explains nothing gives 0 even when
    // there are no neighbours either.
    if (!(explainedSum > 0.0f))
        return 0.0f;
    if (!(neighbourSum > 0.0f))
        return 1.0f;
    // Averages per region keep the ratio independent of how many regions each side has: averages
    // of 8 and 2 give 8 / 10 = 0.8.
    const float a = explainedSum / float(explainedCount);
    const float b = neighbourSum / float(neighbourCount);
    return a / (a + b);
}

float FundamentalBins(const SalienceRecord& record, int32_t pitch)
{
    // Starts at the top because dividing by h also divides the error of a whole-numbered bin:
    // harmonic 11 in bin 115 gives 10.45, finer than harmonic 1 could show.
    for (int h = kSalienceHarmonics - 1; h >= 1; --h)
    {
        const int32_t b = HarmonicBinOf(record, pitch, h);
        if (b > 0)
            return float(b) / float(h);
    }
    return 0.0f;
}

void AttributeHarmonics(const SalienceRecord& record, uint64_t notes,
                        int32_t (*bins)[kSalienceHarmonics],
                        float (*amplitudes)[kSalienceHarmonics])
{
    int32_t listed[kMaxListedNotes];
    const int count = std::min(ListNotesDescending(notes, listed, kMaxListedNotes), kMaxListedNotes);

    for (int p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
    {
        for (int h = 0; h < kSalienceHarmonics; ++h)
        {
            bins[p][h] = 0;
            amplitudes[p][h] = 0.0f;
        }
    }

    // Higher notes claim first; a lower note takes a region over only where its harmonic is
    // clearly louder than what was claimed there. Odd harmonics make the claimer the owner.
    float claimed[kSalienceBins] = {};
    // Owner 0 means nobody, which is unambiguous because listed notes start at 28.
    int32_t owner[kSalienceBins] = {};
    for (int i = 0; i < count; ++i)
    {
        const int32_t n = listed[i];
        for (int h = 1; h < kSalienceHarmonics; ++h)
        {
            const int32_t b = record.harmonicBins[n][h];
            if (b == 0)
                continue;
            const float v = record.magnitude[b];
            // Against a claim of 5, a magnitude of 8 wins (5.6 > 5) but 7 does not (4.9). A
            // magnitude of 0 never claims.
            if (!(0.7f * v > claimed[b]))
                continue;
            claimed[b] = v;
            int32_t start = 0, end = 0;
            RegionAround(record, b, start, end);
            for (int32_t x = start; x < end; ++x)
            {
                // The claim follows the region's actual shape, so a later harmonic landing on its
                // flank competes with the lower level there. An even harmonic raises the claim but
                // leaves the owner as it was.
                claimed[x] = std::min(v, record.magnitude[x]);
                if (h % 2 == 1)
                    owner[x] = n;
            }
        }
    }

    for (int i = 0; i < count; ++i)
    {
        const int32_t n = listed[i];
        const int32_t* row = record.harmonicBins[n];
        // The fundamental is kept whoever owns its region; harmonics 2 and up need ownership.
        if (row[1] != 0)
            bins[n][1] = row[1];
        for (int h = 2; h < kSalienceHarmonics; ++h)
            if (row[h] != 0 && owner[row[h]] == n)
                bins[n][h] = row[h];
    }

    // Envelope: owned harmonics are anchors; between two anchors a harmonic the note does
    // not own is bounded by the straight line joining them, and the line after the last
    // anchor falls towards 0.01 at harmonic 11.
    for (int i = 0; i < count; ++i)
    {
        const int32_t n = listed[i];
        const int32_t* row = record.harmonicBins[n];
        float envelope[kSalienceHarmonics] = {};
        for (int k = 1; k < kSalienceHarmonics; ++k)
        {
            if (row[k] == 0)
                break;
            // Harmonic 1 is an anchor even when not owned, matching the bins row filled above.
            if (k != 1 && owner[row[k]] != n)
                continue;
            const float c = record.magnitude[bins[n][k]];
            envelope[k] = c;
            if (k > 10)
                continue;
            for (int l = k + 1; l < kSalienceHarmonics; ++l)
            {
                if (row[l] == 0)
                    break;
                float t = 0.0f;
                // Slot 11 ends the line at 0.01 even if the note owns it; in that case the outer
                // loop later replaces envelope[11] with the real magnitude. From an anchor of 1.01
                // at harmonic 7, harmonics 8, 9 and 10 get 0.76, 0.51 and 0.26. If the row ends
                // before slot 11, no line is drawn and the harmonics after the last anchor stay 0.
                if (l == 11)
                    t = 0.01f;
                else if (owner[row[l]] == n)
                    t = record.magnitude[bins[n][l]];
                else
                    continue;
                envelope[l] = t;
                for (int m = k + 1; m < l; ++m)
                    envelope[m] = std::max(envelope[m],
                                           c + float(m - k) * (t - c) / float(l - k));
                break;
            }
        }
        // The envelope is 0 in slot 0 and from the first empty slot on, so the magnitude read
        // through a zero bin there does not leak into the result.
        for (int h = 0; h < kSalienceHarmonics; ++h)
            amplitudes[n][h] = std::min(record.magnitude[row[h]], envelope[h]);
    }
}

void HarmonicPeakPositions(const float* spectrum, int32_t n, float f0, float* positions)
{
    constexpr int32_t kLowestLeftEnd = 12;
    for (int i = 1; i <= 7; ++i)
    {
        const float x = std::floor(float(i) * f0 + 0.5f);
        // The negated test also stops on a NaN f0. Entries not reached keep the caller's values,
        // so preset them if they will be read.
        if (!(x >= 0.0f) || x >= float(n))
            return;
        const int32_t j = int32_t(x);

        int32_t left = j;
        // Climbs uphill to the left but not below bin 12; a start at bin 12 or lower climbs only
        // to the right.
        if (j >= kLowestLeftEnd + 1)
            while (left > kLowestLeftEnd && spectrum[left - 1] > spectrum[left])
                --left;
        int32_t right = j;
        while (right < n - 1 && spectrum[right + 1] > spectrum[right])
            ++right;
        // On a tie the right summit wins; when j is itself a local peak, both ends equal j.
        const int32_t peak = spectrum[left] > spectrum[right] ? left : right;

        // Stays as the result when the peak is too close to an edge for three-point interpolation,
        // or when the scan below finds no top.
        positions[i] = float(peak) - 0.5f;
        if (peak < 2 || peak >= n - 1)
            continue;
        const double b = spectrum[peak - 1];
        const double c = spectrum[peak];
        const double d = spectrum[peak + 1];
        // A parabola through the three bins, with q(0) = b, q(1) = c and q(2) = d, so e counts
        // from bin peak - 1.
        auto q = [&](double e) { return b + (e / 2.0) * (4.0 * c - 3.0 * b - d + e * (b - 2.0 * c + d)); };
        double previous = q(0.0);
        for (int step = 1; step < 400; ++step)
        {
            const double e = step * 0.005;
            const double value = q(e);
            // The first step that fails to rise ends the scan, and the step before it is the top.
            // Values 2, 4, 3 around peak 20 stop at e = 1.170 and give 19 + 1.165 = 20.165.
            if (!(value > previous))
            {
                positions[i] = float(double(peak) - 1.0 + (e - 0.005));
                break;
            }
            previous = value;
        }
    }
}
