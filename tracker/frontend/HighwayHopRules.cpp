/*
 * Decides which notes may enter the voice search, prunes the voice set after it and gives the
 * survivors their strings. The two predicates only test the values passed in. The other two
 * functions edit the set in place, and EndFadedVoices runs first so that voices about to vanish
 * claim no string.
 */
#include "tracker/frontend/HighwayHopRules.h"

#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/StringAssignment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kDecayHarmonics = 11;
} // namespace

bool HintMayStartANote(int soundingVoices, float hintPitch, int32_t hintAge)
{
    return soundingVoices == 0 && hintPitch > 0.0f && hintAge <= 4;
}

bool IsReplacementCandidate(float candidatePitch, float droppedPitch)
{
    // Distance alone is not enough: 60.4 against 59.6 is 0.8 apart, yet both round to note 60, so
    // the pair is refused.
    const float d = std::fabs(candidatePitch - droppedPitch);
    if (!(d < 3.5f && d > 0.667f))
        return false;
    // The candidate's note rounds halves up, the dropped voice's halves away from zero.
    return std::floor(candidatePitch + 0.5f) != std::round(droppedPitch);
}

void EndFadedVoices(VoderirFrame::VoiceVector& out, const float* newest, const float* oldest, double binsPerHz)
{
    // Walking down from the end keeps the indices still to visit valid after a removal. The
    // negated test also removes a voice whose level is NaN.
    for (int i = out.LiveCount() - 1; i >= 0; --i)
        if (!(LevelOfHarmonics(out.voices[i]) >= 1.0f))
            out.RemoveVoiceAt(i);

    bool ended[VoderirFrame::maxVoices] = {};
    for (int i = 0; i < out.LiveCount(); ++i)
    {
        const auto f = static_cast<float>(PitchToHz(out.voices[i].Pitch()));
        const double b = f * binsPerHz;
        double now = 0.0, then = 0.0;
        for (int k = 1; k <= kDecayHarmonics; ++k)
        {
            const double bin = std::floor(k * b + 0.5);
            if (!(bin >= 0.0 && bin < kHighwayRegionBins))
                continue;  // harmonics above the history's bins take no part
            now += newest[static_cast<int>(bin)];
            then += oldest[static_cast<int>(bin)];
        }
        // A voice with almost nothing in the oldest copy gets ratio 1 and stays, so a note newer
        // than the history is not ended.
        const double ratio = then < 1e-6 ? 1.0 : now / then;
        ended[i] = ratio < 0.324;
    }
    for (int i = out.LiveCount() - 1; i >= 0; --i)
        if (ended[i])
            out.RemoveVoiceAt(i);
}

void AssignVoiceStrings(VoderirFrame::VoiceVector& out)
{
    bool started = false;
    int32_t notes[VoderirFrame::maxVoices];
    int count = 0;
    for (int i = 0; i < out.LiveCount(); ++i)
    {
        started = started || out.voices[i].age == 1;
        notes[count++] = out.voices[i].note;
    }
    if (!started)
        return;
    // Voices that share a note count once here and later receive the same string.
    std::sort(notes, notes + count);
    count = static_cast<int>(std::unique(notes, notes + count) - notes);
    int32_t strings[kGuitarStrings];
    AssignStrings(notes, count, strings);
    for (int i = 0; i < out.LiveCount(); ++i)
        for (int s = kGuitarStrings - 1; s >= 0; --s)
            if (strings[s] == out.voices[i].note)
            {
                out.voices[i].tag = s;
                break;
            }
}

