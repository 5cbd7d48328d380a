/*
 * Brings the voices of state up to date in one walk that matches them by id, noting the unmatched
 * ids on the way.
 */
#include "modules/notes/FollowVoicesById.h"

#include "modules/notes/NoteAdmission.h"

void FollowVoicesById(VoderirFrame& state, const VoderirFrame& input)
{
    state.voices.numVoices = state.voices.LiveCount();
    int32_t gone[VoderirFrame::maxVoices];
    int numGone = 0;
    for (int i = 0; i < state.voices.numVoices; ++i)
    {
        VoderirFrame::Voice& v = state.voices.voices[i];
        const VoderirFrame::Voice* in = input.voices.FindVoice(v.id);
        if (in == nullptr)
        {
            // Removal waits until the walk is over, as it would move later voices under the index
            // i.
            gone[numGone++] = v.id;
            continue;
        }
        v.Update(in->Pitch(), notes::LevelAtLeastOne(in->Level()), in->Brightness(), input.durationInMs);
        v.SetHarmonics(in->harmonics);
    }
    for (int i = 0; i < numGone; ++i)
        state.voices.RemoveVoice(gone[i]);
}
