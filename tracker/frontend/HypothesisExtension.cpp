/*
 * Turns a parent hypothesis and a proposed note set into a scored child in the frame's first free
 * slot, calling itself again to drop a far weaker note or to try a note as struck anew.
 */
#include "tracker/frontend/HypothesisExtension.h"

#include "tracker/frontend/CandidateCheck.h"
#include "tracker/frontend/HypothesisChild.h"

namespace
{
// A child's score adds nothing when the hop's peaks hold next to no energy.
constexpr float kSilentPeakTotal = 0.00001f;
} // namespace

Hypothesis* ExtendHypothesis(HypothesisFrame& frame, int32_t hop, uint64_t parentMask, uint64_t noteMask,
                             const Hypothesis& parent, SalienceRecord& record, bool quiet, int32_t forcedPitch)
{
    // The child is built in place, so a free slot is needed even when it would only replace a
    // stored set.
    if (frame.count >= kFrameHypotheses)
        return nullptr;
    Hypothesis& child = frame.hypotheses[frame.count];
    Hypothesis::Init(child, hop, parentMask, noteMask, 0.0, parent.age);
    if (forcedPitch > 0 && NoteBit(forcedPitch) != 0)
        child.age[forcedPitch - kLowestAnalysedPitch] = 3;

    ChildLevels levels;
    BuildChildLevels(record, parent, child, true, levels);
    const int n = levels.count;

    if (n > 0)
    {
        // Sums of 12 and 2 drop the weaker note, since 12 exceeds 5 * 2. The smaller set is
        // rebuilt from scratch in the same slot, because harmonics must be shared out again.
        const int weakest = FirstSmallest(levels.heldSum, n);
        if (Largest(levels.heldSum, n) > 5.0f * levels.heldSum[weakest])
            return ExtendHypothesis(frame, hop, parentMask, noteMask & ~NoteBit(levels.notes[weakest]), parent,
                                    record, quiet, 0);
    }

    float explained = levels.explained;
    if (record.peakTotal > 0.0f && !(record.peakTotal > kSilentPeakTotal))
        explained = 0.0f;
    child.score = double(explained) + parent.score;

    Hypothesis* stored = StoreBestPerNoteSet(frame.hypotheses, frame.count);
    if (stored == nullptr || forcedPitch != 0 || quiet)
        return stored;

    const YoungestNote youngest = FindYoungestNote(*stored);
    if (youngest.bit < 0 || youngest.age < 2 || n == 0)
        return stored;
    // With non-negative levels only the low hold on notes older than 9 hops can trigger this: 1.0
    // now against 0.4 held gives 0.5 > 0.4. The retry sets age 3, which switches that note to the
    // larger-value hold, and it must still outscore the stored child of the same set.
    for (int i = 0; i < n; ++i)
    {
        const int32_t q = levels.notes[i];
        if (0.5f * levels.ownedNow[i] > levels.ownedHeld[i]
            && CheckCandidate(record, q, noteMask & ~NoteBit(q), false))
            ExtendHypothesis(frame, hop, parentMask, noteMask, parent, record, false, q);
    }
    return stored;
}
