/*
 * Carries the frame's voices over one hop. The first pass lets each accepted note update or
 * retrigger the voices it matches, or start a new one; the second takes the voices no note claimed
 * and either holds them at their own pitch or removes them. The set of matched ids links the two
 * passes, and at the end the frame is cut down to one voice.
 */
#include "tracker/modules/FinalStageVoices.h"

#include "modules/framework/HarmonicMeasurement.h"
#include "modules/framework/NextVoiceId.h"
#include "modules/framework/NoteConversions.h"
#include "tracker/frontend/DFTModule.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMostAcceptedNotes = 6;
constexpr double kMatchRatio = 1.04;
constexpr double kRetriggerRatio = 1.03;
constexpr float kRiseLimit = 1.03f;
constexpr double kHighestNewFundamental = 3000.0;
constexpr float kLeastKeptLevel = 2.0f;

int Nearest(double x) { return int(std::floor(x + 0.5)); }

// A value that is not above 0 gives infinity, which fails the match test, so such a pitch can
// match only by note number.
double Ratio(double a, double b)
{
    const double low = std::min(a, b);
    return low > 0.0 ? std::max(a, b) / low : HUGE_VAL;
}

struct IdSet
{
    int ids[VoderirFrame::maxVoices + kMostAcceptedNotes] = {};
    int count = 0;
    void Add(int id)
    {
        // A full set ignores further ids, and an id added twice takes two places without changing
        // what Holds answers.
        if (count < int(std::size(ids)))
            ids[count++] = id;
    }
    bool Holds(int id) const { return std::find(ids, ids + count, id) != ids + count; }
};
}

void UpdateStageVoices(const FinalTrackerState& state, const DFTModule& dft, double sampleRate,
                       VoderirFrame& frame) noexcept
{
    const float msPerHop = float(256.0 / sampleRate * 1000.0);
    const double binsPerHz = 4096.0 / sampleRate;
    auto& voices = frame.voices;
    voices.numVoices = voices.LiveCount();
    Harmonic harmonics[VoderirFrame::numHarmonics];
    // Besides returning the level this refills the shared harmonics array, so each use of
    // harmonics below belongs to the latest call.
    const auto measure = [&](double f0, const StageSpectrum& s) {
        return MeasureHarmonics(float(f0), s.Data(), StageSpectrum::kBins, binsPerHz, 1.0, harmonics);
    };

    IdSet matched;
    const int accepted = std::min(state.accepted.size(), kMostAcceptedNotes);
    for (int a = 0; a < accepted; ++a)
    {
        const int z = std::clamp(Nearest(state.accepted[a]), 0, FinalTrackerState::kNotes - 1);
        const double fundamental = state.fundamentalHz[z];
        // A fundamental of 0 stands for none measured, and the note's nominal pitch is used.
        const double w = fundamental != 0.0 ? fundamental : PitchToHz(z);
        bool any = false;
        for (int i = 0; i < voices.numVoices; ++i)
        {
            VoderirFrame::Voice& v = voices.voices[i];
            const double ratio = Ratio(w, PitchToHz(v.Pitch()));
            // A semitone is a ratio of about 1.059, so 1.04 stays within roughly two thirds of
            // one. A voice already on the note matches at any ratio.
            if (!(ratio < kMatchRatio) && v.note != z)
                continue;
            const float level = measure(PitchToHz(z), state.s1);
            // Against a note at 440 Hz, a voice one note lower at 425 Hz has ratio 1.035 and is
            // retriggered; at 430 Hz the ratio is 1.023 and it is only updated.
            if (std::abs(v.note - z) == 1 && ratio > kRetriggerRatio)
                v.Retrigger(HzToPitch(float(w)), level, msPerHop, harmonics);
            else
            {
                v.SetHarmonics(harmonics);
                v.Update(HzToPitch(float(w)), level, v.ComputeBrightness(), msPerHop);
            }
            matched.Add(v.id); // after a retrigger, the new id
            any = true;
        }
        if (any || !(fundamental > 0.0 && fundamental <= kHighestNewFundamental))
            continue;
        const float level = measure(fundamental, state.s2);
        const int note = Nearest(HzToPitch(float(fundamental)));
        // The id is used up even if the voice is then turned down, so ids can have gaps.
        const int id = NextVoiceId++;
        if (level > 0.0f && note >= 11 && note <= 127 && voices.numVoices <= VoderirFrame::maxVoices - 1)
        {
            VoderirFrame::Voice* added = voices.AddVoice(VoderirFrame::Voice(id, note, level, float(note), false, 0));
            if (added != nullptr)
            {
                added->age = 0;
                added->UpdateWithHarmonics(HzToPitch(float(fundamental)), level, msPerHop, harmonics, kRiseLimit);
                // Without this the second pass would treat the new voice as unclaimed in the same
                // hop.
                matched.Add(id);
            }
        }
    }

    // Ids are gathered first because removing a voice while walking the array could upset the
    // indices.
    int ended[VoderirFrame::maxVoices];
    int endedCount = 0;
    for (int i = 0; i < voices.numVoices; ++i)
        if (!matched.Holds(voices.voices[i].id))
            ended[endedCount++] = voices.voices[i].id;
    const double floorGain = dft.FloorDBToGain(1.0);
    for (int e = 0; e < endedCount; ++e)
    {
        VoderirFrame::Voice* v = voices.FindVoice(ended[e]);
        if (v == nullptr)
            continue;
        const double q = PitchToHz(v->Pitch());
        const float level = measure(q, state.s1);
        const bool ringing = std::any_of(std::begin(harmonics), std::end(harmonics),
                                         [&](const Harmonic& h) { return double(h.amplitude) > floorGain; });
        const float before = v->levelHistory.Ago(8);
        // An earlier level of 40 asks for at least 20 now; an earlier level of 1 or less asks for
        // 0.5.
        const float threshold = before > 1.0f ? 0.5f * before : 0.5f;
        const bool chained = v->note >= 0 && v->note < FinalTrackerState::kNotes && !state.chain[v->note].empty();
        // A chain on the voice's note excuses it from the threshold, but not from the least level
        // of 2 or from having a harmonic above the floor.
        if (ringing && level >= kLeastKeptLevel && (level >= threshold || chained))
            v->UpdateWithHarmonics(HzToPitch(float(q)), level, msPerHop, harmonics, kRiseLimit);
        else
            voices.RemoveVoice(ended[e]);
    }
    KeepOneVoice(voices);
}

void KeepOneVoice(VoderirFrame::VoiceVector& voices) noexcept
{
    KeepLoudestVoices(voices, 1);
}

void KeepLoudestVoices(VoderirFrame::VoiceVector& voices, int most) noexcept
{
    // Raising a negative limit to 0 lets the loop end once the voices are gone.
    while (voices.numVoices > std::max(most, 0))
    {
        int weakest = 0;
        for (int i = 1; i < voices.numVoices; ++i)
            if (std::max(1.0f, voices.voices[i].Level()) < std::max(1.0f, voices.voices[weakest].Level()))
                weakest = i;
        voices.RemoveVoiceAt(weakest);
    }
}
