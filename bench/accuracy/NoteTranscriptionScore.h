#pragma once
// Note transcription scores in the manner of mir_eval: a note played (reference) and a note put
// out (estimate) match when their pitches are the same MIDI note (within 50 cents) and their
// onsets lie within 50 ms; with offsets, when the offsets also lie within 20 % of the played
// note's length or 50 ms, whichever is larger. Matching is one-to-one, closest onsets first (a
// greedy stand-in for mir_eval's maximum matching; both agree where pairs do not compete).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace accuracy
{
struct Note
{
    double onset = 0.0, offset = 0.0;
    int note = 0;
};

struct Scores
{
    int played = 0, heard = 0;
    double precision = NAN, recall = NAN, f1 = NAN, f1Offsets = NAN;
    double medianDelayMs = NAN, p90DelayMs = NAN;
    double octaveErrorPercent = NAN;   // of the notes put out
    double semitoneErrorPercent = NAN; // the same for notes a semitone from a sounding one
    // Of the notes played: unmatched notes out that restart a played note already sent, and
    // those a harmonic (+12, +19, +24, +28, +31, +34) or a sub-harmonic (-12, -19, -24, -28) away
    // from a sounding note with none sounding at their own pitch.
    double retriggerPercent = NAN, harmonicGhostPercent = NAN, subharmonicGhostPercent = NAN;
    double precisionWithin200Ms = NAN; // a note out up to 200 ms after its onset counts as right
};

inline double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

inline double F1(int matched, int played, int heard)
{
    const double p = heard > 0 ? double(matched) / heard : 0.0, r = played > 0 ? double(matched) / played : 0.0;
    return p + r > 0.0 ? 2.0 * p * r / (p + r) : 0.0;
}

// Pairs reference and estimate one-to-one; with offsets the offset test joins the onset test.
// lateBy: how late a note out may start (early, always 50 ms).
inline std::vector<std::pair<size_t, size_t>> Match(const std::vector<Note>& ref, const std::vector<Note>& est,
                                                   bool withOffsets, double lateBy = 0.05)
{
    struct Candidate
    {
        double distance;
        size_t r, e;
    };
    std::vector<Candidate> candidates;
    for (size_t r = 0; r < ref.size(); ++r)
        for (size_t e = 0; e < est.size(); ++e)
        {
            if (ref[r].note != est[e].note || est[e].onset < ref[r].onset - 0.05 || est[e].onset > ref[r].onset + lateBy)
                continue;
            const double tolerance = std::max(0.05, 0.2 * (ref[r].offset - ref[r].onset));
            if (withOffsets && std::fabs(est[e].offset - ref[r].offset) > tolerance)
                continue;
            candidates.push_back({ std::fabs(est[e].onset - ref[r].onset), r, e });
        }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::vector<bool> refUsed(ref.size()), estUsed(est.size());
    std::vector<std::pair<size_t, size_t>> pairs;
    for (const Candidate& c : candidates)
        if (!refUsed[c.r] && !estUsed[c.e])
        {
            refUsed[c.r] = estUsed[c.e] = true;
            pairs.push_back({ c.r, c.e });
        }
    return pairs;
}

inline Scores Score(const std::vector<Note>& ref, const std::vector<Note>& est)
{
    Scores s;
    s.played = int(ref.size());
    s.heard = int(est.size());
    const auto pairs = Match(ref, est, false);
    const int matched = int(pairs.size());
    s.precision = s.heard > 0 ? double(matched) / s.heard : 0.0;
    s.recall = s.played > 0 ? double(matched) / s.played : 0.0;
    s.f1 = F1(matched, s.played, s.heard);
    s.f1Offsets = F1(int(Match(ref, est, true).size()), s.played, s.heard);
    std::vector<double> delays;
    std::vector<bool> estMatched(est.size());
    for (const auto& [r, e] : pairs)
    {
        delays.push_back(1000.0 * (est[e].onset - ref[r].onset));
        estMatched[e] = true;
    }
    s.medianDelayMs = Quantile(delays, 0.5);
    s.p90DelayMs = Quantile(delays, 0.9);
    // An unmatched note out whose onset falls while a played note sounds some interval away and
    // none sounds at its own pitch (a note played again late is no interval error).
    const auto apartFromSounding = [&](size_t e, auto isInterval) {
        for (const Note& r : ref)
            if (isInterval(std::abs(est[e].note - r.note)) && est[e].onset >= r.onset - 0.05 && est[e].onset <= r.offset)
                return true;
        return false;
    };
    int octaves = 0, semitones = 0;
    for (size_t e = 0; e < est.size(); ++e)
        if (!estMatched[e] && !apartFromSounding(e, [](int apart) { return apart == 0; }))
        {
            octaves += apartFromSounding(e, [](int apart) { return apart == 12 || apart == 24 || apart == 36; }) ? 1 : 0;
            semitones += apartFromSounding(e, [](int apart) { return apart == 1; }) ? 1 : 0;
        }
    s.octaveErrorPercent = s.heard > 0 ? 100.0 * octaves / s.heard : 0.0;
    s.semitoneErrorPercent = s.heard > 0 ? 100.0 * semitones / s.heard : 0.0;

    std::vector<bool> refSent(ref.size());
    std::vector<double> sentAt(ref.size());
    for (const auto& [r, e] : pairs)
    {
        refSent[r] = true;
        sentAt[r] = est[e].onset;
    }
    const auto isHarmonic = [](int apart) {
        return apart == 12 || apart == 19 || apart == 24 || apart == 28 || apart == 31 || apart == 34;
    };
    const auto isSubharmonic = [](int apart) { return apart == -12 || apart == -19 || apart == -24 || apart == -28; };
    const auto sounding = [&](const Note& r, double t) { return t >= r.onset - 0.05 && t <= r.offset; };
    int retriggers = 0, harmonics = 0, subharmonics = 0;
    for (size_t e = 0; e < est.size(); ++e)
    {
        if (estMatched[e])
            continue;
        bool restart = false, samePitch = false, harmonic = false, subharmonic = false;
        for (size_t r = 0; r < ref.size(); ++r)
        {
            if (!sounding(ref[r], est[e].onset))
                continue;
            const int apart = est[e].note - ref[r].note;
            samePitch = samePitch || apart == 0;
            restart = restart || (apart == 0 && refSent[r] && sentAt[r] < est[e].onset);
            harmonic = harmonic || isHarmonic(apart);
            subharmonic = subharmonic || isSubharmonic(apart);
        }
        retriggers += restart ? 1 : 0;
        harmonics += !samePitch && harmonic ? 1 : 0;
        subharmonics += !samePitch && !harmonic && subharmonic ? 1 : 0;
    }
    const double percentOfPlayed = s.played > 0 ? 100.0 / s.played : 0.0;
    s.retriggerPercent = retriggers * percentOfPlayed;
    s.harmonicGhostPercent = harmonics * percentOfPlayed;
    s.subharmonicGhostPercent = subharmonics * percentOfPlayed;
    s.precisionWithin200Ms = s.heard > 0 ? double(Match(ref, est, false, 0.2).size()) / s.heard : 0.0;
    return s;
}
} // namespace accuracy
