/*
 * Detects note onsets from short per-pitch histories and gives each MIDI note a weight. Push and
 * PushZeros add one column a hop to a ring, the rise tests compare columns a few hops apart, and
 * ComputeOnsetWeights joins those tests with the countdowns in TemporalTracking. Rings read
 * together must be pushed in step and hold the current hop before ComputeOnsetWeights runs. Call
 * it once a hop, since each call takes one off the running countdowns.
 */
#include "tracker/frontend/TemporalTracking.h"

#include <algorithm>

void PitchHistory::Push(const float* byMidiNote)
{
    // Advancing before writing keeps position on the newest column, which At reads as back = 0;
    // the oldest column is the one overwritten.
    position = (position + 1) % kPitchHistoryHops;
    for (int p = 0; p < kTrackedPitches; ++p)
        values[p][position] = byMidiNote[kLowestAnalysedPitch + p];
}

void PitchHistory::PushZeros()
{
    position = (position + 1) % kPitchHistoryHops;
    for (int p = 0; p < kTrackedPitches; ++p)
        values[p][position] = 0.0f;
}

namespace
{
// Step j of a ring: e(j) / e(j + 1) > factor (a NaN quotient fails).
bool StepAbove(const PitchHistory& ring, int32_t pitch, int32_t back, int j, float factor)
{
    // A rise from 0 to a positive value divides to infinity and passes; 0 over 0 is the NaN that
    // fails.
    return ring.At(pitch, back + j) / ring.At(pitch, back + j + 1) > factor;
}

bool RoseInTwoOfFourSteps(const PitchHistory& ring, int32_t pitch, int32_t back)
{
    int steps = 0;
    for (int j = 0; j < 4; ++j)
        if (StepAbove(ring, pitch, back, j, 1.05f))
            ++steps;
    return steps >= 2;
}

bool ThreeSteadySteps(const PitchHistory& ring, int32_t pitch, int32_t back)
{
    return StepAbove(ring, pitch, back, 0, 1.01f) && StepAbove(ring, pitch, back, 1, 1.01f)
           && StepAbove(ring, pitch, back, 2, 1.01f);
}

constexpr int kRiseTableSize = 116;

float RiseAt(const float* rises, int32_t pitch)
{
    return pitch >= 0 && pitch < kRiseTableSize ? rises[pitch] : 0.0f;
}

// A riser is an onset when it out-rises its second and third harmonics' pitches, is not the
// second or third harmonic of a stronger lower riser, and peaks among its neighbours.
bool IsOnsetPeak(const float* rises, int32_t p, float r)
{
    // With r = 3 the pitch an octave below may have risen by up to about 4, and the one 19
    // semitones below by just under 6, before p counts as their harmonic.
    const float octaveBelow = RiseAt(rises, p - 12);
    const float twelfthBelow = RiseAt(rises, p - 19);
    return r > RiseAt(rises, p + 12) && r > RiseAt(rises, p + 19) && 1.334f * r > octaveBelow
           && 2.0f * r > twelfthBelow && 1.334f * r > 0.5f * octaveBelow + twelfthBelow / 3.0f
           && r > RiseAt(rises, p - 1) && r > RiseAt(rises, p + 1);
}
} // namespace

bool RoseTwice(const TemporalTracking& tracking, int32_t pitch, int32_t back)
{
    return RoseInTwoOfFourSteps(tracking.rootSumRing, pitch, back)
           && RoseInTwoOfFourSteps(tracking.logSumRing, pitch, back);
}

bool RoseSteadily(const TemporalTracking& tracking, int32_t pitch, int32_t back)
{
    const PitchHistory& root = tracking.rootSumRing;
    // Three steps of just over 1 % make only about 3 % together, so the 10 % test over the same
    // hops asks for more.
    return root.At(pitch, back) / root.At(pitch, back + 3) > 1.1f && ThreeSteadySteps(root, pitch, back)
           && ThreeSteadySteps(tracking.logSumRing, pitch, back);
}

bool RoseSteadilyRecently(const TemporalTracking& tracking, int32_t pitch)
{
    // The oldest column read is 13 + 3 = 16 hops back; from 20 on, At would wrap round to newer
    // columns.
    for (int32_t back = 0; back <= 13; ++back)
        if (RoseSteadily(tracking, pitch, back))
            return true;
    return false;
}

float RiseOverThreeHops(const TemporalTracking& tracking, int32_t pitch, int32_t back)
{
    const float d = tracking.sharpSumRing.At(pitch, back) - tracking.sharpSumRing.At(pitch, back + 3);
    const float g = tracking.rootSumRing.At(pitch, back) - tracking.rootSumRing.At(pitch, back + 3);
    if (d < 0.0f || g < 0.0f)
        return 0.0f;
    return d;
}

bool IsCandidatePitch(int32_t pitch, const SalienceRecord& record)
{
    for (const PitchSum& entry : record.candidates)
        if (entry.pitch == pitch)
            return true;
    return false;
}

void ComputeOnsetWeights(TemporalTracking& tracking, const SalienceRecord& record, float* weights)
{
    // Counting down comes before the tests below set the countdowns, so a test that fires now
    // leaves 10 for this hop's weights and 1 nine hops later.
    for (int p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
    {
        if (tracking.riseCountdown[p] > 0)
            --tracking.riseCountdown[p];
        if (tracking.onsetCountdown[p] > 0)
            --tracking.onsetCountdown[p];
    }
    std::fill(weights, weights + kSaliencePitches, 0.0f);
    tracking.risingNotes.clear();
    float rises[kRiseTableSize] = {};

    for (int32_t p = kLowestAnalysedPitch; p <= kHighestAnalysedPitch; ++p)
    {
        if (record.harmonicBins[p][1] == 0)
            continue;
        const float r = RiseOverThreeHops(tracking, p, 0);
        if (r > 0.0f)
        {
            rises[p] = r;
            tracking.risingNotes.push_back({r, p});
        }
    }
    // Risers were appended in ascending pitch, so equal rises stay in that order.
    StableSortSmall(tracking.risingNotes.begin(), tracking.risingNotes.end(), ByRiseGreater);

    int32_t low = 0;
    int32_t high = 0;
    for (const RisingNote& riser : tracking.risingNotes)
    {
        const int32_t p = riser.pitch;
        if (RoseTwice(tracking, p, 0))
            tracking.riseCountdown[p] = kOnsetCountdownHops;
        // low and high are the second highest and highest pitch among the risers already passed,
        // so one with two stronger risers above it is not tested. Risers 60, 50, 70 leave low = 60
        // and high = 70, and a following 55 is skipped.
        if (p > low)
        {
            if (IsOnsetPeak(rises, p, riser.rise))
                tracking.onsetCountdown[p] = kOnsetCountdownHops;
            low = std::min(p, high);
            high = std::max(p, high);
        }
    }

    int32_t highest = 0;
    int32_t second = 0;
    for (const PitchSum& entry : record.sortedPitches)
    {
        const int32_t p = entry.pitch;
        if (p < kLowestAnalysedPitch || p > kHighestAnalysedPitch)
            continue;
        // The list order decides: if all qualify, 60, 52, 64, 50 get 0.75, 0.5, 0.75 and 0.25. A
        // pitch that gets no weight still moves highest and second.
        if (tracking.onsetCountdown[p] > 0 && tracking.riseCountdown[p] > 0 && IsCandidatePitch(p, record))
            weights[p] = p > highest ? 0.75f : (p > second ? 0.5f : 0.25f);
        if (p > highest)
        {
            second = highest;
            highest = p;
        }
        else if (p > second)
        {
            second = p;
        }
    }
}
