/*
 * Finds, in a list of peaks sorted by rising frequency with the root at entry 0, the best chain
 * whose spacings are about one to four times a candidate fundamental. Each peak extends the
 * best-scoring lower entry that fits; its own level raises the score and the level midway between
 * the two lowers it. The best chain is then traced back and its members refine the fundamental in
 * two weighted passes. A caller that tries many candidates on one list can run PeakLevels once and
 * pass the result in.
 */
#include "tracker/modules/HarmonicChain.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/DFTModule.h"

#include <algorithm>
#include <cmath>

namespace
{
// The head start lets a chain lose some score over weak links and still stay above 0, the limit
// for being extended. It is subtracted again from the result.
constexpr float kBaseScore = 100.0f; // the sentinel's score

int Nearest(double x) { return int(std::floor(x + 0.5)); }

// The four spacing bands, one to four times f0, each widened by 1 Hz: d matches band k when
// low[k] < d + 1 and d - 1 < high[k].
struct SpacingBands
{
    explicit SpacingBands(float f0)
    {
        // With f0 = 100 the first band is 97 to 103, so with the margin it accepts spacings
        // between 96 and 104 Hz.
        static constexpr float kLowFactors[] = { 0.97f, 1.97f, 2.97f, 3.97f };
        const float lowMargin = 0.97f * f0;
        for (int k = 0; k < 4; ++k)
        {
            low[k] = kLowFactors[k] * f0;
            high[k] = float(k + 2) * f0 - lowMargin;
        }
    }
    bool Match(float d) const
    {
        for (int k = 0; k < 4; ++k)
            if (low[k] < d + 1.0f && d - 1.0f < high[k])
                return true;
        return false;
    }
    // No band holds d, nor any larger spacing.
    bool Beyond(float d) const { return !(d - 1.0f < high[3]); }

    float low[4], high[4];
};

// The front end's level of a magnitude, with its threshold worked out once per chain.
struct LevelScale
{
    explicit LevelScale(const DFTModule& dft) : floorDB(dft.floorDB), threshold(std::pow(10.0, dft.floorDB / 20.0)) {}
    double operator()(double gain) const
    {
        // The floor maps to 0 and full scale to 1: with a floor of -60 dB, a gain of 0.1 gives
        // (-20 + 60) / 60 = 0.67. The threshold test also keeps zero away from the logarithm.
        return gain > threshold ? (20.0 * std::log10(gain) - floorDB) / -floorDB : 0.0;
    }
    double floorDB, threshold;
};

double Ratio(double a, double b) { return std::max(a, b) / std::min(a, b); }
}

double SumHarmonicMagnitudes(double x, const StageSpectrum& spectrum, double sampleRate) noexcept
{
    double sum = 0.0;
    for (int i = 1; i <= 7 && double(i) * x <= 5000.0; ++i)
        sum += std::sqrt(std::max(0.0, spectrum.Interpolated(double(i) * x * 4096.0 / sampleRate)));
    return sum;
}

void PeakLevels(const DFTModule& dft, const SelectedPeakList& peaks, double* levels) noexcept
{
    const LevelScale level(dft);
    for (int i = 0; i < peaks.size(); ++i)
        levels[i] = level(peaks[i].magnitude);
}

ChainResult FindHarmonicChain(const DFTModule& dft, const SelectedPeakList& peaks, const StageSpectrum& spectrum,
                              HarmonicChain& chain, float f0, double sampleRate, const double* knownLevels,
                              ChainOptions options) noexcept
{
    chain.clear();
    struct Entry
    {
        int predecessor = -1;
        float score = 0.0f;
    };
    Entry table[SelectedPeakList::capacity()];
    const int n = peaks.size();
    if (n > 0)
        table[0].score = kBaseScore;
    const double binsPerHz = 4096.0 / sampleRate;
    const SpacingBands bands(f0);
    const LevelScale level(dft);
    double ownLevels[SelectedPeakList::capacity()];
    if (knownLevels == nullptr)
        PeakLevels(dft, peaks, ownLevels);
    const double* levels = knownLevels != nullptr ? knownLevels : ownLevels;
    // Only entries with a score above 0 can be predecessors; they are kept in index order, so the
    // walk below meets them in falling frequency and stops once no band can hold the spacing.
    int alive[SelectedPeakList::capacity()];
    int aliveCount = 0;
    if (n > 0)
        alive[aliveCount++] = 0;
    for (int i = 1; i < n; ++i)
    {
        // Walking down, a later equal score is a lower index and wins.
        int best = -1;
        for (int k = aliveCount - 1; k >= 0; --k)
        {
            const int j = alive[k];
            const float d = peaks[i].frequency - peaks[j].frequency;
            if (bands.Beyond(d))
                break;
            if ((best < 0 || table[j].score >= table[best].score) && bands.Match(d))
                best = j;
        }
        // A peak that fits no predecessor keeps score 0 and cannot be extended, so every chain
        // goes back to the root.
        if (best < 0)
            continue;
        const float d = peaks[i].frequency - peaks[best].frequency;
        const double between = spectrum.Interpolated((double(peaks[best].frequency) + double(d) / 2.0) * binsPerHz);
        table[i].predecessor = best;
        // A level of 0.8 with 0.3 in the gap adds 0.5; a gap louder than the peak lowers the
        // score.
        table[i].score = float(levels[i] + table[best].score - level(between));
        if (table[i].score > 0.0f)
            alive[aliveCount++] = i;
    }

    int bestEntry = -1;
    for (int i = 0; i < n; ++i)
        if (table[i].score > kBaseScore && (bestEntry < 0 || table[i].score > table[bestEntry].score))
            bestEntry = i;
    const float bestScore = bestEntry >= 0 ? table[bestEntry].score : kBaseScore;
    ChainResult result;
    result.score = bestScore - kBaseScore;
    // The root is left out of the chain. With no entry above the base score, the index is -1 and
    // the chain stays empty.
    for (int i = bestEntry; i > 0; i = table[i].predecessor)
        chain.push_back(peaks[i]);

    // The chain was collected downwards; the estimates walk it upwards.
    double weighted = 0.0, weights = 0.0;
    for (int k = chain.size() - 1; k >= 0; --k)
    {
        const StagePeak& p = chain[k];
        // Each member divided by its harmonic number votes for a fundamental: with f0 = 100, a
        // peak at 202 counts as harmonic 2 and votes for 101. A peak below half of f0 rounds to 0
        // and must be skipped before the division.
        const int h = Nearest(double(p.frequency) / double(f0));
        if (h <= 0)
            continue;
        const double l = level(p.magnitude);
        weighted += double(HzToPitch(p.frequency / float(h))) * l;
        weights += l;
    }
    double c = weights > 0.0 ? PitchToHz(weighted / weights) : 0.0;
    if (c > 20.0)
    {
        weighted = weights = 0.0;
        for (int k = chain.size() - 1; k >= 0; --k)
        {
            const StagePeak& p = chain[k];
            const int h = Nearest(double(p.frequency) / c);
            // Members are renumbered from the first estimate and those 2 % or more off are
            // dropped: at c = 101, a third harmonic at 310 gives 103.3, a ratio of 1.023, and
            // goes.
            if (h <= 0 || !(Ratio(double(p.frequency) / h, c) < 1.02))
                continue;
            const double l = level(p.magnitude);
            weighted += double(HzToPitch(p.frequency / float(h))) * l;
            weights += l;
        }
        // If no member carries weight here, the first estimate stands.
        if (weights > 0.0)
            c = PitchToHz(weighted / weights);
    }
    result.fundamental = float(c);
    // The octave test refuses a strength when the harmonics of 2c hold as much as those of c,
    // since the true note is then likely the octave above. The fundamental is reported either way.
    if (c > 20.0
        && (!options.octaveTest
            || SumHarmonicMagnitudes(c, spectrum, sampleRate) > SumHarmonicMagnitudes(2.0 * c, spectrum, sampleRate)))
        result.strength = float(std::sqrt(c) * double(bestScore - kBaseScore));
    if (options.byMagnitude)
        std::sort(chain.begin(), chain.end(), [](const StagePeak& a, const StagePeak& b) {
            return a.magnitude != b.magnitude ? a.magnitude > b.magnitude : a.frequency < b.frequency;
        });
    return result;
}
