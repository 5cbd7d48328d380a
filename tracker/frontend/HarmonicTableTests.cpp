/*
 * Measures how well one pitch, or a set of pitches given as a mask, accounts for a hop's spectrum,
 * reading a filled SalienceRecord without changing it. Some tests compare the magnitude at a
 * pitch's harmonics with places where a lower pitch would have harmonics in between; others use
 * the harmonic tables and peak regions, or the levels that a note set explains. Tests that take an
 * owner map depend on BuildOwnerMap having run for the pitches in question. Several return 10
 * where they do not apply or find nothing to compare.
 */
#include "tracker/frontend/HarmonicTableTests.h"

#include "tracker/frontend/SalienceRecordOperations.h"
#include "tracker/frontend/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kMaxListedNotes = 6;
constexpr int kLastBin = kSalienceBins - 1;
constexpr double kSemitone = 1.05946309436;

// The bin nearest a position given in bins (halves up, single precision).
int32_t ProbeBin(float x)
{
    return int32_t(std::floor(x + 0.5f));
}

bool InsideSpectrum(int32_t b)
{
    return b >= 0 && b <= kLastBin;
}

// Number of harmonics h = 1, 2, ... before the first zero bin of the pitch's row.
int WalkLength(const SalienceRecord& record, int32_t pitch)
{
    int h = 1;
    while (h < kSalienceHarmonics && HarmonicBinOf(record, pitch, h) != 0)
        ++h;
    // The bins of harmonics 1 to this count are nonzero, so loops over the walk need no test for
    // absent harmonics. An empty row gives 0.
    return h - 1;
}

float SharpAt(const SalienceRecord& record, int32_t b)
{
    return InsideSpectrum(b) ? record.sharpSpectrum[b] : 0.0f;
}

float CappedValueOf(const SalienceRecord& record, int32_t pitch, int h)
{
    return IsSaliencePitch(pitch) ? record.cappedValues[pitch][h] : 0.0f;
}

float PitchSumOf(const SalienceRecord& record, int32_t pitch)
{
    return IsSaliencePitch(pitch) ? record.pitchSums[pitch] : 0.0f;
}

// Up to 22 ratios of a harmonic's magnitude to the magnitude at a probe bin.
struct RatioList
{
    float values[22] = {};
    int count = 0;

    void Add(const SalienceRecord& record, float v, int32_t probe)
    {
        // Two probes for each of 11 harmonics fill the list exactly. The probe is used as an index
        // here, so callers must have checked its range.
        if (count < 22)
            values[count++] = v / record.magnitude[probe];
    }

    float MedianValue() const { return Median(values, count); }
};

// Ratios of each harmonic h = 1..11 (at h * F) to two probes at (k * h - 1) * step and
// (k * h + 1) * step, where step = F / k; the fifth, octave and twelfth below differ only in
// how k * h and step are formed.
template <typename ProbeLow, typename ProbeHigh>
float InBetweenMedian(const SalienceRecord& record, float f, ProbeLow low, ProbeHigh high)
{
    RatioList ratios;
    for (int h = 1; h <= 11; ++h)
    {
        const int32_t b = ProbeBin(float(h) * f);
        if (b < 1 || b > kLastBin)
            continue;
        const float v = record.magnitude[b];
        const int32_t lo = low(h);
        // Each probe is checked on its own, so a harmonic near the top of the spectrum still
        // contributes its lower ratio.
        if (lo >= 1 && lo <= kLastBin)
            ratios.Add(record, v, lo);
        const int32_t hi = high(h);
        if (hi >= 1 && hi <= kLastBin)
            ratios.Add(record, v, hi);
    }
    // The median keeps a single probe that happens to hit another note's peak from deciding the
    // result.
    return ratios.MedianValue();
}

// Sum of magnitude at the probe bins of j * step for j = first..last; bins past the top of
// the spectrum are left out.
float GridSum(const SalienceRecord& record, float step, int first, int last)
{
    float sum = 0.0f;
    for (int j = first; j <= last; ++j)
    {
        const int32_t b = ProbeBin(float(j) * step);
        if (InsideSpectrum(b))
            sum += record.magnitude[b];
    }
    return sum;
}

// Largest magnitude ratio of a grid centre c = k * m * step to the larger of its neighbours
// at (k * m - 1) * step and (k * m + 1) * step, for m = first..5.
float GridPeakRatio(const SalienceRecord& record, float step, int k, int first)
{
    // Stays 0 when no m has its three bins inside the spectrum.
    float best = 0.0f;
    for (int m = first; m <= 5; ++m)
    {
        const int32_t c = ProbeBin(float(k * m) * step);
        const int32_t lo = ProbeBin(float(k * m - 1) * step);
        const int32_t hi = ProbeBin(float(k * m + 1) * step);
        if (lo < 1 || hi > kLastBin || !InsideSpectrum(c))
            continue;
        // Dividing by the larger neighbour means that a ratio above 1 needs a centre higher than
        // both.
        const float r = record.magnitude[c] / std::max(record.magnitude[lo], record.magnitude[hi]);
        if (r > best)
            best = r;
    }
    return best;
}

// Owned centre energy over mean in-between energy on a grid of step = F / k.
float OwnedGridRatio(const SalienceRecord& record, int32_t pitch, float step, int k,
                     const OwnerMap& owner)
{
    float centre = 0.0f;
    float between = 0.0f;
    int counted = 0;
    for (int m = 1; m <= 11; ++m)
    {
        const int32_t c = ProbeBin(float(k * m) * step);
        const int32_t lo = ProbeBin(float(k * m - 1) * step);
        const int32_t hi = ProbeBin(float(k * m + 1) * step);
        // A region contested by two pitches is marked -1 in the map, so this also drops centres
        // that the pitch shares.
        if (lo < 1 || hi > kLastBin || !InsideSpectrum(c) || owner[c] != pitch)
            continue;
        centre += record.magnitude[c];
        between += 0.5f * (record.magnitude[lo] + record.magnitude[hi]);
        ++counted;
    }
    // Both sums cover the same values of m, so strong harmonics weigh more than they would in a
    // mean of separate ratios.
    return counted == 0 ? 10.0f : centre / between;
}
} // namespace

float SemitoneBelowRatio(const SalienceRecord& record, int32_t pitch)
{
    const float f = FundamentalBins(record, pitch);
    RatioList ratios;
    // Low harmonics lie too close to their semitone neighbour to tell much: with F = 20 bins, h =
    // 1 compares bins 20 and 19, while h = 3 compares 60 and 57.
    for (int h = 3; h <= 11; ++h)
    {
        const float centre = float(h) * f;
        const int32_t b = ProbeBin(centre);
        if (!InsideSpectrum(b))
            continue;
        const int32_t probe = int32_t(std::floor(double(centre) / kSemitone + 0.5));
        if (probe >= 1 && probe <= kLastBin)
            ratios.Add(record, record.magnitude[b], probe);
    }
    return ratios.MedianValue();
}

float SemitoneAboveRatio(const SalienceRecord& record, int32_t pitch)
{
    const float f = FundamentalBins(record, pitch);
    RatioList ratios;
    for (int h = 3; h <= 11; ++h)
    {
        const float centre = float(h) * f;
        const int32_t b = ProbeBin(centre);
        // A centre past the top of the spectrum has no magnitude to compare.
        if (b < 1 || b > kLastBin)
            continue;
        // Mirrors the probe of SemitoneBelowRatio: a centre at 60 gives 63.57, so bin 64.
        const int32_t probe = int32_t(std::floor(double(centre) * kSemitone + 0.5));
        if (probe >= 1 && probe <= kLastBin)
            ratios.Add(record, record.magnitude[b], probe);
    }
    return ratios.MedianValue();
}

float FifthBelowRatio(const SalienceRecord& record, int32_t pitch)
{
    const float f = FundamentalBins(record, pitch);
    // The fundamental a fifth below. With F = 90 bins g is 60, so harmonic 2 at 180 is compared
    // with 120 and 240, and harmonic 1 at 90 with 30 and 150.
    const float g = (f + f) / 3.0f;
    return InBetweenMedian(
        record, f,
        [g](int h) { return ProbeBin((float(3 * h) * 0.5f - 1.0f) * g); },
        [g](int h) { return ProbeBin((float(3 * h) * 0.5f + 1.0f) * g); });
}

float HarmonicOverLowerRatio(const SalienceRecord& record, int32_t pitch, int multiple)
{
    const float f = FundamentalBins(record, pitch);
    // The fundamental of a pitch that lies multiple times lower. Its harmonic multiple * h
    // coincides with harmonic h of this pitch, and the probes are that pitch's harmonics on either
    // side.
    const float step = f / float(multiple);
    return InBetweenMedian(
        record, f,
        [step, multiple](int h) { return ProbeBin(float(multiple * h - 1) * step); },
        [step, multiple](int h) { return ProbeBin(float(multiple * h + 1) * step); });
}

// Gives the share of the harmonics' magnitude that is left after subtracting what a lower pitch
// would be expected to put there, from 0 for nothing to 1 for everything.
float ResidualOverLowerShare(const SalienceRecord& record, int32_t pitch, int multiple)
{
    const float f = FundamentalBins(record, pitch);
    const float step = f / float(multiple);
    float total = 0.0f, left = 0.0f;
    for (int h = 1; h <= 11; ++h)
    {
        const int32_t b = ProbeBin(float(h) * f);
        const int32_t lo = ProbeBin(float(multiple * h - 1) * step);
        const int32_t hi = ProbeBin(float(multiple * h + 1) * step);
        // Skips the harmonic unless all three bins are usable, since the expectation needs both
        // neighbours.
        if (lo < 1 || hi > kLastBin || b < 1 || b > kLastBin)
            continue;
        const float v = record.magnitude[b];
        const float expected = 0.5f * (record.magnitude[lo] + record.magnitude[hi]);
        total += v;
        // A harmonic of 10 between neighbours of 4 and 2 has an expectation of 3 and leaves 7.
        // Subtracting no more than v keeps each term from going negative.
        left += v - std::min(v, expected);
    }
    return total > 0.0f ? left / total : 0.0f;
}

float OctaveBelowRatio(const SalienceRecord& record, int32_t pitch)
{
    // With F = 100 bins, harmonic 1 is compared with bins 50 and 150, and harmonic 2 with 150 and
    // 250: the odd harmonics of the pitch an octave lower.
    return HarmonicOverLowerRatio(record, pitch, 2);
}

float TwelfthBelowRatio(const SalienceRecord& record, int32_t pitch)
{
    // With F = 90 bins the step is 30, so harmonic 1 is compared with bins 60 and 120.
    return HarmonicOverLowerRatio(record, pitch, 3);
}

float HalfGridRatio(const SalienceRecord& record, int32_t pitch, int firstHarmonic)
{
    // Below 52 the pitch an octave lower would lie under 40, and the test is answered with its
    // upper limit.
    if (pitch < 52)
        return 10.0f;
    const float f = FundamentalBins(record, pitch);
    const float a = GridSum(record, f, firstHarmonic, 11);
    // This grid holds the harmonics and the positions halfway between them. For firstHarmonic = 1
    // it has 22 positions against 11, so a flat spectrum gives a ratio of 1 and one with nothing
    // in between gives 2.
    const float b = GridSum(record, 0.5f * f, 2 * firstHarmonic - 1, 22);
    const float r = a / (0.5f * b);
    // The comparison also turns the NaN of two zero sums into 10.
    return r < 10.0f ? r : 10.0f;
}

float ThirdGridRatio(const SalienceRecord& record, int32_t pitch, int firstHarmonic)
{
    // 59 - 19 = 40: the same bound as in HalfGridRatio, here for the twelfth below.
    if (pitch < 59)
        return 10.0f;
    const float f = FundamentalBins(record, pitch);
    const float a = GridSum(record, f, firstHarmonic, 11);
    // From firstHarmonic = 1 this runs over 33 positions, j = 2 to 34. A flat spectrum again gives
    // 1, and energy on the harmonics alone gives 3.
    const float b = GridSum(record, f / 3.0f, 3 * firstHarmonic - 1, 34);
    const float r = a / (b / 3.0f);
    return r < 10.0f ? r : 10.0f;
}

float EvenHarmonicFifthRatio(const SalienceRecord& record, int32_t pitch)
{
    // A fifth below 47 is 40.
    if (pitch < 47)
        return 10.0f;
    const float f = FundamentalBins(record, pitch);
    const float twoF = f + f;
    const float twoThirds = (f + f) / 3.0f;

    float evenSum = 0.0f;
    int evenCount = 0;
    for (int k = 1; k <= 5; ++k)
    {
        const int32_t b = ProbeBin(float(k) * twoF);
        if (!InsideSpectrum(b))
            continue;
        evenSum += record.magnitude[b];
        ++evenCount;
    }
    float fifthSum = 0.0f;
    int fifthCount = 0;
    // Positions 3, 6, 9, 12 and 15 are the even harmonics themselves; the rest belong to the pitch
    // a fifth below and not to this one.
    for (int j = 1; j <= 17; ++j)
    {
        const int32_t b = ProbeBin(float(j) * twoThirds);
        if (!InsideSpectrum(b))
            continue;
        fifthSum += record.magnitude[b];
        ++fifthCount;
    }
    if (fifthCount == 0)
        return 10.0f;
    // Means are compared because the counts differ. Equal energy on the five even harmonics and
    // none at the other positions gives 17 / 5 = 3.4.
    return (evenSum / float(evenCount)) / (fifthSum / float(fifthCount));
}

float HalfGridPeakRatio(const SalienceRecord& record, int32_t pitch, int firstHarmonic)
{
    if (pitch < 52)
        return 10.0f;
    // GridPeakRatio searches no further than m = 5, so a later start has nothing to look at.
    if (firstHarmonic > 5)
        return 0.0f;
    // Takes the best single harmonic, where HalfGridRatio weighs them all together: one that
    // stands clear of its neighbours is enough.
    return GridPeakRatio(record, 0.5f * FundamentalBins(record, pitch), 2, firstHarmonic);
}

float ThirdGridPeakRatio(const SalienceRecord& record, int32_t pitch, int firstHarmonic)
{
    if (pitch < 59)
        return 10.0f;
    if (firstHarmonic > 5)
        return 0.0f;
    return GridPeakRatio(record, FundamentalBins(record, pitch) / 3.0f, 3, firstHarmonic);
}

float OwnedInBetweenRatio(const SalienceRecord& record, int32_t pitch, const OwnerMap& owner)
{
    if (pitch < 52)
        return 10.0f;
    const float f = FundamentalBins(record, pitch);
    const float halves = OwnedGridRatio(record, pitch, 0.5f * f, 2, owner);
    // The value 10 stands in below pitch 59 so that the halves decide unless they exceed it.
    const float thirds = pitch >= 59 ? OwnedGridRatio(record, pitch, f / 3.0f, 3, owner) : 10.0f;
    // The less favourable grid counts, so a pitch must stand out against both the octave and the
    // twelfth below.
    return std::min(halves, thirds);
}

float IntervalGain(const SalienceRecord& record, int32_t pitch, int32_t interval)
{
    float levels[kMaxPeakRegions] = {};
    ExplainedRegionsOfPitch(record, levels, pitch - interval);
    const float before = SumOfRegionLevels(levels);
    // If the lower pitch explains nothing there is no base to divide by, and the gain counts as 1.
    if (before <= 0.0f)
        return 1.0f;
    // The levels are not cleared in between, so this total covers both pitches. A rise from 4 to 5
    // gives a gain of 0.25.
    ExplainedRegionsOfPitch(record, levels, pitch);
    const float after = SumOfRegionLevels(levels);
    return (after - before) / before;
}

// Does the same as IntervalGain, with all the notes in the mask as the base instead of one lower
// pitch.
float NoteSetGain(const SalienceRecord& record, int32_t pitch, uint64_t mask)
{
    float levels[kMaxPeakRegions] = {};
    ExplainedRegions(record, levels, mask);
    const float before = SumOfRegionLevels(levels);
    ExplainedRegionsOfPitch(record, levels, pitch);
    const float after = SumOfRegionLevels(levels);
    return (after - before) / before;
}

float ExplainedFraction(const SalienceRecord& record, uint64_t mask)
{
    float levels[kMaxPeakRegions] = {};
    ExplainedRegions(record, levels, mask);
    const float explained = SumOfRegionLevels(levels);

    float total = 0.0f;
    const int n = PeakRegionCount(record);
    for (int k = 0; k < n; ++k)
    {
        const int32_t b = record.peaks[size_t(k)];
        // Only regions that the notes reach are counted, without side peaks. The result therefore
        // tells how fully those regions are explained, not what part of the whole spectrum is.
        if (InsideSpectrum(b) && record.sidePeakMask[b] <= 0.0f && levels[k] > 0.0f)
            total += record.sharpSpectrum[b];
    }
    // Avoids a division by zero when no reached region has a countable peak.
    if (total == 0.0f)
        return explained > 0.0f ? 1.0f : 0.0f;
    return explained / total;
}

// Finds the largest amount by which a harmonic of pitch rises above what the mask's notes already
// explain, relative to their highest level.
float AboveSurplusRatio(const SalienceRecord& record, uint64_t mask, int32_t pitch)
{
    if (mask == 0)
        return 1.0f;
    int32_t notes[kMaxListedNotes];
    // Clamped to the array's size so that the loop below stays within it.
    const int count = std::min(ListNotesAscending(mask, notes, kMaxListedNotes), kMaxListedNotes);
    float levels[kMaxPeakRegions] = {};
    for (int i = 0; i < count; ++i)
        ExplainedRegionsOfPitch(record, levels, notes[i]);

    float largest = 0.0f;
    for (int k = 0; k < kMaxPeakRegions; ++k)
        if (levels[k] > largest)
            largest = levels[k];

    float surplus = 0.0f;
    const int walk = WalkLength(record, pitch);
    for (int h = 1; h <= walk; ++h)
    {
        const int32_t b = record.harmonicBins[pitch][h];
        if (record.sidePeakMask[b] > 0.0f)
            continue;
        // A value of 0.9 over a level of 0.5 is a surplus of 0.4; with a largest level of 0.8 the
        // result is 0.5. Harmonics already covered give a negative difference and are ignored.
        const float d = record.peakValues[pitch][h] - levels[record.peakOfBin[b]];
        if (d > surplus)
            surplus = d;
    }
    return surplus / largest;
}

// Labels every bin: 0 for unclaimed, a pitch number for a single claim, -1 for a region claimed
// more than once. Because 0 means unclaimed, the pitches passed in must be nonzero.
void BuildOwnerMap(const SalienceRecord& record, const int32_t* pitches, int count, OwnerMap& owner)
{
    std::fill(owner, owner + kSalienceBins, 0);
    for (int i = 0; i < count; ++i)
    {
        const int32_t a = pitches[i];
        for (int h = 1; h <= 11; ++h)
        {
            const int32_t b = HarmonicBinOf(record, a, h);
            if (b == 0)
                continue;
            const int32_t region = record.peakOfBin[b];
            // Two harmonics of the same pitch in one region also count as two claims and leave -1.
            const int32_t mark = owner[b] == 0 ? a : -1;
            // Spreads the mark over the whole region in both directions, so a later harmonic that
            // lands on another of its bins still sees the claim.
            for (int32_t x = b; x <= kLastBin && record.peakOfBin[x] == region; ++x)
                owner[x] = mark;
            for (int32_t x = b - 1; x >= 0 && record.peakOfBin[x] == region; --x)
                owner[x] = mark;
        }
    }
}

float OwnedHarmonicSum(const SalienceRecord& record, int32_t pitch, const OwnerMap* owner)
{
    float sum = 0.0f;
    const int walk = WalkLength(record, pitch);
    for (int h = 1; h <= walk; ++h)
    {
        const int32_t b = record.harmonicBins[pitch][h];
        // With a map, only harmonics on unclaimed bins count, which leaves what the mapped pitches
        // do not touch. A null map counts the whole walk.
        if (owner == nullptr || (*owner)[b] == 0)
            sum += record.harmonicValues[pitch][h];
    }
    return sum;
}

float NeighbourLevelRatio(const SalienceRecord& record, int32_t pitch, uint64_t mask,
                          const OwnerMap& owner)
{
    if (mask == 0)
        return 10.0f;
    int32_t notes[kMaxListedNotes];
    const int count = std::min(ListNotesAscending(mask, notes, kMaxListedNotes), kMaxListedNotes);
    const int walk = WalkLength(record, pitch);
    float others = 0.0f;
    float own = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int32_t q = notes[i];
        // Only notes within a fifth, 7 semitones, are compared.
        if (std::abs(q - pitch) > 7)
            continue;
        for (int h = 1; h <= walk; ++h)
        {
            // Harmonics that the pitch does not hold alone say nothing about its own level.
            if (owner[record.harmonicBins[pitch][h]] != pitch)
                continue;
            others += CappedValueOf(record, q, h);
            // Added again for each neighbour, so that both sums have the same number of terms.
            own += record.cappedValues[pitch][h];
        }
    }
    if (others == 0.0f)
        return 10.0f;
    return own / others;
}

// Tells whether a harmonic is a gap in the series, with its neighbours more than factor times as
// strong.
bool IsHarmonicNotch(const SalienceRecord& record, int32_t pitch, int harmonic, float factor)
{
    auto sharpOf = [&](int h) { return SharpAt(record, HarmonicBinOf(record, pitch, h)); };
    const float v = sharpOf(harmonic);
    float neighbour = 0.0f;
    // The ends of the series lack a neighbour on one side: harmonic 11 looks only at 10, and
    // harmonic 1 looks at 2 and 3.
    if (harmonic == 11)
        neighbour = sharpOf(10);
    else if (harmonic == 1)
        neighbour = std::min(sharpOf(2), sharpOf(3));
    else
        neighbour = std::min(sharpOf(harmonic - 1), sharpOf(harmonic + 1));
    // Since the weaker neighbour is used, both must stand out. With factor 2 and a value of 0.2,
    // neighbours of 0.5 and 0.9 make a notch, because 0.5 > 0.4.
    return neighbour > factor * v;
}

int32_t NearestHarmonicDistance(const SalienceRecord& record, int32_t pitch, int32_t bin)
{
    // Larger than any distance between two bins of the spectrum, and returned when the pitch has
    // no harmonic bins.
    int32_t best = 1024;
    for (int h = 1; h <= 11; ++h)
    {
        const int32_t b = HarmonicBinOf(record, pitch, h);
        if (b == 0)
            continue;
        const int32_t d = std::abs(b - bin);
        if (d < best)
            best = d;
    }
    return best;
}

float NotchScore(const SalienceRecord& record, int32_t pitch, uint64_t mask)
{
    int32_t notes[kMaxListedNotes];
    const int count = std::min(ListNotesAscending(mask, notes, kMaxListedNotes), kMaxListedNotes);
    int kept = 0;
    int unexplained = 0;
    for (int h = 1; h <= 11; ++h)
    {
        const int32_t b = HarmonicBinOf(record, pitch, h);
        if (b == 0)
            continue;
        if (!IsHarmonicNotch(record, pitch, h, 2.0f))
        {
            ++kept;
            continue;
        }
        int explainers = 0;
        // Another note with a harmonic at most 9 bins away may account for the gap.
        for (int i = 0; i < count; ++i)
            if (notes[i] != pitch && NearestHarmonicDistance(record, notes[i], b) < 10)
                ++explainers;
        if (explainers == 0)
            ++unexplained;
    }
    // Notches that another note explains count on neither side. Eight kept harmonics and two
    // unexplained notches give 8 / 4 = 2.
    return float(kept) / (2.0f * float(unexplained));
}

float HarmonicShapeCheck(const SalienceRecord& record, int32_t pitch)
{
    float s[11] = {};
    float m[11] = {};
    for (int h = 1; h <= 10; ++h)
    {
        const int32_t b = HarmonicBinOf(record, pitch, h);
        s[h] = record.sharpSpectrum[b];
        m[h] = record.magnitude[b];
    }
    // Harmonics 1, 5 and 7 are multiples of neither 2 nor 3, so they are weak when the sound is
    // really an octave or a twelfth higher. If harmonic 2 is 1.0 and those three add up to 0.4,
    // the pitch is rejected, as 0.5 > 0.4.
    if (0.5f * std::max(s[2], s[3]) > s[1] + s[5] + s[7])
        return 0.0f;
    // Rejects a pitch only if harmonics 1, 7 and 9 all dip below their stronger companions; one
    // dip alone is tolerated.
    if (std::min(m[2], m[3]) > 2.0f * m[1] && std::min(m[6], m[8]) > 1.2f * m[7]
        && std::min(m[8], m[10]) > 1.2f * m[9])
        return 0.0f;
    return 1.0f;
}

float UpperPitchRatio(const SalienceRecord& record, int32_t pitch)
{
    // The twelfth above 72 is 91, the last pitch slot. The value 1 passes the limit of 0.9 in
    // CheckPitchCandidate.
    if (pitch > 72)
        return 1.0f;
    auto magnitudeOf = [&](int32_t p, int h) { return record.magnitude[HarmonicBinOf(record, p, h)]; };
    float own = 0.0f;
    for (int h = 1; h <= 11; ++h)
        own += magnitudeOf(pitch, h);
    float upper = 0.0f;
    for (int h = 1; h <= 8; ++h)
        upper += magnitudeOf(pitch + 12, h);
    // Only odd harmonics of the twelfth are added: its second lies at 6 times the fundamental,
    // which the octave's third harmonic has already covered.
    for (int h = 1; h <= 5; h += 2)
        upper += magnitudeOf(pitch + 19, h);
    return own / upper;
}

float FundamentalShare(const SalienceRecord& record, int32_t pitch)
{
    float sum = 0.0f;
    for (int h = 1; h <= 11; ++h)
        sum += record.sharpSpectrum[HarmonicBinOf(record, pitch, h)];
    const float first = record.sharpSpectrum[HarmonicBinOf(record, pitch, 1)];
    // Compares the fundamental with the mean harmonic: 0.6 against a sum of 3.0 over 10 harmonics
    // gives 2.
    return first / (sum / float(WalkLength(record, pitch)));
}

float FallingSlopeShare(const SalienceRecord& record, int32_t pitch)
{
    int hits = 0;
    int misses = 0;
    const int walk = WalkLength(record, pitch);
    for (int h = 1; h <= walk; ++h)
    {
        const int32_t b = record.harmonicBins[pitch][h];
        // Reads as 0 outside the spectrum, so the offsets need no range checks.
        auto s = [&](int offset) { return SharpAt(record, b + offset); };
        // A hit needs two downward steps in a row in a run of three bins that includes b: b-2 to
        // b, b-1 to b+1, or b to b+2. Equal values count as a step down, and a harmonic in a side
        // peak always misses.
        const bool hit = record.sidePeakMask[b] == 0.0f
                         && ((s(0) >= s(1) && (s(-1) >= s(0) || s(1) >= s(2)))
                             || (s(-1) >= s(0) && s(-2) >= s(-1)));
        if (hit)
            ++hits;
        else
            ++misses;
    }
    return float(hits) / float(hits + misses);
}

float NeighbourPeakShare(const SalienceRecord& record, int32_t pitch)
{
    int won = 0;
    int lost = 0;
    const int peakCount = int(record.peaks.size());
    const int walk = WalkLength(record, pitch);
    for (int h = 1; h <= walk; ++h)
    {
        const int32_t b = record.harmonicBins[pitch][h];
        const int32_t k = record.peakOfBin[b];
        // The harmonic's own bin is compared, not the top of its region, so a harmonic on a peak's
        // flank has a harder time.
        const float v = record.magnitude[b];
        if (k + 1 < peakCount)
            (v > record.magnitude[record.peaks[size_t(k + 1)]] ? won : lost) += 1;
        if (k > 0 && k - 1 < peakCount)
            (v > record.magnitude[record.peaks[size_t(k - 1)]] ? won : lost) += 1;
    }
    // Runs from 0 to 2, with 1 for an even result: six won and two lost give 1.5.
    return 2.0f * float(won) / float(won + lost);
}

float PitchSumPeakRatio(const SalienceRecord& record, int32_t pitch)
{
    // Exceeds 1 only when the pitch beats both semitone neighbours. A neighbour outside the pitch
    // slots counts as 0.
    return PitchSumOf(record, pitch)
           / std::max(PitchSumOf(record, pitch - 1), PitchSumOf(record, pitch + 1));
}

float FloorVote(const SalienceRecord& record, int32_t pitch, float limit)
{
    int above = 0;
    int below = 0;
    float best = 0.0f;
    auto share = [&] { return float(2 * above) / float(above + below); };
    const int walk = WalkLength(record, pitch);
    for (int h = 1; h <= walk; ++h)
    {
        const int32_t b = record.harmonicBins[pitch][h];
        const float v = record.cappedValues[pitch][h];
        const float f = record.noiseFloor[b];
        // Over a zero floor no ratio exists, so any positive value votes above but leaves best
        // unchanged.
        if (f > 0.0f)
        {
            const float r = v / f;
            (r > limit ? above : below) += 1;
            if (r > best)
                best = r;
        }
        else
        {
            (v > 0.0f ? above : below) += 1;
        }
        // Stops as soon as the lower harmonics are convincing, so weak high ones cannot spoil the
        // vote. One harmonic below the floor followed by four above ends here, as 4 / 2 > 1, with
        // 8 / 5 = 1.6.
        if (best > 1.2f && above >= 2 && above / 2 > below)
            return share();
    }
    // Without one harmonic clearly above the floor the vote is 0, however many were slightly above
    // it.
    return best > 1.2f ? share() : 0.0f;
}
