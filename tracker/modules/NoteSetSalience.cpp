/*
 * Scores a note set against a hop's spectrum and decides whether the strongest note is accepted.
 * NoteSetSalience keeps the best harmonic magnitude of each region and sums the square roots;
 * AcceptCandidate weighs a salience against the region-maximum sum. The candidates one call stores
 * are what the next call needs before it can accept.
 */
#include "tracker/modules/NoteSetSalience.h"

#include "modules/framework/NoteConversions.h"

#include <algorithm>
#include <cmath>

namespace
{
int Nearest(double x) { return int(std::floor(x + 0.5)); }
}

double NoteSetSalience(PitchSet notes, const StageSpectrum& spectrum, const RegionMap& regions,
                       double sampleRate) noexcept
{
    constexpr int kMostNotes = 6;
    constexpr int kMostHarmonics = 11;
    if (notes.size() > kMostNotes)
        return 0.0;
    float regionScore[kRegionCount] = {};
    for (float note : notes)
    {
        const double f = PitchToHz(double(Nearest(note)));
        // A fundamental of 659 Hz gives 3000 / 659 = 4.55, rounded to 5, so the last harmonic can
        // lie above 3000 Hz.
        const int harmonics = std::min(Nearest(3000.0 / f), kMostHarmonics);
        for (int k = 1; k <= harmonics; ++k)
        {
            const double x = double(k) * f * 4096.0 / sampleRate;
            const int r = regions.At(Nearest(x));
            // The first harmonic outside the regions ends this note; its higher ones are not
            // tried.
            if (r < 0 || r >= kRegionCount)
                break;
            regionScore[r] = std::max(regionScore[r], float(spectrum.Interpolated(x)));
        }
    }
    double sum = 0.0;
    for (float s : regionScore)
        sum += std::sqrt(double(s));
    return sum;
}

void AcceptCandidate(const CandidateDecision& d, CandidateNoteSets& stored, CandidateNoteSets& hop,
                     PitchSet& accepted) noexcept
{
    constexpr float kLeastRatio = 0.2f;
    constexpr float kLeastChainLength = 5.0f;
    hop.clear();
    if (d.hasStrongest)
        if (float* score = hop.FindOrCreate(PitchSet { float(d.strongestNote) }))
            *score = float(d.salience);
    for (auto& e : hop)
    {
        float accumulated = 0.0f;
        bool first = true;
        // The previous call zeroed the stored scores, so a stored candidate adds nothing; with
        // none stored the score becomes 0 and fails the ratio test.
        for (const auto& p : stored)
        {
            const float v = e.score + p.score;
            if (first || v >= accumulated)
                accumulated = v;
            first = false;
        }
        e.score = accumulated;
    }
    const CandidateNoteSets::Entry* best = nullptr;
    for (const auto& e : hop)
        if (best == nullptr || e.score >= best->score)
            best = &e;
    const float bestScore = best != nullptr ? best->score : 0.0f;
    // Stored before the tests, so a rejected candidate still counts as the previous one in the
    // next hop.
    stored = hop;
    const float ratio = float(double(bestScore) / std::max(d.regionMaximumSum, 0.00001));
    accepted = best != nullptr ? best->set : PitchSet {};
    if (!d.hasStrongest || ratio < kLeastRatio || d.smoothedChainLength < kLeastChainLength)
        accepted.clear();
    for (auto& e : stored)
        e.score = 0.0f;
}
