/*
 * Does the per-hop arithmetic around a recognizer's note decision. Spectrum magnitudes are
 * log-compressed and power histories become growth ratios, while hold counters keep notes out of a
 * 64-bit note set. New notes that are buried in the noise floor, or explained by a sounding note's
 * partials, are returned as sets for the caller to act on. The free functions keep no state, so
 * counters and histories belong to the caller.
 */
#include "tracker/frontend/RecognizerHopSteps.h"

#include <algorithm>
#include <cmath>

float LogCompressed(float magnitude)
{
    // At magnitude 0 the logarithm is a hair below -1, and the max clips the tiny negative
    // remainder to exactly 0. Magnitude 3 gives (ln 1.368 + 1) / 1.5, about 0.88.
    constexpr double kInverseE = 0.3678794411713131;
    return float(std::max(0.0, (std::log(double(magnitude) / 3.0 + kInverseE) + 1.0) / 1.5));
}

void LogCompressedBins::Reset(const float* spectrum)
{
    source = spectrum;
    // Clearing the flags is enough: an old value is not read while its flag is false.
    std::fill(std::begin(known), std::end(known), false);
}

void GrowthRatios(const PitchHistory& power, float* growth)
{
    constexpr int32_t kGrowthSpan = 11;
    std::fill(growth, growth + kLowestAnalysedPitch, 0.0f);
    for (int32_t p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
        growth[p] = power.At(p, 0) / power.At(p, kGrowthSpan);
}

void FillCandidateSums(const SalienceRecord& record, float* perNote)
{
    // Pitches without a candidate must read 0. If a pitch occurs twice, the later sum stands.
    std::fill(perNote, perNote + 128, 0.0f);
    for (const PitchSum& c : record.candidates)
        if (c.pitch >= 0 && c.pitch < 128)
            perNote[c.pitch] = c.sum;
}

void ClearHistory(PitchHistory& history)
{
    // For the next 11 hops GrowthRatios divides by these zeros.
    for (int i = 0; i < kPitchHistoryHops; ++i)
        history.PushZeros();
}

void CountDownHolds(int32_t* holdCounters)
{
    // A counter of 3 runs 2, 1, 0, and WithoutHeld lets the note through at 0.
    for (int32_t p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
        holdCounters[p] = holdCounters[p] > 1 ? holdCounters[p] - 1 : 0;
}

uint64_t WithoutHeld(uint64_t noteSet, const int32_t* holdCounters)
{
    for (int32_t p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
        if (holdCounters[p] > 0)
            noteSet &= ~NoteBit(p);
    return noteSet;
}

uint64_t NotesOnTheNoiseFloor(uint64_t newNotes, const int32_t* clearPartials)
{
    uint64_t buried = 0;
    for (int32_t p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
        if ((newNotes & NoteBit(p)) != 0 && !HeardOverNoiseFloor(clearPartials[p]))
            buried |= NoteBit(p);
    return buried;
}

void DropOnsetsOnTheNoiseFloor(float* onset, const int32_t* clearPartials)
{
    for (int32_t p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
        if (!HeardOverNoiseFloor(clearPartials[p]))
            onset[p] = 0.0f;
}

namespace
{
struct Subharmonic
{
    int32_t semitones;
    int multiple; // the sounding note's fundamental as a partial of the lower note
};
// The semitones are 12 * log2(multiple) rounded: 19.02 for 3, 27.86 for 5.
constexpr Subharmonic kSubharmonics[] = {{12, 2}, {19, 3}, {24, 4}, {28, 5}};
constexpr int kOwnPartialsChecked = 6;

// The amplitude at a bin or either neighbour, where a partial's peak may lie.
float PeakNear(const float* amplitude, int32_t bin)
{
    // A partial outside the spectrum counts as silent.
    if (bin <= 0 || bin >= kSalienceBins)
        return 0.0f;
    float peak = amplitude[bin];
    if (bin > 1)
        peak = std::max(peak, amplitude[bin - 1]);
    if (bin + 1 < kSalienceBins)
        peak = std::max(peak, amplitude[bin + 1]);
    return peak;
}

bool ShowsOwnPartials(const SalienceRecord& record, const float* amplitude, int32_t note, int multiple)
{
    float own = 0.0f, shared = 0.0f;
    for (int h = 1; h <= kOwnPartialsChecked; ++h)
    {
        const float a = PeakNear(amplitude, HarmonicBinOf(record, note, h));
        float& sum = h % multiple == 0 ? shared : own;
        sum = std::max(sum, a);
    }
    // Own 0.5 against shared 1.0 misses the 0.6 share; if both are 0 the test passes.
    return own >= kOwnPartialsShare * shared;
}
} // namespace

uint64_t SubharmonicGhosts(const SalienceRecord& record, const float* amplitude, uint64_t newNotes, uint64_t sounding)
{
    uint64_t ghosts = 0;
    for (int32_t n = kLowestAnalysedPitch; n <= kHighestAnalysedPitch; ++n)
    {
        if ((newNotes & NoteBit(n)) == 0)
            continue;
        // One unexplained match is enough: new note 40 under sounding 52 is tested with multiple
        // 2.
        for (const Subharmonic& s : kSubharmonics)
            if (n + s.semitones <= kHighestAnalysedPitch && (sounding & NoteBit(n + s.semitones)) != 0
                && !ShowsOwnPartials(record, amplitude, n, s.multiple))
            {
                ghosts |= NoteBit(n);
                break;
            }
    }
    return ghosts;
}
