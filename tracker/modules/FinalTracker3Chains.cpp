// The duophonic stage's chain step: harmonic chains on a grid of three points per semitone, the
// per-note table, the meter, the two strongest notes and their rivals.
#include "tracker/modules/FinalTracker3Module.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/DFTModule.h"

#include <algorithm>
#include <cmath>

namespace
{
int Nearest(double x) { return int(std::floor(x + 0.5)); }

constexpr int kLowestStoredNote = 28;
constexpr float kLowestFundamentalHz = 20.0f;
constexpr float kSharedPeakHz = 20.0f;  // a peak this close to the reference chain's is explained
constexpr float kLongSpectrumPitch = 40.0f; // grid points up to here search S0 after S1, above S2

// Keeps the two largest values (strictly greater replaces; 0 never enters).
void KeepTwoLargest(RivalNote (&best)[2], float value, float fundamentalHz)
{
    if (!(value > 0.0f))
        return;
    // The old best moves down before it is overwritten: the values 3, 5, 4 leave 5 and 4.
    if (value > best[0].energy)
    {
        best[1] = best[0];
        best[0] = { value, fundamentalHz };
    }
    else if (value > best[1].energy)
        best[1] = { value, fundamentalHz };
}

// The notes of the range whose chains explain most of what the reference chain leaves unexplained.
void FindRivals(const FinalTracker3State& st, float referenceHz, int lowest, int highest, RivalNote (&rivals)[2])
{
    // Cleared before the early return, so a missing reference leaves no rivals of an earlier hop.
    rivals[0] = rivals[1] = RivalNote {};
    if (!(referenceHz > 0.0f))
        return;
    // TrackChains files chains by the same rounding, so this row holds the reference's own chain.
    const int referenceNote = std::clamp(Nearest(HzToPitch(referenceHz)), 0, FinalTracker3State::kNotes - 1);
    const HarmonicChain& reference = st.entries[referenceNote].chain;
    for (int n = lowest; n <= highest; ++n)
    {
        // The reference note needs no special case: all its peaks are shared with itself, its
        // unexplained part is 0, and KeepTwoLargest drops a 0.
        const NoteEntry& e = st.entries[n];
        if (!(e.fundamentalHz > kLowestFundamentalHz) || e.chain.size() == 0)
            continue;
        double total = 0.0, unexplained = 0.0;
        for (const StagePeak& p : e.chain)
        {
            const double root = std::sqrt(double(p.magnitude));
            total += root;
            bool shared = false;
            for (const StagePeak& q : reference)
                shared = shared || std::fabs(p.frequency - q.frequency) < kSharedPeakHz;
            if (!shared)
                unexplained += root;
        }
        const double rootHz = std::sqrt(double(e.fundamentalHz));
        // The value is unexplained times total times the fundamental. With magnitudes 4 and 9 the
        // roots are 2 and 3; if only the 9 is unshared, at 100 Hz this gives (3 * 10) * (5 * 10) =
        // 1500.
        KeepTwoLargest(rivals, float(unexplained * rootHz) * float(total * rootHz), e.fundamentalHz);
    }
}
}

ChainResult FinalTracker3Module::FindHarmonicChain(const DFTModule& dft, const SelectedPeakList& peaks,
                                                   const StageSpectrum& spectrum, HarmonicChain& chain, float f0,
                                                   double rate, const double* levels) noexcept
{
    ChainOptions options;
    options.octaveTest = false;
    options.byMagnitude = false;
    // The leading :: reaches the free function; a plain name would find this member, which takes
    // no options.
    return ::FindHarmonicChain(dft, peaks, spectrum, chain, f0, rate, levels, options);
}

// Accepts a chain that holds the fundamental itself, or at least two members at the 3rd, 5th or
// 7th harmonic. With est at 100 Hz, peaks at 300 and 500 pass, but 200, 400 and 600 fail, since
// they fit a fundamental of 200 just as well.
bool FinalTracker3Module::AcceptChain(const HarmonicChain& chain, float est) noexcept
{
    if (chain.size() == 0 || !(est > 0.0f))
        return false;
    int odd = 0;
    // The chain runs from its highest member down; the walk goes up.
    for (int i = chain.size() - 1; i >= 0; --i)
    {
        const int k = Nearest(double(chain[i].frequency) / double(est));
        if (k == 1)
            return true;
        // Frequencies only rise from here on, so no later member can still count.
        if (k > 7)
            break;
        if (k == 3 || k == 5 || k == 7)
            ++odd;
    }
    return odd >= 2;
}

void FinalTracker3Module::TrackChains(FinalTracker3State& st, int lowest, int highest) const noexcept
{
    for (NoteEntry& e : st.entries)
    {
        e.chainScore = e.strength = e.fundamentalHz = 0.0f;
        e.chain.clear();
    }
    // Without a front end the table stays empty, yet the steps after this block still run, so the
    // smoothed lengths decay and the strongest notes are reset.
    if (dft != nullptr)
    {
        PeakLevels(*dft, st.l0, st.l0Levels);
        PeakLevels(*dft, st.l1, st.l1Levels);
        PeakLevels(*dft, st.l2, st.l2Levels);
        // From 40 the grid goes on at about 40.33 and 40.67, so several points can lead to one
        // row.
        for (float p = float(lowest); p <= float(highest); p = float(double(p) + 1.0 / 3.0))
        {
            const float f0 = float(PitchToHz(double(p)));
            HarmonicChain* chains = st.trialChains;
            ChainResult current;
            int chosen = -1;
            const ChainResult first = FindHarmonicChain(*dft, st.l1, st.s1, chains[0], f0, sampleRate, st.l1Levels);
            // A chain that fails AcceptChain leaves current untouched, so it cannot outscore the
            // second search; chosen stays -1 until a chain passes.
            if (first.score > 0.0f && AcceptChain(chains[0], first.fundamental))
                current = first, chosen = 0;
            const bool longSpectrum = p <= kLongSpectrumPitch;
            const ChainResult second = longSpectrum
                ? FindHarmonicChain(*dft, st.l0, st.s0, chains[1], f0, sampleRate, st.l0Levels)
                : FindHarmonicChain(*dft, st.l2, st.s2, chains[1], f0, sampleRate, st.l2Levels);
            if (second.score > current.score && AcceptChain(chains[1], second.fundamental))
                current = second, chosen = 1;
            if (chosen < 0)
                continue;
            const int n = Nearest(HzToPitch(current.fundamental));
            // Both bounds guard the table index. An equal strength does not replace, so the first
            // grid point to reach it keeps the row.
            if (n < kLowestStoredNote || n >= FinalTracker3State::kNotes || !(current.strength > st.entries[n].strength))
                continue;
            NoteEntry& e = st.entries[n];
            e.chainScore = current.score;
            e.chain = chains[chosen];
            e.strength = current.strength;
            e.fundamentalHz = current.fundamental;
        }
    }

    float largestScore = 0.0f;
    for (int n = 0; n < FinalTracker3State::kNotes; ++n)
    {
        NoteEntry& e = st.entries[n];
        // The candidate step cuts this value to a whole number as the note's history. After one
        // chain of 6 peaks it reads 6, 3, 1.5, 0.75, so the history is gone at the third empty
        // hop.
        e.smoothedChainLength = e.smoothedChainLength * 0.5f + float(e.chain.size());
        if (n >= 1)
            largestScore = std::max(largestScore, e.chainScore);
    }
    // Relaxed order is enough because the meter value stands alone and announces no other data.
    st.meterLevel.store(0.5f * largestScore, std::memory_order_relaxed);

    StrongestNotes& out = st.strongest;
    out = StrongestNotes {};
    for (const NoteEntry& e : st.entries)
    {
        if (!(e.strength > 0.0f))
            continue;
        if (e.strength > out.best1.strength)
        {
            out.best2 = out.best1;
            out.best1 = { e.strength, e.fundamentalHz };
        }
        else if (e.strength > out.best2.strength)
            out.best2 = { e.strength, e.fundamentalHz };
    }
    // The rivals are read from the finished table, so this must follow the grid loop and the
    // choice of the two strongest notes.
    FindRivals(st, out.best1.fundamentalHz, lowest, highest, out.rivalsOfBest1);
    FindRivals(st, out.best2.fundamentalHz, lowest, highest, out.rivalsOfBest2);
}
