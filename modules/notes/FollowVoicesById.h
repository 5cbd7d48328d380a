#pragma once
// Keeps a module's own note frame in line with its input frame by voice id: every kept voice takes
// its input voice's newest pitch, level (at least 1), brightness and harmonics; a voice whose input
// voice is gone is removed, the others keep their order. New input voices are not added: each
// caller decides which it admits. A kept voice never takes the input's strike again. Audio thread,
// no allocation.

#include "modules/framework/VoderirFrame.h"

void FollowVoicesById(VoderirFrame& state, const VoderirFrame& input);

// The same walk with the caller's own update: every voice of state whose id the input still holds
// is handed with that input voice to follow(voice, inputVoice); the others are dropped, the kept
// ones keep their order. New input voices are not added. Audio thread, no allocation.
template <typename Follow>
void KeepVoicesFollowing(VoderirFrame& state, const VoderirFrame& input, Follow&& follow)
{
    state.voices.numVoices = state.voices.LiveCount();
    int kept = 0;
    for (int i = 0; i < state.voices.numVoices; ++i)
    {
        VoderirFrame::Voice& v = state.voices.voices[i];
        const VoderirFrame::Voice* in = input.voices.FindVoice(v.id);
        if (in == nullptr)
            continue;
        follow(v, *in);
        if (kept != i)
            state.voices.voices[kept] = v;
        ++kept;
    }
    state.voices.numVoices = kept;
}
