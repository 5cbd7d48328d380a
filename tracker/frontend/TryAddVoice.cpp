/*
 * Tries each candidate frequency as one extra voice on a copy of the current voices, scores the
 * enlarged set with EvaluateVoiceSet, and keeps the best set with its score. When no candidate
 * wins, bestSet stays as it was and a default HighwayScore is returned.
 */
#include "tracker/frontend/HighwayVoiceStages.h"

#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/NoteConversions.h"

#include <cmath>

// bestSet must not be the same object as voices: a winner written there would become the base of
// the next trial.
HighwayScore TryAddVoice(const VoderirFrame::VoiceVector& voices, const HighwayCandidateList& candidates,
                         VoderirFrame::VoiceVector& bestSet, const HighwayHopInputs& in)
{
    HighwayScore best;
    const double binsPerHz = 4096.0 / in.sampleRate;
    const double msPerHop = 256.0 / in.sampleRate * 1000.0;
    for (const HighwayCandidate& candidate : candidates)
    {
        const float f = candidate.frequency;
        // The negated test also turns away a NaN frequency, as the level test below does a NaN
        // level.
        if (!(f < 1400.0f))
            continue;
        const float pitch = HzToPitch(f);
        const float level = MeasureHarmonics(f, in.spectra[0].spectrum, kHighwayRegionBins, binsPerHz, 1.0, nullptr);
        if (!(level >= 1.0f))
            continue;
        VoderirFrame::VoiceVector trial = voices;
        if (const auto* nearest = trial.FindNearestVoice(pitch);
            nearest != nullptr && std::fabs(nearest->Pitch() - pitch) < 0.66f)
            continue;
        const int id = NextVoiceId++;
        const int note = static_cast<int>(std::lround(pitch));
        // Fifteen live voices still leave room for one more; sixteen do not.
        if (note < 11 || note > 127 || trial.LiveCount() > 15)
            continue;  // the id stays consumed
        VoderirFrame::Voice added(id, note, level, static_cast<float>(note), false, 0);
        added.age = 0;
        VoderirFrame::Voice* voice = trial.AddVoice(added);
        voice->UpdateFromSpectrum(pitch, in.spectra[1].spectrum, kHighwayRegionBins, static_cast<float>(binsPerHz),
                                  1.0f, static_cast<float>(msPerHop), 1.03f);
        voice->age -= 1;
        const HighwayScore scored = EvaluateVoiceSet(trial, binsPerHz, msPerHop, in);
        if (scored.score > 0.0f && scored.score > best.score)
        {
            bestSet = trial;
            best = scored;
        }
    }
    return best;
}
