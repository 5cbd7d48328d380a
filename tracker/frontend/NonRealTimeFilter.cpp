/*
 * Follows the sounding note sets from hop to hop with a beam search over two blocks of hypotheses.
 * Update picks survivors from the current block, lets each propose child note sets into the other
 * block, then swaps the two. A child's score is its parent's score plus the share of the hop's
 * peak energy that the child explains, so a set has to explain the sound over several hops to win.
 * BestHypothesis reads the block after the swap. HoldNewNotes judges notes against the stored
 * record, so Update or SetRecord must have run before it.
 */
#include "tracker/frontend/NonRealTimeFilter.h"

#include "tracker/frontend/CandidateCheck.h"
#include "tracker/frontend/HarmonicTableTests.h"
#include "tracker/frontend/HypothesisChild.h"
#include "tracker/frontend/MonophonicFilter.h"

#include <algorithm>

namespace
{
constexpr float kSilentPeakTotal = 0.00001f;

bool IsSingleNote(uint64_t set)
{
    return NoteCount(set) == 1;
}

// The set must not be empty, since counting trailing zeros of 0 is undefined. Bit 0 is pitch 28,
// so bit 12 gives 40.
int32_t PitchOfSingle(uint64_t set)
{
    return kLowestAnalysedPitch + __builtin_ctzll(set);
}

// Spectrum reads around a harmonic; bins outside the spectrum read 0.
float SharpAt(const SalienceRecord& record, int32_t b)
{
    return (b >= 0 && b < kSalienceBins) ? record.sharpSpectrum[b] : 0.0f;
}

// Accepts a peak or a slope that falls towards higher bins and rejects a rising one. b indexes the
// mask unchecked, so it must come from within HarmonicWalk's range.
bool IsShapedHarmonic(const SalienceRecord& record, int32_t b)
{
    if (record.sidePeakMask[b] != 0.0f)
        return false;
    const float v = SharpAt(record, b), up1 = SharpAt(record, b + 1), up2 = SharpAt(record, b + 2);
    const float down1 = SharpAt(record, b - 1), down2 = SharpAt(record, b - 2);
    return (v >= up1 && down1 >= v) || (v >= up1 && up1 >= up2) || (down1 >= v && down2 >= down1);
}

// Harmonic bins 1.. of a pitch up to the first without a bin.
int HarmonicWalk(const SalienceRecord& record, int32_t pitch)
{
    int h = 1;
    while (h < kSalienceHarmonics && record.harmonicBins[pitch][h] > 0 && record.harmonicBins[pitch][h] < kSalienceBins)
        ++h;
    // Harmonics 1 to the result have bins inside the spectrum, which lets the callers index by
    // them without a check. The result is 0 when the first harmonic has no bin.
    return h - 1;
}

bool HasPoorShape(const SalienceRecord& record, int32_t p, int walk)
{
    int shaped = 0;
    for (int h = 1; h <= walk; ++h)
        if (IsShapedHarmonic(record, record.harmonicBins[p][h]))
            ++shaped;
    // Half of the harmonics is enough: 2 of 4 gives 0.5 and passes, 1 of 3 gives 0.33 and is poor.
    return walk > 0 && float(shaped) / float(walk) < 0.499f;
}

// Compares each harmonic's magnitude with the magnitude at the first bin of the peak regions on
// either side.
bool HasWeakRegionContrast(const SalienceRecord& record, int32_t p, int walk)
{
    const int regions = PeakRegionCount(record);
    int above = 0, others = 0;
    for (int h = 1; h <= walk; ++h)
    {
        const int32_t b = record.harmonicBins[p][h];
        const int32_t r = record.peakOfBin[b];
        const float m = record.magnitude[b];
        for (int32_t neighbour : {r + 1, r - 1})
        {
            if (neighbour < 0 || neighbour >= regions)
                continue;
            const int32_t start = record.peakStarts[size_t(neighbour)];
            const float other = (start >= 0 && start < kSalienceBins) ? record.magnitude[start] : 0.0f;
            if (m > other)
                ++above;
            else
                ++others;
        }
    }
    // Weak when at most 45 percent of the comparisons are won: 4 of 10 gives 0.8 and is weak, 5 of
    // 10 gives 1.0 and is not. Ties count as lost.
    return above + others > 0 && 2.0f * float(above) / float(above + others) <= 0.9f;
}

// Too few harmonics stand clearly above the noise floor.
bool IsNearNoiseFloor(const SalienceRecord& record, int32_t p, int walk)
{
    // The negated comparison also reports a NaN vote as near the floor.
    return walk > 0 && !(FloorVote(record, p, 1.33f) > 0.9f);
}
} // namespace

NonRealTimeFilter::NonRealTimeFilter(const TemporalTracking& temporalTracking, const GuitarTuning& guitarTuning)
    : tracking(temporalTracking), tuning(guitarTuning)
{
    // The search starts from one empty note set, because a block without hypotheses would have no
    // survivors to expand.
    Hypothesis::Init(blocks[0].hypotheses[0], 0, 0, 0, 1.0, nullptr);
    blocks[0].count = 1;
}

void NonRealTimeFilter::Update(SalienceRecord& hopRecord, const PitchSum* candidates, int candidateCount,
                               const float* growth, int32_t maxNotes, float changeGate)
{
    record = &hopRecord;
    // The per-hop members are set before any survivor is selected or expanded, since those steps
    // read them instead of taking parameters.
    excludedPitches = LosingPitches(hopRecord, growth, 0.3f, neighbourFactor);
    hopCandidates.clear();
    for (int i = 0; i < candidateCount; ++i)
        hopCandidates.push_back(candidates[i]);
    hopMaxNotes = std::clamp(maxNotes, 0, int32_t(kHypothesisNotes));
    hopChangeGate = changeGate;

    Hypothesis* survivors[kMaxSurvivors];
    const int survivorCount = SelectSurvivors(Block(), ageLimit, survivors);
    NextBlock().count = 0;
    for (int i = 0; i < survivorCount; ++i)
        ExpandSurvivor(*survivors[i]);
    current = 1 - current;
    ++hop;
}

bool NonRealTimeFilter::KeepsYoungNotes(const Hypothesis& hypothesis, int32_t limit)
{
    if (limit == 0)
        return true;
    int32_t notes[kHypothesisNotes];
    const int n = std::min(ListNotesAscending(hypothesis.noteMask, notes, kHypothesisNotes), kHypothesisNotes);
    for (int i = 0; i < n; ++i)
    {
        const int32_t q = notes[i];
        // Each young note is tested against the other notes of its set, and one failure drops the
        // whole hypothesis. An empty set has no young notes and passes.
        if (hypothesis.age[q - kLowestAnalysedPitch] <= limit
            && !CheckCandidate(*record, q, hypothesis.noteMask & ~NoteBit(q), false))
            return false;
    }
    return true;
}

int NonRealTimeFilter::SelectSurvivors(HypothesisBlock& from, int32_t limit, Hypothesis** survivors)
{
    Hypothesis* passing[kBlockHypotheses];
    int count = 0;
    for (int i = 0; i < from.count && i < kBlockHypotheses; ++i)
        if (KeepsYoungNotes(from.hypotheses[i], limit))
            passing[count++] = &from.hypotheses[i];
    // Higher scores first; NaN scores after every number.
    StableSortSmall(passing, passing + count, [](const Hypothesis* a, const Hypothesis* b) {
        return a->score > b->score || (a->score == a->score && b->score != b->score);
    });
    count = std::min(count, kMaxSurvivors);
    if (count == 0)
        return 0;
    // Scores add up over the hops, so all survivors are lowered by the same amount, which keeps
    // their differences: 3, 2 and 1 become 2.5, 1.5 and 0.5. This changes the block itself, so a
    // second call lowers them again.
    const float lowest = float(passing[count - 1]->score);
    for (int i = 0; i < count; ++i)
    {
        survivors[i] = passing[i];
        if (lowest > 0.0f)
            survivors[i]->score -= double(0.5f * lowest);
    }
    return count;
}

void NonRealTimeFilter::ExpandSurvivor(const Hypothesis& survivor)
{
    const uint64_t n = survivor.noteMask;
    const int noteCount = NoteCount(n);
    // A full block turns further proposals away, so the order matters: better survivors come
    // first, and each proposes silence before anything else.
    AddHypothesis(survivor, 0, 0);

    const uint64_t kept = n & ~excludedPitches;
    if (NoteCount(kept) <= 1 || tuning.CanPlay(kept))
        AddHypothesis(survivor, kept, 0);

    if (noteCount == 1)
    {
        const int32_t strongest = record->sortedPitches.empty() ? -1 : record->sortedPitches[0].pitch;
        // A shift by one bit is a semitone. Pitch 91 shifted up leaves an empty set, which
        // IsSingleNote rejects before PitchOfSingle could see it.
        for (const uint64_t slid : {n << 1, n >> 1})
        {
            const uint64_t u = slid & ~excludedPitches;
            if (IsSingleNote(u) && (PitchOfSingle(u) == record->firstPitch || PitchOfSingle(u) == strongest))
                AddHypothesis(survivor, u, 0);
        }
    }

    if (noteCount >= hopMaxNotes)
        return;
    for (const PitchSum& candidate : hopCandidates)
    {
        const int32_t c = candidate.pitch;
        const uint64_t bit = NoteBit(c);
        if (bit == 0 || (n & bit) != 0 || (excludedPitches & bit) != 0)
            continue;
        const bool semitone = noteCount == 1 && (n == NoteBit(c - 1) || n == NoteBit(c + 1));
        // The gate opens more easily the more notes already sound: above 0.002 from silence, above
        // 0.0005 with three notes. A semitone neighbour of a single note skips it.
        if (!semitone && !(hopChangeGate > 0.002f / float(noteCount + 1)))
            continue;
        uint64_t t = (n | bit) & ~excludedPitches;
        if (NoteCount(t) > 1 && !tuning.CanPlay(t))
            continue;
        if (!CheckCandidate(*record, c, t & ~bit, false))
            continue;
        // The candidate replaces its semitone neighbours. This comes after both checks, which
        // therefore still see the neighbours that were not excluded.
        t &= ~(NoteBit(c - 1) | NoteBit(c + 1));
        AddHypothesis(survivor, t, 0);
    }
}

void NonRealTimeFilter::AddHypothesis(const Hypothesis& parent, uint64_t noteSet, int32_t retriggerPitch)
{
    HypothesisBlock& block = NextBlock();
    if (block.count >= kBlockHypotheses)
        return;
    // The child is built in the free slot behind the counted ones, so a proposal abandoned before
    // it is stored is simply overwritten by the next.
    Hypothesis& child = block.hypotheses[block.count];
    Hypothesis::Init(child, hop, parent.noteMask, noteSet, 0.0, parent.age);
    // Age 3 lies above ageLimit, so KeepsYoungNotes does not test the struck note again when this
    // block is selected from.
    if (retriggerPitch > 0 && NoteBit(retriggerPitch) != 0)
        child.age[retriggerPitch - kLowestAnalysedPitch] = 3;

    ChildLevels levels;
    BuildChildLevels(*record, parent, child, retrigger, levels);
    const int n = levels.count;
    if (n > 0)
    {
        const int weakest = FirstSmallest(levels.heldPeak, n);
        // A note far weaker than the strongest is dropped and the smaller set proposed instead:
        // levels 14 and 2 drop the weaker note, 12 and 2 keep both.
        if (Largest(levels.heldPeak, n) > 6.0f * levels.heldPeak[weakest])
        {
            AddHypothesis(parent, noteSet & ~NoteBit(levels.notes[weakest]), 0);
            return;
        }
    }

    // The substitute total avoids a division by zero; a positive total too small to be meaningful
    // gives no gain at all.
    const float total = record->peakTotal > 0.0f ? record->peakTotal : 0.01f;
    const float gain = total > kSilentPeakTotal ? levels.explained / total : 0.0f;
    child.score = double(gain) + parent.score;

    Hypothesis* stored = StoreBestPerNoteSet(block.hypotheses, block.count);
    // A child that already carries a re-attack proposes no further ones, which ends the recursion
    // after one level.
    if (stored == nullptr || retriggerPitch != 0 || !retrigger)
        return;

    const YoungestNote youngest = FindYoungestNote(*stored);
    if (youngest.bit < 0 || youngest.age < 2)
        return;
    // A single note's level must exceed about 1.43 times its held level, a chord note's twice.
    const float factor = IsSingleNote(noteSet) ? 0.7f : 0.5f;
    for (int i = 0; i < n; ++i)
    {
        const int32_t q = levels.notes[i];
        if (levels.ownedNow[i] * factor > levels.ownedHeld[i] && RoseSteadilyRecently(tracking, q)
            && CheckCandidate(*record, q, noteSet & ~NoteBit(q), true))
            AddHypothesis(parent, noteSet, q);
    }
}

void NonRealTimeFilter::BestHypothesis(uint64_t& noteMask, uint8_t* ages) const
{
    const HypothesisBlock& block = Block();
    const Hypothesis& best = block.hypotheses[FirstBestIndex(block.hypotheses, std::max(block.count, 1))];
    noteMask = best.noteMask;
    for (int b = 0; b < kNoteSetBits; ++b)
        ages[kLowestAnalysedPitch + b] = best.age[b];
}

void NonRealTimeFilter::HoldNewNotes(uint64_t noteSet, uint64_t previousSet, int32_t* holdCounters,
                                     bool continuation) const
{
    int32_t fresh[kHypothesisNotes];
    const int n = std::min(ListNotesAscending(noteSet & ~previousSet, fresh, kHypothesisNotes), kHypothesisNotes);
    if (n == 0)
        return;
    // Takes the maximum rather than a sum, so several failed tests do not lengthen the hold.
    auto raise = [&](int32_t p, int32_t k) { holdCounters[p] = std::max(holdCounters[p], k); };

    // This test concerns the whole set, so it holds every new note alike; the tests below judge
    // each note alone.
    if (ExplainedFraction(*record, noteSet) < 0.75f)
        for (int i = 0; i < n; ++i)
            raise(fresh[i], 1);
    for (int i = 0; i < n; ++i)
    {
        const int32_t p = fresh[i];
        const int walk = HarmonicWalk(*record, p);
        if (NotchScore(*record, p, noteSet) < 1.75f)
            raise(p, 1);
        if (HasPoorShape(*record, p, walk))
            raise(p, 1);
        if (!continuation && HasWeakRegionContrast(*record, p, walk))
            raise(p, 2);
        if (IsNearNoiseFloor(*record, p, walk))
            raise(p, 1);
    }
}
