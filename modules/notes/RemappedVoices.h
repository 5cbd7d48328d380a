#pragma once
// Re-voices a frame through a note map, as the retuning modules do: each output voice follows one
// input voice under an id of its own and plays the mapped pitch; when the mapped whole note of its
// input changes, it ends and a new voice starts on the new note. At most 8 output voices. Audio
// thread, no allocation.
//
// The map supplies: double Note(int note) (the mapped whole note, any value: outside 11..127
// nothing sounds), float Pitch(float pitch), and bool Sounds(const Voice&) (false ends the voice).

#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/notes/FiniteInput.h"
#include "modules/notes/NoteAdmission.h"
#include "modules/notes/VoiceIdMap.h"

#include <algorithm>
#include <climits>

namespace notes
{
constexpr int remappedVoices = 8;

// Input voices newer than a limit are taken up: at age 1 only, or up to a given age when not yet
// followed (a note whose degree comes on late is still picked up).
struct RemapAdmission
{
    int oldestAge = 1;
    bool onlyFirstFrame = true;
};

template <typename Map>
void StartRemapped(VoderirFrame& state, FrameVoiceIdMap& ids, const VoderirFrame::Voice& in, float strike,
                   const Map& map, float ms)
{
    using Voice = VoderirFrame::Voice;
    if (state.voices.LiveCount() >= remappedVoices)
        return;
    const double n = map.Note(in.note);
    const int id = NextVoiceId++;
    if (!(strike > 0.0f) || !IsPlayable(n) || ids.Full())
        return;
    const int note = int(n);
    Voice* v = state.voices.AddVoice(Voice(id, note, strike, float(note), in.staccato != 0, 0));
    if (v == nullptr)
        return;
    v->age = 0;
    ids.Set(id, in.id);
    v->Update(FiniteOr(map.Pitch(in.Pitch()), float(note)), LevelAtLeastOne(in.Level()), FiniteOr(in.Brightness(), 0.0f),
              ms);
    v->SetHarmonics(in.harmonics);
}

template <typename Map>
void FollowRemapped(const VoderirFrame& input, VoderirFrame& state, FrameVoiceIdMap& ids, const Map& map,
                    RemapAdmission admission)
{
    using Voice = VoderirFrame::Voice;
    const float ms = input.durationInMs;
    state.CopyInfo(input);
    state.durationInMs = ms;
    state.voices.numVoices = state.voices.LiveCount();

    int32_t ending[VoderirFrame::maxVoices];
    int numEnding = 0;
    const Voice* restarts[VoderirFrame::maxVoices];
    int numRestarts = 0;
    for (int i = 0; i < state.voices.numVoices; ++i)
    {
        Voice& v = state.voices.voices[i];
        const int32_t* inputId = ids.Find(v.id);
        const Voice* in = inputId != nullptr ? input.voices.FindVoice(*inputId) : nullptr;
        if (in != nullptr && map.Sounds(*in) && map.Note(in->note) == double(v.note))
        {
            v.Update(FiniteOr(map.Pitch(in->Pitch()), float(v.note)), LevelAtLeastOne(in->Level()),
                     FiniteOr(in->Brightness(), 0.0f), ms);
            v.SetHarmonics(in->harmonics);
            continue;
        }
        ending[numEnding++] = v.id;
        if (in != nullptr && map.Sounds(*in))
            restarts[numRestarts++] = in;
    }
    for (int i = 0; i < numEnding; ++i)
    {
        state.voices.RemoveVoice(ending[i]);
        ids.Erase(ending[i]);
    }
    // Entries whose voice went some other way (a hostile frame) must not fill the map.
    ids.KeepOnly([&state](int32_t id) { return state.voices.FindVoice(id) != nullptr; });
    for (int i = 0; i < numRestarts; ++i)
        StartRemapped(state, ids, *restarts[i], LevelAtLeastOne(restarts[i]->Level()), map, ms);
    for (int i = 0, n = input.voices.LiveCount(); i < n; ++i)
    {
        const Voice& in = input.voices.voices[i];
        if (admission.onlyFirstFrame ? in.age != 1 : in.age > admission.oldestAge)
            continue;
        if (!admission.onlyFirstFrame)
        {
            bool followed = false;
            for (int j = 0; j < ids.Size() && !followed; ++j)
                followed = ids.ValueAt(j) == in.id;
            if (followed)
                continue;
        }
        if (map.Sounds(in))
            StartRemapped(state, ids, in, in.strike, map, ms);
    }
}
}
