/*
 * Turns one hop's spectrum into per-pitch harmonic sums and a short list of pitch candidates that
 * passed the acceptance tests. HarmonicSalience runs the stages in a fixed order, and they hand
 * results on through the SalienceRecord: magnitudes give peak regions, regions give the sharpened
 * spectrum, the sweep over that picks a fundamental per pitch, and the fundamentals give the
 * harmonic tables. Only then can pitches be ranked and tested, because CheckPitchCandidate reads
 * those tables and the noise floor.
 */
#include "tracker/frontend/HarmonicSalience.h"

#include "tracker/frontend/HarmonicSweep.h"
#include "tracker/frontend/HarmonicTableTests.h"
#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kKeptPeaks = kMaxPeakRegions - 1;
constexpr int kCandidatePositions = 11;
constexpr int kFirstPitchPositions = 3;

// x to a whole power by repeated squaring, in double.
inline double IntegerPower(double x, int n)
{
    // Each set bit of n multiplies in one of the squares: n = 18 is binary 10010, so the result is
    // x^2 times x^16.
    double result = 1.0;
    while (n > 0)
    {
        if (n & 1)
            result *= x;
        x *= x;
        n >>= 1;
    }
    return result;
}

// Blends a narrow, a medium and a wide moving average. The weights add up to 1, which keeps the
// floor on the scale of the magnitudes.
void ComputeNoiseFloor(SalienceRecord& record)
{
    float m19[kSalienceBins];
    float m70[kSalienceBins];
    float m150[kSalienceBins];
    MovingAverage(record.magnitude, kSalienceBins, 19, m19);
    MovingAverage(record.magnitude, kSalienceBins, 70, m70);
    MovingAverage(record.magnitude, kSalienceBins, 150, m150);
    for (int i = 0; i < kSalienceBins; ++i)
        record.noiseFloor[i] = 0.5f * m19[i] + 0.25f * m70[i] + 0.25f * m150[i];
}

void FindPeakRegions(SalienceRecord& record)
{
    record.peaks.clear();
    record.peakStarts.clear();
    record.peakEnds.clear();
    PeakRegions(record.magnitude, kSalienceBins, record.peakStarts, record.peaks);
    PeakRegionEnds(record.peakStarts, kSalienceBins, record.peakEnds);
    // Only the lowest 199 peaks are kept; the last kept region still ends where the next one
    // began, and the bins above stay outside every region.
    if (record.peaks.size() > size_t(kKeptPeaks))
    {
        record.peaks.resize(kKeptPeaks);
        record.peakStarts.resize(kKeptPeaks);
        record.peakEnds.resize(kKeptPeaks);
    }
    // Bins outside every kept region also read 0, the number of the first region, so a 0 alone
    // does not prove that a bin lies in it.
    std::fill(record.peakOfBin, record.peakOfBin + kSalienceBins, 0);
    for (size_t k = 0; k < record.peaks.size(); ++k)
        for (int32_t i = record.peakStarts[k]; i < record.peakEnds[k]; ++i)
            record.peakOfBin[i] = int32_t(k);
}

// Marks whole regions whose peak is small enough to be the skirt of a stronger peak one or two
// places away. Later sums leave these regions out.
void MarkSidePeaks(SalienceRecord& record)
{
    std::fill(record.sidePeakMask, record.sidePeakMask + kSalienceBins, 0.0f);
    const int n = int(record.peaks.size());
    static constexpr int kNeighbourOffsets[] = {1, -1, 2, -2};
    for (int k = 0; k < n; ++k)
    {
        const int32_t p = record.peaks[size_t(k)];
        const float m = record.magnitude[p];
        for (int offset : kNeighbourOffsets)
        {
            const int j = k + offset;
            // Region 0 is never marked.
            if (j < 1 || j >= n)
                continue;
            const int32_t q = record.peaks[size_t(j)];
            // The allowance shrinks with distance: a peak of 1.0 that is 8 bins away masks a
            // neighbour whose magnitude is below 0.5.
            if (4.0f * m / float(std::abs(q - p)) > record.magnitude[q])
                for (int32_t i = record.peakStarts[size_t(j)]; i < record.peakEnds[size_t(j)]; ++i)
                    record.sidePeakMask[i] = 1.0f;
        }
    }
}

void Sharpen(SalienceRecord& record, int exponent)
{
    std::memcpy(record.sharpSpectrum, record.magnitude, sizeof(record.sharpSpectrum));
    for (size_t k = 0; k < record.peaks.size(); ++k)
    {
        float largest = 0.0f;
        for (int32_t i = record.peakStarts[k]; i < record.peakEnds[k]; ++i)
            if (record.sharpSpectrum[i] > largest)
                largest = record.sharpSpectrum[i];
        // Scaling each region to a largest value of 1 lets the power below narrow the peak without
        // lowering its top.
        for (int32_t i = record.peakStarts[k]; i < record.peakEnds[k]; ++i)
            record.sharpSpectrum[i] /= largest;
    }
    // The recognizers' exponents as constants: the same squarings without the loop's tests.
    const auto raise = [&](auto power) {
        // The peak bin keeps its magnitude, while a bin at half the peak's height is multiplied by
        // 1/256 for exponent 8. Bins outside the regions were not scaled, so they end up as their
        // magnitude to the power exponent + 1.
        for (int i = 0; i < kSalienceBins; ++i)
            record.sharpSpectrum[i] = float(double(record.magnitude[i])
                                            * IntegerPower(double(record.sharpSpectrum[i]), power(exponent)));
    };
    if (exponent == 18)
        raise([](int) { return 18; });
    else if (exponent == 8)
        raise([](int) { return 8; });
    else
        raise([](int n) { return n; });
}

// Harmonic h of a fundamental f0 (in bins) falls on bin floor(h * f0 + 0.5); 0 where it would lie
// above the spectrum.
void FillHarmonicBins(float f0, int32_t* bins)
{
    // Harmonics past the top are not written, so their zeros come from the caller's clearing of
    // the row. A slot that no candidate won has f0 = 0, which puts every harmonic on bin 0.
    for (int h = 0; h < kSalienceHarmonics; ++h)
    {
        const int32_t b = int32_t(std::floor(float(h) * f0 + 0.5f));
        if (b <= kSalienceBins - 1)
            bins[h] = b;
    }
}

// The same bins, from the winning sweep candidate's own list where one won: it holds those below
// bin 1023, so only the next harmonic may still fall on the last bin.
void CopyHarmonicBins(const SweepCandidate& c, int32_t* bins)
{
    for (int h = 1; h <= c.harmonicCount; ++h)
        bins[h] = c.bins[h - 1];
    const int next = c.harmonicCount + 1;
    if (next < kSalienceHarmonics)
    {
        // For f0 = 204.5 the list stops after harmonic 4, since the fifth gives floor(1022.5 +
        // 0.5) = 1023; that last bin is added here.
        const int32_t b = int32_t(std::floor(float(next) * c.f0 + 0.5f));
        if (b <= kSalienceBins - 1)
            bins[next] = b;
    }
}

void FillHarmonicTables(SalienceRecord& record, const HarmonicSweepTable& table, const int16_t* winners)
{
    std::memset(record.harmonicBins, 0, sizeof(record.harmonicBins));
    std::memset(record.harmonicValues, 0, sizeof(record.harmonicValues));
    std::memset(record.cappedValues, 0, sizeof(record.cappedValues));
    // Carries over from pitch to pitch without clearing, because each pitch writes every region
    // entry that it then reads.
    float regionValue[kMaxPeakRegions] = {};
    for (int p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
    {
        int32_t* bins = record.harmonicBins[p];
        float* values = record.harmonicValues[p];
        float* capped = record.cappedValues[p];
        float* shared = record.peakValues[p];
        std::fill(shared, shared + kSalienceHarmonics, 0.0f);
        if (winners[p] >= 0)
            CopyHarmonicBins(table.candidates[winners[p]], bins);
        else
            FillHarmonicBins(record.bestF0[p], bins);
        // Also true for unreached slots and NaN. Such a pitch keeps its bins, but its values stay
        // 0 and its sum becomes 0.
        if (!(record.salience[p] > 0.0f))
            continue;

        for (int h = 0; h < kSalienceHarmonics; ++h)
            values[h] = bins[h] != 0 ? record.sharpSpectrum[bins[h]] : 0.0f;

        // A strong second or third harmonic must not outweigh the rest: cap every harmonic
        // at the middle of the lowest three, but keep a fundamental that dominates them.
        const float a1 = values[1], a2 = values[2], a3 = values[3];
        // With lowest harmonics of 1, 5 and 3 the cap is 3, so the second harmonic counts as 3
        // instead of 5.
        const float cap = std::min(std::max(a1, a2), Median3(a1, a2, a3));
        for (int h = 0; h < kSalienceHarmonics; ++h)
            if (bins[h] != 0)
                capped[h] = std::min(cap, values[h]);
        // With 6, 4 and 2 the cap is 4, and the fundamental gets its 6 back.
        if (a1 > a2 && a1 > a3)
        {
            capped[1] = a1;
            if (a2 > a3)
                capped[2] = a2;
        }

        // Harmonics that share a peak region all carry the value of the highest of them.
        for (int h = 0; h < kSalienceHarmonics; ++h)
            if (bins[h] != 0)
                regionValue[record.peakOfBin[bins[h]]] = capped[h];
        // Needs its own pass: a lower harmonic cannot know its region's final value until the
        // higher ones have been written.
        for (int h = 0; h < kSalienceHarmonics; ++h)
            if (bins[h] != 0)
                shared[h] = regionValue[record.peakOfBin[bins[h]]];
    }

    for (int p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
    {
        // The walk ends at the first absent harmonic. Harmonics in one region each add the shared
        // value.
        float sum = 0.0f;
        for (int h = 1; h < kSalienceHarmonics && record.harmonicBins[p][h] != 0; ++h)
            sum += record.peakValues[p][h];
        record.pitchSums[p] = sum;
    }
}

// Descending sums; a NaN sum goes after every number.
bool ComesBefore(const PitchSum& a, const PitchSum& b)
{
    // Two NaN sums count as equal. A NaN in a alone fails the comparison below, so it never
    // precedes a number.
    if (std::isnan(b.sum))
        return !std::isnan(a.sum);
    return a.sum > b.sum;
}

// Ranks the pitches by sum. The input starts in ascending pitch order and the sort is stable, so
// of two equal sums the lower pitch comes first.
void SortPitches(SalienceRecord& record)
{
    constexpr int kCount = kHighestAnalysedPitch - kLowestAnalysedPitch + 1;
    PitchSum order[kCount];
    for (int i = 0; i < kCount; ++i)
        order[i] = {record.pitchSums[kLowestAnalysedPitch + i], kLowestAnalysedPitch + i};
    // A stable merge sort on the stack: no allocation, and the same order as any stable sort.
    PitchSum spare[kCount];
    PitchSum* from = order;
    PitchSum* to = spare;
    for (int width = 1; width < kCount; width *= 2)
    {
        for (int left = 0; left < kCount; left += 2 * width)
        {
            const int middle = std::min(left + width, kCount), right = std::min(left + 2 * width, kCount);
            int a = left, b = middle, k = left;
            // The right run wins only when strictly ahead; taking it on a tie would break the
            // stability.
            while (a < middle && b < right)
                to[k++] = ComesBefore(from[b], from[a]) ? from[b++] : from[a++];
            while (a < middle)
                to[k++] = from[a++];
            while (b < right)
                to[k++] = from[b++];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the sorted data sits in spare and must be copied back.
    if (from != order)
        std::copy(from, from + kCount, order);
    record.sortedPitches.clear();
    std::fill(record.sortedSums, record.sortedSums + kSaliencePitches, 0.0f);
    for (const PitchSum& entry : order)
    {
        if (entry.sum < 0.0f)
            continue;
        record.sortedPitches.push_back(entry);
        record.sortedSums[entry.pitch] = entry.sum;
    }
    // Keeps the list from ever being empty for its readers.
    if (record.sortedPitches.empty())
        record.sortedPitches.push_back({0.0f, 40});
}

void SelectCandidates(SalienceRecord& record, float threshold)
{
    record.candidates.clear();
    const size_t positions = std::min(record.sortedPitches.size(), size_t(kCandidatePositions));
    for (size_t k = 0; k < positions; ++k)
    {
        const PitchSum entry = record.sortedPitches[k];
        const int32_t pitch = entry.pitch;
        // Harmonics below 5000 Hz, at most 11; the weight runs from 0.7 at pitch 40 to 1 at 87.
        const int harmonics = std::min(11, int(5000.0 / PitchToHz(double(pitch))));
        // Scaling by 11 / harmonics makes up for high pitches having fewer terms in their sum:
        // with 4 harmonics the factor is 2.75. Pitch 40 with all 11 is simply weighted by 0.7.
        const float score = entry.sum * (0.7f + 0.3f * float(pitch - 40) / 47.0f) * 11.0f
                            / float(harmonics);
        // The first of the top three pitches to pass the check becomes firstPitch even when its
        // score is too low for a candidate. In all other cases the threshold comes first and
        // spares the check.
        if (record.firstPitch == 0 && k < size_t(kFirstPitchPositions))
        {
            if (CheckPitchCandidate(record, pitch, 1.0f))
            {
                record.firstPitch = pitch;
                if (score >= threshold)
                    record.candidates.push_back(entry);
            }
        }
        else if (score >= threshold && CheckPitchCandidate(record, pitch, 1.0f))
        {
            record.candidates.push_back(entry);
        }
    }
}

void FillRawSumsAndPeakTotal(SalienceRecord& record)
{
    for (int p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
    {
        float sum = 0.0f;
        // An absent harmonic reads bin 0, which the caller must supply as zero.
        for (int h = 1; h < kSalienceHarmonics; ++h)
            sum += record.sharpSpectrum[record.harmonicBins[p][h]];
        record.rawSums[p] = sum;
    }

    // Adds up the highest magnitude of each region, with side peaks left out so that a strong
    // peak's skirts do not inflate the total.
    float regionPeak[kMaxPeakRegions] = {};
    for (int i = 0; i < kSalienceBins; ++i)
    {
        if (record.sidePeakMask[i] != 0.0f)
            continue;
        float& entry = regionPeak[record.peakOfBin[i]];
        if (record.magnitude[i] > entry)
            entry = record.magnitude[i];
    }
    float total = 0.0f;
    for (float v : regionPeak)
        total += v;
    record.peakTotal = total;
}
} // namespace

const float* HarmonicSalience(SalienceRecord& record, const float* spectrum, int baseRate,
                              int exponent, float threshold)
{
    std::memset(record.checkMemo, 0, sizeof(record.checkMemo));
    // Zero means none found yet; a value left from the last hop would stop SelectCandidates from
    // choosing a new one.
    record.firstPitch = 0;

    for (int i = 0; i < kSalienceBins; ++i)
        record.magnitude[i] = std::sqrt(spectrum[i]);
    ComputeNoiseFloor(record);
    FindPeakRegions(record);
    MarkSidePeaks(record);
    Sharpen(record, exponent);

    const bool family48 = std::abs(baseRate - 48000) < 200;
    // The base rate divided by the 8192-point FFT: 48000 / 8192 = 5.859375 Hz. The table must come
    // from the same family, as its slots were computed with this width.
    record.binWidth = family48 ? 5.859375f : 5.38330078125f;
    const HarmonicSweepTable& table = family48 ? HarmonicSweepTable48() : HarmonicSweepTable44();
    int16_t winners[kSaliencePitches];
    RunHarmonicSweep(table, record, record.sharpSpectrum, winners);

    // The winners are indices into this very table, so both calls must be given the same one.
    FillHarmonicTables(record, table, winners);
    SortPitches(record);
    SelectCandidates(record, threshold);
    FillRawSumsAndPeakTotal(record);
    return record.sharpSpectrum;
}

bool CheckPitchCandidate(const SalienceRecord& record, int32_t pitch, float limit)
{
    if (pitch < 0 || pitch >= kSaliencePitches)
        return false;
    // The vote runs from 0 to 2: two harmonics above the floor and three below give 0.8 and pass,
    // one above and two below give 0.67 and fail. The negated comparison rejects NaN too.
    if (!(FloorVote(record, pitch, 1.05f) > 0.7f))
        return false;
    return FifthBelowRatio(record, pitch) > limit && OctaveBelowRatio(record, pitch) > limit
           && TwelfthBelowRatio(record, pitch) > limit && HarmonicShapeCheck(record, pitch) >= 0.5f
           && UpperPitchRatio(record, pitch) > 0.9f;
}
