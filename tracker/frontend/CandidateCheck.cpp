#include "tracker/frontend/CandidateCheck.h"

#include "tracker/frontend/HarmonicTableTests.h"
#include "tracker/frontend/TemporalTracking.h"
#include "tracker/frontend/VectorMath.h"

#include <cmath>

namespace
{
constexpr int kMaxOwnerNotes = 12;
constexpr int kMaxListed = 6;

enum VerifyMode
{
    kPlainMode = 0,
    kAboveMode = 1,
    kInsideMode = 2,
};

// The octave test for a candidate above a note of the set (the same bound as outside a chord span).
constexpr float kOctaveAboveChordNote = 1.33f;

// A test that is not made in a mode has bound -infinity; a NaN value passes every bound.
constexpr float kNoTest = -INFINITY;

struct ModeBounds
{
    float r2, r1, medR, medT, t2, prodR, t1, prodT;
    float gain7, gain12, gain19, semitoneBelow, semitoneAbove, fifth, octave, twelfth;
};

constexpr ModeBounds kBounds[3] = {
    // plain
    {1.02f, 1.01f, 0.95f, 0.95f, 1.03f, 1.2f, 1.03f, 1.2f, kNoTest, kNoTest, kNoTest, kNoTest, kNoTest, 1.1f,
     1.1f, 1.1f},
    // above
    {1.03f, 1.02f, 1.0f, 1.0f, 1.05f, 1.2f, 1.05f, 1.2f, 0.1f, 0.15f, 0.15f, 1.1f, 1.1f, 1.2f, 1.2f, 1.2f},
    // inside
    {kNoTest, kNoTest, 0.95f, 0.95f, kNoTest, kNoTest, kNoTest, kNoTest, kNoTest, kNoTest, kNoTest, kNoTest,
     kNoTest, 1.1f, 1.1f, 1.1f},
};

bool InSet(uint64_t set, int32_t pitch)
{
    return (set & NoteBit(pitch)) != 0;
}

// Harmonic numbers and the semitones from a note to them, nearest whole. The octave and twelfth
// above a taken note have their own tests below, for a candidate above the whole set; inside a
// chord a real octave or twelfth often stands less clear of the lower note's envelope.
struct HarmonicInterval
{
    int multiple;
    int32_t semitones;
};
constexpr HarmonicInterval kHarmonicIntervals[] = {{4, 24}, {5, 28}, {6, 31}, {7, 34}};

// What a pitch at a harmonic of a taken note must stand above that note's envelope.
constexpr float kOverLowerEnvelope = 1.33f;

// The octave and twelfth over a stronger taken note: the candidate is scored on what is left of
// its partials once the lower note's expected partials are taken out; a real string there leaves
// at least this share of its own.
constexpr HarmonicInterval kLowHarmonicIntervals[] = {{2, 12}, {3, 19}};
constexpr float kOwnShareOverLowerNote = 0.2f;

// A pitch whose evidence is only the partials of a taken note at a harmonic position is that
// note's ghost, not a note of its own.
bool IsGhostOfTakenNote(const SalienceRecord& record, int32_t pitch, uint64_t otherNotes)
{
    for (const HarmonicInterval& i : kHarmonicIntervals)
        if (InSet(otherNotes, pitch - i.semitones)
            && !(HarmonicOverLowerRatio(record, pitch, i.multiple) >= kOverLowerEnvelope))
            return true;
    for (const HarmonicInterval& i : kLowHarmonicIntervals)
    {
        const int32_t lower = pitch - i.semitones;
        if (InSet(otherNotes, lower) && record.rawSums[lower] >= record.rawSums[pitch]
            && !(ResidualOverLowerShare(record, pitch, i.multiple) >= kOwnShareOverLowerNote))
            return true;
    }
    return false;
}

// Measures only when the bound is a real test, so skipped tests cost nothing.
template <typename Measure>
bool Below(float bound, Measure measure)
{
    return bound != kNoTest && measure() < bound;
}

void OwnerMapOf(const SalienceRecord& record, uint64_t set, OwnerMap& owner)
{
    int32_t notes[kMaxOwnerNotes];
    const int n = std::min(ListNotesAscending(set, notes, kMaxOwnerNotes), kMaxOwnerNotes);
    BuildOwnerMap(record, notes, n, owner);
}
} // namespace

bool SitsInsideChordSpan(int32_t pitch, uint64_t otherNotes)
{
    for (int32_t low = pitch - 8; low <= pitch - 5; ++low)
        for (int32_t high = pitch + 4; high <= pitch + 7; ++high)
            if (high - low <= 12 && InSet(otherNotes, low) && InSet(otherNotes, high))
                return true;
    return false;
}

bool VerifyCandidate(const SalienceRecord& record, int32_t pitch, bool above, bool inside)
{
    if (!(HarmonicShapeCheck(record, pitch) >= 0.5f))
        return false;
    if (!(FloorVote(record, pitch, 1.0f) > 0.7f))
        return false;
    if (!(UpperPitchRatio(record, pitch) > 0.9f))
        return false;

    float r[5], t[5];
    float prodR = 1.0f, prodT = 1.0f;
    for (int k = 1; k <= 5; ++k)
    {
        r[k - 1] = HalfGridRatio(record, pitch, k);
        t[k - 1] = ThirdGridRatio(record, pitch, k);
        prodR *= r[k - 1];
        prodT *= t[k - 1];
    }
    const float medR = Median5(r[0], r[1], r[2], r[3], r[4]);
    const float medT = Median5(t[0], t[1], t[2], t[3], t[4]);

    const ModeBounds& b = kBounds[above ? kAboveMode : (inside ? kInsideMode : kPlainMode)];
    const float inOrder[][2] = {{r[1], b.r2}, {r[0], b.r1}, {medR, b.medR}, {medT, b.medT},
                                {t[1], b.t2}, {prodR, b.prodR}, {t[0], b.t1}, {prodT, b.prodT}};
    for (const auto& test : inOrder)
        if (test[1] != kNoTest && test[0] < test[1])
            return false;
    return !(Below(b.gain7, [&] { return IntervalGain(record, pitch, 7); })
             || Below(b.gain12, [&] { return IntervalGain(record, pitch, 12); })
             || Below(b.gain19, [&] { return IntervalGain(record, pitch, 19); })
             || Below(b.semitoneBelow, [&] { return SemitoneBelowRatio(record, pitch); })
             || Below(b.semitoneAbove, [&] { return SemitoneAboveRatio(record, pitch); })
             || Below(b.fifth, [&] { return FifthBelowRatio(record, pitch); })
             || Below(b.octave, [&] { return OctaveBelowRatio(record, pitch); })
             || Below(b.twelfth, [&] { return TwelfthBelowRatio(record, pitch); }));
}

bool BeatsSemitoneNeighbours(const SalienceRecord& record, int32_t pitch, uint64_t otherNotes)
{
    OwnerMap owner;
    OwnerMapOf(record, otherNotes, owner);
    if (!IsCandidatePitch(pitch, record))
        return false;
    const float x = OwnedHarmonicSum(record, pitch, &owner);
    if (x <= 0.0f)
        return false;
    for (int32_t neighbour : {pitch - 1, pitch + 1})
    {
        if (!IsCandidatePitch(neighbour, record))
            continue;
        const float y = OwnedHarmonicSum(record, neighbour, InSet(otherNotes, neighbour) ? nullptr : &owner);
        if (y >= x)
            return false;
    }
    return true;
}

bool CheckCandidate(SalienceRecord& record, int32_t pitch, uint64_t otherNotes, bool relaxed)
{
    if (pitch < kLowestAnalysedPitch || pitch > kHighestAnalysedPitch)
        return false;
    int32_t notes[kMaxListed];
    const int n = std::min(ListNotesAscending(otherNotes, notes, kMaxListed), kMaxListed);

    if (n == 0 && !relaxed && record.sortedPitches.size() >= 2 && record.sortedPitches[0].pitch == pitch
        && record.sortedPitches[0].sum > 1.5f * record.sortedPitches[1].sum)
    {
        const float total = record.peakTotal > 0.0f ? record.peakTotal : 0.01f;
        if (record.pitchSums[pitch] / total > 0.2f)
            return true;
    }
    if (!relaxed && record.pitchSupport[pitch] < 0.05f)
        return false;

    const bool inside = !relaxed && n >= 2 && SitsInsideChordSpan(pitch, otherNotes);
    const int32_t highest = n > 0 ? notes[n - 1] : -1;
    const bool above = highest < pitch;

    if (n > 0 && !inside)
    {
        int smallest = 0, largest = 0;
        for (int i = 1; i < n; ++i)
        {
            if (record.rawSums[notes[i]] < record.rawSums[notes[smallest]])
                smallest = i;
            if (record.rawSums[notes[i]] > record.rawSums[notes[largest]])
                largest = i;
        }
        const float own = record.rawSums[pitch];
        if (0.45f * record.rawSums[notes[smallest]] > own || 0.33f * record.rawSums[notes[largest]] > own)
            return false;
    }

    const int mode = above ? kAboveMode : (inside ? kInsideMode : kPlainMode);
    int32_t& verdict = record.checkMemo[mode][pitch];
    if (verdict == 0)
        verdict = VerifyCandidate(record, pitch, above, inside) ? 1 : -1;
    if (verdict < 0)
        return false;
    if (IsGhostOfTakenNote(record, pitch, otherNotes))
        return false;

    // Inside a chord's span the candidate skips the interval tests below, but a string an octave
    // above a sounding one must still show energy of its own: otherwise the lower note's even
    // harmonics alone make a ghost voice.
    if (inside && InSet(otherNotes, pitch - 12) && OctaveBelowRatio(record, pitch) < kOctaveAboveChordNote)
        return false;
    if (!inside)
    {
        OwnerMap owner;
        OwnerMapOf(record, otherNotes | NoteBit(pitch), owner);
        const float u = OwnedInBetweenRatio(record, pitch, owner);
        if (above)
        {
            if (u < 1.1f)
                return false;
            if ((InSet(otherNotes, pitch - 1) && SemitoneBelowRatio(record, pitch) < 1.4f)
                || (InSet(otherNotes, pitch - 7) && FifthBelowRatio(record, pitch) < 1.33f)
                || (InSet(otherNotes, pitch - 12) && OctaveBelowRatio(record, pitch) < 1.33f)
                || (InSet(otherNotes, pitch - 19) && TwelfthBelowRatio(record, pitch) < 1.33f))
                return false;
        }
        else if (u < 1.05f)
        {
            return false;
        }
    }

    const uint64_t neighbours = NoteBit(pitch - 1) | NoteBit(pitch + 1);
    if (otherNotes != 0 && (otherNotes & ~neighbours) == 0)
        return BeatsSemitoneNeighbours(record, pitch, otherNotes);

    const uint64_t bit = NoteBit(pitch);
    const uint64_t higher = otherNotes & ~(bit | (bit - 1));
    if (AboveSurplusRatio(record, higher, pitch) < 0.33f)
        return false;
    return BeatsSemitoneNeighbours(record, pitch, otherNotes);
}
