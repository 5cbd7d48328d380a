#include "modules/notes/TriggerInsteadOfBending.h"

#include "modules/notes/FiniteInput.h"
#include "modules/notes/NoteAdmission.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
using notes::highestNote;
using notes::lowestNote;
using notes::RoundedNote;

using Voice = VoderirFrame::Voice;

struct Rules
{
    int maxBend;
    bool preserveStrike;
    bool roundPitch;       // push the voice's note instead of the pitch
    bool anyMoveWhenShared; // several input voices: any change of semitone re-triggers
};

// Takes an id (also when refused) and appends a voice of age 0; null when refused.
Voice* StartVoice(VoderirFrame& state, int note, float strike, bool legato)
{
    const int id = NextVoiceId++;
    if (!(strike > 0.0f) || note < lowestNote || note > highestNote || state.voices.LiveCount() >= VoderirFrame::maxVoices)
        return nullptr;
    state.voices.numVoices = state.voices.LiveCount();
    Voice* v = state.voices.AddVoice(Voice(id, note, strike, float(note), legato, 0));
    if (v != nullptr)
        v->age = 0;
    return v;
}

bool Retriggers(const Rules& rules, int rounded, int note, int numInputVoices)
{
    const long distance = std::labs(long(rounded) - long(note));
    if (rules.anyMoveWhenShared && numInputVoices > 1)
        return distance != 0;
    return distance > rules.maxBend;
}

void Transform(const VoderirFrame& input, VoderirFrame& state, VoiceIdMap& voiceMap, const Rules& rules)
{
    // 1. Frame information.
    state.CopyInfo(input);
    state.durationInMs = input.durationInMs;
    state.voices.numVoices = state.voices.LiveCount();
    const int numInput = input.voices.LiveCount();

    // 2. New input voices. A refused voice stays untied and produces nothing until it vanishes.
    for (int i = 0; i < numInput; ++i)
    {
        const Voice& in = input.voices.voices[i];
        if (in.age != 1)
            continue;
        if (Voice* v = StartVoice(state, RoundedNote(in.Pitch()), in.strike, in.staccato != 0))
            if (!voiceMap.Set(in.id, v->id))
                state.voices.RemoveVoiceAt(state.voices.numVoices - 1);
    }

    // 3. Follow or re-trigger. A refused re-trigger keeps its current voice, which then bends.
    int32_t followed[VoderirFrame::maxVoices];
    int numFollowed = 0;
    for (int i = 0; i < numInput; ++i)
    {
        const Voice& in = input.voices.voices[i];
        const int32_t* mapped = voiceMap.Find(in.id);
        if (mapped == nullptr)
            continue;
        Voice* target = state.voices.FindVoice(*mapped);
        if (target == nullptr)
            continue;
        const float p = in.Pitch();
        const int rounded = RoundedNote(p);
        // A level or pitch that is no number would reach the synths and the MIDI as such.
        const float level = notes::LevelAtLeastOne(in.Level());
        if (Retriggers(rules, rounded, target->note, numInput))
        {
            const float strike = rules.preserveStrike ? in.strike : level;
            if (Voice* v = StartVoice(state, rounded, strike, in.staccato != 0))
            {
                if (voiceMap.Set(in.id, v->id))
                    target = v;
                else
                    state.voices.RemoveVoiceAt(state.voices.numVoices - 1);
            }
        }
        const float pushed = rules.roundPitch ? float(target->note) : notes::FiniteOr(p, target->Pitch());
        target->Update(pushed, level, notes::FiniteOr(in.Brightness(), target->Brightness()), input.durationInMs);
        target->SetHarmonics(in.harmonics);
        if (numFollowed < VoderirFrame::maxVoices)
            followed[numFollowed++] = target->id;
    }

    // 4. Drop the state voices that no input voice follows (also those left by a re-trigger).
    for (int i = state.voices.numVoices - 1; i >= 0; --i)
        if (std::find(followed, followed + numFollowed, state.voices.voices[i].id) == followed + numFollowed)
            state.voices.RemoveVoiceAt(i);

    // 5. The map keeps only the ids of the current input voices.
    voiceMap.KeepOnly([&](int32_t key) { return input.voices.FindVoice(key) != nullptr; });
}
}

void TriggerInsteadOfBending(const VoderirFrame& input, VoderirFrame& state, int maxBend, VoiceIdMap& voiceMap,
                             bool preserveStrike)
{
    Transform(input, state, voiceMap, Rules { std::max(maxBend, 0), preserveStrike, maxBend <= 0, false });
}

void RetriggerBeyondBendRange(const VoderirFrame& input, VoderirFrame& state, int bendRange, VoiceIdMap& voiceMap)
{
    Transform(input, state, voiceMap, Rules { std::max(bendRange, 0), false, false, true });
}
