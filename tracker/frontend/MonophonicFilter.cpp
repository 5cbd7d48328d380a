/*
 * Follows a single line of notes by extending only the best hypothesis of each hop into the next
 * slot of a ring of frames. Update must run first in a hop: it stores the record pointer that the
 * hold checks read later, so that record has to stay alive until they are done. BestHypothesis
 * walks the ring backwards through parent masks to report an older, better settled decision.
 * HoldNewNotes and UnconfirmedNotes then judge notes that were absent before, the first marking
 * doubtful ones and the second telling which of them still lack support.
 */
#include "tracker/frontend/MonophonicFilter.h"

#include "tracker/frontend/CandidateCheck.h"
#include "tracker/frontend/HarmonicTableTests.h"
#include "tracker/frontend/HypothesisExtension.h"

#include <algorithm>

namespace
{
constexpr int32_t kMaxLag = 50;

float RawSumAt(const SalienceRecord& record, int32_t pitch)
{
    return (pitch >= kLowestAnalysedPitch && pitch <= kHighestAnalysedPitch) ? record.rawSums[pitch] : 0.0f;
}
} // namespace

// A pitch loses when its growth is under the limit or a neighbour a semitone away is more than
// neighbourFactor times stronger. With factor 2, a sum of 0.4 beside 1.0 loses because 0.4 < 0.5.
// Neighbours outside the analysed range count as 0.
uint64_t LosingPitches(const SalienceRecord& record, const float* growth, float growthLimit, float neighbourFactor)
{
    uint64_t excluded = 0;
    for (int32_t p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
    {
        const float own = record.rawSums[p];
        if (growth[p] < growthLimit || own < RawSumAt(record, p + 1) / neighbourFactor
            || own < RawSumAt(record, p - 1) / neighbourFactor)
            excluded |= NoteBit(p);
    }
    return excluded;
}

int FirstBestIndex(const Hypothesis* hypotheses, int count)
{
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (ByScoreDescending(hypotheses[i], hypotheses[best]))
            best = i;
    return best;
}

MonophonicFilter::MonophonicFilter()
{
    for (HypothesisFrame& frame : frames)
    {
        // Each slot starts with an empty set, so the first Update has a survivor to extend and a
        // walk back finds a readable frame before the ring has filled.
        Hypothesis::Init(frame.hypotheses[0], 0, 0, 0, 1.0, nullptr);
        frame.count = 1;
    }
}

const HypothesisFrame& MonophonicFilter::Frame(int32_t back) const
{
    // The remainder of a negative number is negative in C++, so the ring size is added before the
    // second modulo: position 0 with back 1 gives -1, then the last slot.
    const int32_t index = ((position - back) % kMonophonicFrames + kMonophonicFrames) % kMonophonicFrames;
    return frames[index];
}

void MonophonicFilter::Update(SalienceRecord& hopRecord, const float* growth, bool quiet)
{
    record = &hopRecord;
    // The newest frame stays untouched while the next ring slot is built, so the survivor can be
    // read in place.
    HypothesisFrame& current = frames[position];
    HypothesisFrame& next = frames[(position + 1) % kMonophonicFrames];
    for (Hypothesis& h : next.hypotheses)
        h = Hypothesis{};
    next.count = 0;

    Hypothesis& survivor = current.hypotheses[FirstBestIndex(current.hypotheses, current.count)];
    const uint64_t excluded = LosingPitches(hopRecord, growth, 0.4f, 2.0f);
    ExtendBest(survivor, next, excluded, quiet);

    // position moves only once the new frame is complete, because survivor still refers into the
    // old one.
    position = (position + 1) % kMonophonicFrames;
    ++hopCount;
}

void MonophonicFilter::ExtendBest(Hypothesis& survivor, HypothesisFrame& newFrame, uint64_t excludedPitches,
                                  bool quiet)
{
    const uint64_t m = survivor.noteMask;
    // The empty set goes in first and is stored as the frame's first entry, so the next hop has at
    // least one hypothesis to choose from. If the exclusions remove every note, the following call
    // yields the same set again and is dropped unless it scores higher.
    ExtendHypothesis(newFrame, hopCount, m, 0, survivor, *record, quiet, 0);
    ExtendHypothesis(newFrame, hopCount, m, m & ~excludedPitches, survivor, *record, quiet, 0);
    if (quiet || record->sortedPitches.empty())
        return;
    const int32_t p = record->sortedPitches[0].pitch;
    // The first sorted pitch is tried alone, replacing the survivor's notes instead of joining
    // them. If it is among the excluded pitches, the mask becomes empty and competes as the empty
    // set.
    if (CheckCandidate(*record, p, 0, false))
        ExtendHypothesis(newFrame, hopCount, m, NoteBit(p) & ~excludedPitches, survivor, *record, false, 0);
}

void MonophonicFilter::BestHypothesis(int32_t lag, uint64_t& noteMask, uint8_t* ages) const
{
    const HypothesisFrame& newest = frames[position];
    const Hypothesis* best = &newest.hypotheses[FirstBestIndex(newest.hypotheses, newest.count)];
    // Negative lags read the newest hop and lags above 50 are cut to 50.
    const int32_t steps = lag < 0 ? 0 : (lag > kMaxLag ? kMaxLag : lag);
    for (int32_t back = 1; back <= steps; ++back)
    {
        const HypothesisFrame& older = Frame(back);
        const Hypothesis* parent = nullptr;
        // A frame stores each note set once, so the mask alone identifies the parent. If it is not
        // found, the walk stops and the oldest hypothesis reached is reported.
        for (int i = 0; i < older.count && parent == nullptr; ++i)
            if (older.hypotheses[i].noteMask == best->parentMask)
                parent = &older.hypotheses[i];
        if (parent == nullptr)
            break;
        best = parent;
    }
    noteMask = best->noteMask;
    // ages is indexed by pitch, not bit, so the caller's array must reach kLowestAnalysedPitch +
    // 63; entries below the lowest pitch are left as they were.
    for (int b = 0; b < kNoteSetBits; ++b)
        ages[kLowestAnalysedPitch + b] = best->age[b];
}

namespace
{
constexpr float kHeldFraction = 0.75f;
constexpr float kHeldNotch = 1.75f;
// A held note's harmonics must explain this much of the spectrum's peaks, with a clear notch
// between them, before its hold counts as served. Broadband noise rarely does; a plucked note
// does by the hop after its attack.
constexpr float kConfirmedFraction = 0.6f;
constexpr float kSlopeShare = 0.499f;

// Bins outside the spectrum read 0.
float SharpAt(const SalienceRecord& record, int32_t bin)
{
    return (bin >= 0 && bin < kSalienceBins) ? record.sharpSpectrum[bin] : 0.0f;
}

bool IsSidePeak(const SalienceRecord& record, int32_t bin)
{
    return bin >= 0 && bin < kSalienceBins && record.sidePeakMask[bin] != 0.0f;
}

// Fewer than half of the note's harmonics (up to its first missing one) sit where the sharpened
// spectrum falls away from them. A note without harmonic bins passes.
bool HasPoorSlopes(const SalienceRecord& record, int32_t note)
{
    int passing = 0, failing = 0;
    for (int h = 1; h < kSalienceHarmonics; ++h)
    {
        const int32_t b = HarmonicBinOf(record, note, h);
        if (b == 0)
            break;
        const float s = SharpAt(record, b), below = SharpAt(record, b - 1), below2 = SharpAt(record, b - 2),
                    above = SharpAt(record, b + 1), above2 = SharpAt(record, b + 2);
        // A harmonic passes when the spectrum falls away above it or keeps rising for two bins
        // below it. Bins reading 1, 3, 5, 4, 2 around the centre pass, since 5 >= 4 and 4 >= 2; a
        // steady climb 1, 2, 3, 4, 5 fails.
        const bool passes = !IsSidePeak(record, b)
                            && ((s >= above && (below >= s || above >= above2)) || (below >= s && below2 >= below));
        (passes ? passing : failing)++;
    }
    if (passing + failing == 0)
        return false;
    // The share sits just under one half so that an even split passes: 1 of 2 gives 0.5, while 2
    // of 5 gives 0.4 and counts as poor.
    return float(passing) / float(passing + failing) < kSlopeShare;
}
} // namespace

void MonophonicFilter::HoldNewNotes(uint64_t notes, uint64_t previousNotes, int32_t* holdCounters) const
{
    if (record == nullptr)
        return;
    int32_t fresh[kHypothesisNotes];
    const int n = std::min(ListNotesAscending(notes & ~previousNotes, fresh, kHypothesisNotes), kHypothesisNotes);
    // Sets the counter to 1 but leaves one that has already reached 2 or more, so a repeated doubt
    // does not restart a running hold.
    auto hold = [&](int32_t p) {
        if (holdCounters[p] < 2)
            holdCounters[p] = 1;
    };
    // A poorly explained spectrum casts doubt on the whole set, so all the new notes are held; the
    // tests below judge each one by itself.
    if (n > 0 && ExplainedFraction(*record, notes) < kHeldFraction)
        for (int i = 0; i < n; ++i)
            hold(fresh[i]);
    for (int i = 0; i < n; ++i)
    {
        if (NotchScore(*record, fresh[i], notes) < kHeldNotch)
            hold(fresh[i]);
        if (HasPoorSlopes(*record, fresh[i]))
            hold(fresh[i]);
    }
}

uint64_t MonophonicFilter::UnconfirmedNotes(uint64_t notes, uint64_t previousNotes, const int32_t* holdCounters) const
{
    if (record == nullptr)
        return 0;
    int32_t fresh[kHypothesisNotes];
    const int n = std::min(ListNotesAscending(notes & ~previousNotes, fresh, kHypothesisNotes), kHypothesisNotes);
    uint64_t unconfirmed = 0;
    // The bar is lower than the one that starts a hold: an explained share of 0.65 holds a new
    // note at 0.75 yet confirms it here, provided its notch score reaches 1.75. Notes without a
    // running hold are not reported.
    const bool explained = !(ExplainedFraction(*record, notes) < kConfirmedFraction);
    for (int i = 0; i < n; ++i)
        if (holdCounters[fresh[i]] > 0
            && (!explained || NotchScore(*record, fresh[i], notes) < kHeldNotch))
            unconfirmed |= NoteBit(fresh[i]);
    return unconfirmed;
}
