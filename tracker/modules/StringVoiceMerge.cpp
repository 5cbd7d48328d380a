/*
 * Carries one merged frame from hop to hop. The first pass updates the voices already in the frame
 * from the string that started them and closes the gaps left by ended ones; the second adds newly
 * started voices at the end. voiceString runs parallel to the frame's voices, so the same output
 * frame must come back on each call, and both are changed together.
 */
#include "tracker/modules/StringVoiceMerge.h"

#include <algorithm>

namespace
{
constexpr int kLowestStartedNote = 11;
constexpr int kHighestStartedNote = 127;
}

void StringVoiceMerge::Merge(const VoderirFrame* const (&results)[kStrings], VoderirFrame& output, float ms) noexcept
{
    const VoderirFrame::Voice* carried[kStrings] = {};
    for (int s = 0; s < kStrings; ++s)
        if (results[s] != nullptr && results[s]->voices.LiveCount() > 0)
            carried[s] = &results[s]->voices.voices[0];
    auto& out = output.voices;
    out.numVoices = out.LiveCount();

    int kept = 0;
    for (int i = 0; i < out.numVoices; ++i)
    {
        VoderirFrame::Voice& v = out.voices[i];
        const int s = voiceString[i];
        const VoderirFrame::Voice* on = s >= 0 && s < kStrings ? carried[s] : nullptr;
        if (on == nullptr || on->id != v.id)
            continue; // ended, or moved to another string's stage
        v.Update(on->Pitch(), std::max(on->Level(), 1.0f), on->Brightness(), ms);
        // kept never exceeds i, so moving a voice down cannot overwrite one that is still to be
        // visited.
        if (kept != i)
        {
            out.voices[kept] = v;
            voiceString[kept] = s;
        }
        ++kept;
    }
    out.numVoices = kept;
    for (int i = kept; i < VoderirFrame::maxVoices; ++i)
        voiceString[i] = -1;

    for (int s = 0; s < kStrings; ++s)
    {
        const VoderirFrame::Voice* n = carried[s];
        // A start refused at age 1, for instance because the frame is full, is not tried again at
        // age 2.
        if (n == nullptr || n->age != 1 || out.FindVoice(n->id) != nullptr)
            continue;
        // Written as a negation so that a NaN strike is refused too.
        if (!(n->strike > 0.0f) || n->note < kLowestStartedNote || n->note > kHighestStartedNote
            || out.numVoices >= VoderirFrame::maxVoices)
            continue;
        const int index = out.numVoices;
        VoderirFrame::Voice* added = out.AddVoice(VoderirFrame::Voice(n->id, n->note, n->strike, float(n->note), false, 0));
        if (added == nullptr)
            continue;
        voiceString[index] = s;
        added->age -= 1;
        added->Update(n->Pitch(), std::max(n->Level(), 1.0f), n->Brightness(), ms);
    }
}
