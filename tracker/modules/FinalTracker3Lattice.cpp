// The candidate step of the duophonic stage: which combination of notes sounds in this hop.
#include "tracker/modules/FinalTracker3Module.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/VectorMath.h"
#include "tracker/modules/DuoStageMath.h"

#include <algorithm>
#include <cmath>

using duostage::Nearest;
using duostage::NoteRow;

namespace
{
constexpr float kSilenceSalience = 0.1f;
constexpr int kMostCarriedSets = 5;
constexpr float kHighRangeHz = 110.0f; // above it a lone strong note is scored on the short window
constexpr float kLeastRivalEnergy = 0.02f;
constexpr double kLeastFundamentalShare = 0.2;
constexpr int kLowestRelative = 28;
constexpr float kNovelBase = 3.0f;
constexpr float kPitchTolerance = 0.5f;
constexpr double kAttackRise = 8.0;        // short-window energy over the hop before: an attack
constexpr int kAttackHops = 3;            // further rises within them belong to the same attack
constexpr double kRecoveryRise = 2.0;      // over the least since a voice faded: sounding again
constexpr double kReturnRise = 16.0;       // over that least: a new note's attack, however soft
constexpr double kStoppingShare = 0.25;    // of the hop before's energy: a sound that stops
constexpr double kResolvingPeriods = 2.25; // periods after the attack before a new pitch reads true

float P(float hz) { return HzToPitch(hz); }

int ChainHistory(const FinalTracker3State& st, float pitch)
{
    return int(st.entries[NoteRow(pitch, FinalTracker3State::kNotes)].smoothedChainLength);
}

// A chain of one peak says nothing of its fundamental: after an attack it is most often one
// harmonic of a lower note whose other harmonics have not risen yet.
bool LonePeak(const FinalTracker3State& st, float pitch)
{
    return st.hopsSinceAttack < FinalTracker3State::kNoAttack
        && st.entries[NoteRow(pitch, FinalTracker3State::kNotes)].chain.size() < 2;
}

void Insert(CandidateNoteSets& m, const PitchSet& set, double salience)
{
    if (float* value = m.FindOrCreate(set))
        *value = float(salience);
}

bool HoldsNearest(const PitchSet& set, int note)
{
    for (float p : set)
        if (Nearest(p) == note)
            return true;
    return false;
}
}

void FinalTracker3Module::ClockAttack(FinalTracker3State& st) noexcept
{
    double energy = 0.0;
    const float* s = st.s2.Data();
    for (int b = 0; b < 2048; ++b)
        energy += double(s[b]) * double(s[b]);
    // Rises in the first hops of an attack belong to it; the clock runs from its first hop.
    if (energy > kAttackRise * st.shortWindowEnergy && st.hopsSinceAttack > kAttackHops)
    {
        st.hopsSinceAttack = 0;
        st.voiceFaded = false;
        st.attackLowestHz = 0.0f;
    }
    else if (st.hopsSinceAttack < FinalTracker3State::kNoAttack)
        ++st.hopsSinceAttack;
    if (st.voiceFaded)
        st.fadedEnergy = std::min(st.fadedEnergy, energy);
    // A sound still doubling from hop to hop after a voice faded is the swell of a note whose
    // attack has not come yet: its readings wait as a fading sound's do.
    st.fading = st.voiceFaded
                && (!(energy > kRecoveryRise * st.fadedEnergy) || energy > kRecoveryRise * st.shortWindowEnergy);
    st.stopping = energy < kStoppingShare * st.shortWindowEnergy;
    // A bowed or fingered note after a faded one may swell over several hops, none of them an
    // eightfold rise: risen far above what was left of the faded sound, it is an attack all the
    // same, and its first readings wait for its harmonics as any attack's do.
    if (st.voiceFaded && energy > kReturnRise * st.fadedEnergy && st.hopsSinceAttack > kAttackHops)
    {
        st.hopsSinceAttack = 0;
        st.voiceFaded = false;
        st.attackLowestHz = 0.0f;
    }
    st.shortWindowEnergy = energy;
}

bool FinalTracker3Module::HarmonicsResolved(const FinalTracker3State& st, float pitch) const noexcept
{
    if (st.hopsSinceAttack >= FinalTracker3State::kNoAttack)
        return true;
    const double heard = double(st.hopsSinceAttack) * double(kHop); // samples since the attack
    return heard * PitchToHz(double(pitch)) >= kResolvingPeriods * sampleRate;
}

bool FinalTracker3Module::LatticeHasPitches(const NoteSetLattice& lattice, const PitchSet& pitches) noexcept
{
    for (float q : pitches)
    {
        bool found = false;
        for (const LatticeEntry& e : lattice)
            for (float p : e.set)
                found = found || std::abs(p - q) < kPitchTolerance;
        if (!found)
            return false;
    }
    return true;
}

void FinalTracker3Module::FormCandidates(FinalTracker3State& st, CandidateNoteSets& m) const noexcept
{
    m.clear();
    Insert(m, PitchSet {}, kSilenceSalience);

    // The best carried single (or silence), and the two best scores of the last lattice.
    const LatticeEntry* bestSmall = nullptr;
    float largest = 0.0f, second = 0.0f;
    for (const LatticeEntry& e : st.latticeNow)
    {
        if (e.set.size() <= 1 && e.score > 0.0f && (bestSmall == nullptr || e.score > bestSmall->score))
            bestSmall = &e;
        if (e.score > largest)
        {
            second = largest;
            largest = e.score;
        }
        else if (e.score > second)
            second = e.score;
    }
    if (bestSmall != nullptr)
    {
        const double s = Salience(st, bestSmall->set);
        if (s > 0.0)
            Insert(m, bestSmall->set, s);
    }
    for (const LatticeEntry& e : st.latticeNow)
    {
        if (m.size() >= kMostCarriedSets)
            break;
        if (!(e.score >= second && e.score > 0.0f))
            continue;
        const double s = Salience(st, e.set);
        if (s > 0.0)
            Insert(m, e.set, s);
    }

    const StrongestNotes& sn = st.strongest;
    const auto alone = [&](const StrongNote& best, bool present) {
        const PitchSet set { P(best.fundamentalHz) };
        if (best.fundamentalHz > kHighRangeHz)
            Insert(m, set, NoteSetSalience(sampleRate, set, st.s2, st.r2));
        else if (present)
            Insert(m, set, Salience(st, set));
    };
    alone(sn.best1, sn.best1.strength > 0.0f);
    alone(sn.best2, sn.best2.fundamentalHz > 0.0f);

    const auto pairs = [&](const StrongNote& best, const RivalNote (&rivals)[2]) {
        if (!(best.strength > 0.0f && rivals[0].energy > kLeastRivalEnergy))
            return;
        const float b = P(best.fundamentalHz), r0 = P(rivals[0].fundamentalHz);
        const PitchSet first { b, r0 };
        Insert(m, first, Salience(st, first));
        if (!(rivals[1].energy > kLeastRivalEnergy))
            return;
        const float r1 = P(rivals[1].fundamentalHz);
        const PitchSet withSecond { b, r1 }, rivalsTogether { r0, r1 };
        Insert(m, withSecond, Salience(st, withSecond));
        Insert(m, rivalsTogether, Salience(st, rivalsTogether));
    };
    pairs(sn.best1, sn.rivalsOfBest1);
    pairs(sn.best2, sn.rivalsOfBest2);
}

bool FinalTracker3Module::FlagsCandidate(const FinalTracker3State& st, const PitchSet& c) const noexcept
{
    const double binsPerHz = 4096.0 / sampleRate;
    const auto single = [&](float q) { return float(Salience(st, PitchSet { q })); };
    for (float q : c)
    {
        const float f = float(PitchToHz(double(q)));
        if (f > 0.0f && std::isfinite(f))
        {
            const double below = 10000.0 / double(f);
            const int most = below < 11.0 ? int(below) : 11;
            double total = 0.0, part = 0.0;
            for (int k = 1; k <= most; ++k)
            {
                const double a = std::sqrt(std::max(0.0, st.s1.Interpolated(double(float(k) * f) * binsPerHz)));
                total += a;
                if (k == 1 || k == 5 || k == 7)
                    part += a;
            }
            const double share = total < 0.001 ? 0.0 : part / total;
            if (share < kLeastFundamentalShare)
                return true;
        }
        const float own = single(q);
        if (q - 19.0f >= float(kLowestRelative)
            && Median3(single(q - 7.0f), single(q - 12.0f), single(q - 19.0f)) > own)
            return true;
        if (Median3(single(q + 7.0f), single(q + 12.0f), single(q + 19.0f)) > own)
            return true;
    }
    return false;
}

void FinalTracker3Module::LinkCandidates(FinalTracker3State& st, const CandidateNoteSets& m,
                                         NoteSetLattice& n) const noexcept
{
    n.clear();
    // A strong note of the hop, or the lowest one read since the attack, whose harmonics are not
    // yet resolved may be what a higher reading is made of: until it resolves, no new pitch enters.
    const auto resolvedNote = [&](const StrongNote& note) {
        return !(note.fundamentalHz > 0.0f) || HarmonicsResolved(st, HzToPitch(note.fundamentalHz));
    };
    for (const StrongNote& note : { st.strongest.best1, st.strongest.best2 })
        if (note.fundamentalHz > 0.0f && st.hopsSinceAttack < FinalTracker3State::kNoAttack
            && (st.attackLowestHz == 0.0f || note.fundamentalHz < st.attackLowestHz))
            st.attackLowestHz = note.fundamentalHz;
    const bool settled = !st.fading && resolvedNote(st.strongest.best1) && resolvedNote(st.strongest.best2)
                         && resolvedNote(StrongNote { 0.0f, st.attackLowestHz });
    for (const ScoredPitchSet& candidate : m)
    {
        const PitchSet& c = candidate.set;
        const float s = candidate.score;
        const float membershipClass = LatticeHasPitches(st.latticeTwoBack, c) && LatticeHasPitches(st.latticeOneBack, c)
                                              && LatticeHasPitches(st.latticeNow, c)
                                          ? 1.0f
                                          : 2.0f;
        if (c.size() >= 2)
        {
            const double own = double(s);
            bool dropped = false;
            for (int i = 0; i < 2 && !dropped; ++i)
                dropped = ChainHistory(st, c[i]) == 0 && 1.25 * Salience(st, PitchSet { c[i] }) > own;
            if (dropped)
                continue;
        }
        const bool flag = FlagsCandidate(st, c);
        bool historyMissing = false, unresolved = !settled;
        for (float q : c)
        {
            historyMissing = historyMissing || ChainHistory(st, q) == 0;
            unresolved = unresolved || !HarmonicsResolved(st, q) || LonePeak(st, q);
        }

        float best = 0.0f;
        PitchSet pred;
        for (const LatticeEntry& w : st.latticeNow)
        {
            if (std::abs(c.size() - w.set.size()) > 1)
                continue;
            if (c.size() == 1 && w.set.size() == 1 && std::abs(c[0] - w.set[0]) > kPitchTolerance)
                continue;
            bool novel = false;
            for (float q : c)
                novel = novel || !HoldsNearest(w.set, Nearest(q));
            if (!c.empty())
            {
                if (historyMissing && !(c.size() >= 2 && !novel))
                    continue;
                if (flag && novel)
                    continue;
                // A new pitch read before its harmonics are resolved would start a voice on the
                // wrong note and keep that note as the set's key; one read while a faded voice's
                // sound still fades would start a voice on its tail.
                if (unresolved && novel)
                    continue;
            }
            const float base = novel ? kNovelBase : membershipClass;
            const float weight = c.empty() ? 1.0f : 1.0f / std::pow(base, 1.0f - 1.0f / float(c.size()));
            const float total = weight * s + w.score;
            if (total >= best)
            {
                best = total;
                pred = w.set;
            }
        }
        if (best != 0.0f || c.empty())
            if (LatticeEntry* e = n.FindOrCreateEntry(c))
            {
                e->predecessor = pred;
                e->score = best;
            }
    }
}

PitchSet FinalTracker3Module::ChooseAndRotate(FinalTracker3State& st, NoteSetLattice& n) noexcept
{
    const LatticeEntry* chosen = nullptr;
    for (const LatticeEntry& e : n)
        if (chosen == nullptr || e.score >= chosen->score)
            chosen = &e;
    PitchSet set;
    if (chosen == nullptr || !(chosen->score > 0.0f))
    {
        n.clear();
        n.FindOrCreateEntry(PitchSet {});
    }
    else
        set = chosen->set;
    st.latticeTwoBack = st.latticeOneBack;
    st.latticeOneBack = st.latticeNow;
    st.latticeNow = n;
    return set;
}

PitchSet FinalTracker3Module::ChooseNoteSet(FinalTracker3State& st) const noexcept
{
    FormCandidates(st, st.candidates);
    LinkCandidates(st, st.candidates, st.linked);
    return ChooseAndRotate(st, st.linked);
}
