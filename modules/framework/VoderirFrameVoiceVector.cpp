/*
 * Edits and searches the packed list of live voices. Every loop runs over LiveCount(), so a count
 * outside 0 to 16 cannot lead past the array. The searches return pointers into the array itself,
 * and a removal moves later voices down, so such a pointer may then refer to another voice. A
 * search without a match returns null.
 */
#include "modules/framework/VoderirFrame.h"

#include <algorithm>
#include <cmath>

using VoiceVector = VoderirFrame::VoiceVector;
using Voice = VoderirFrame::Voice;

namespace
{
    // A voice must be closer than this to be found; one exactly 48 away is not.
    constexpr float nearestVoiceRange = 48.0f;
}

Voice* VoiceVector::AddVoice (const Voice& voice)
{
    // Writes the limited count back before it is used as an index: -3 becomes 0, and 40 becomes
    // 16, which is a full list.
    numVoices = LiveCount();
    if (numVoices >= VoderirFrame::maxVoices)
        return nullptr;  // a full list drops the note
    voices[numVoices] = voice;
    return &voices[numVoices++];
}

void VoiceVector::RemoveVoiceAt (int index)
{
    numVoices = LiveCount();
    if (index < 0 || index >= numVoices)
        return;
    // Copying forwards suits the overlap, as the target lies before the source. Removing index 1
    // of 4 moves voices 2 and 3 to 1 and 2; slot 3 keeps its old content outside the count.
    std::copy (voices + index + 1, voices + numVoices, voices + index);
    --numVoices;
}

bool VoiceVector::RemoveVoice (int id)
{
    for (int i = 0, n = LiveCount(); i < n; ++i)
    {
        if (voices[i].id == id)
        {
            // Only the first voice with the id goes; the loop must end here because n is now out
            // of date.
            RemoveVoiceAt (i);
            return true;
        }
    }
    return false;
}

Voice* VoiceVector::FindVoice (int id)
{
    for (int i = 0, n = LiveCount(); i < n; ++i)
        if (voices[i].id == id)
            return &voices[i];
    return nullptr;
}

const Voice* VoiceVector::FindVoice (int id) const
{
    return const_cast<VoiceVector*> (this)->FindVoice (id);
}

void VoiceVector::IncrementAges()
{
    for (int i = 0, n = LiveCount(); i < n; ++i)
        ++voices[i].age;
}

Voice* VoiceVector::FindNearestVoice (float pitch)
{
    Voice* nearest = nullptr;
    float nearestDistance = nearestVoiceRange;
    for (int i = 0, n = LiveCount(); i < n; ++i)
    {
        const float distance = std::fabs (voices[i].Pitch() - pitch);
        // Strictly less, so the first of equally near voices wins.
        if (distance < nearestDistance)
        {
            nearest = &voices[i];
            nearestDistance = distance;
        }
    }
    return nearest;
}

Voice* VoiceVector::FindHighestVoice()
{
    Voice* highest = nullptr;
    // Voices whose pitch is 0 or lower are not found, even if they are the only ones.
    float highestPitch = 0.0f;
    for (int i = 0, n = LiveCount(); i < n; ++i)
    {
        if (voices[i].Pitch() > highestPitch)
        {
            highest = &voices[i];
            highestPitch = voices[i].Pitch();
        }
    }
    return highest;
}

Voice* VoiceVector::FindYoungestVoice()
{
    Voice* youngest = nullptr;
    // Also the upper limit of the search: a voice older than this is passed over.
    int youngestAge = 999999;
    for (int i = 0, n = LiveCount(); i < n; ++i)
    {
        if (voices[i].age <= youngestAge)  // the last of equals
        {
            youngest = &voices[i];
            youngestAge = voices[i].age;
        }
    }
    return youngest;
}

Voice* VoiceVector::FindOldestVoice()
{
    Voice* oldest = nullptr;
    int oldestAge = -1;
    for (int i = 0, n = LiveCount(); i < n; ++i)
    {
        if (voices[i].age > oldestAge)  // the first of equals
        {
            oldest = &voices[i];
            oldestAge = voices[i].age;
        }
    }
    return oldest;
}

bool VoiceVector::HasPitchInRange (float low, float high) const
{
    for (int i = 0, n = LiveCount(); i < n; ++i)
    {
        const float p = voices[i].Pitch();
        // Half open, so adjoining ranges do not share a pitch: 60 to 61 takes 60.0 but not 61.0.
        if (low <= p && p < high)
            return true;
    }
    return false;
}

// Compares the rounded pitch from the start of the note, so unlike HasPitchInRange it ignores
// later pitch movement.
bool VoiceVector::HasNote (int note) const
{
    for (int i = 0, n = LiveCount(); i < n; ++i)
        if (voices[i].note == note)
            return true;
    return false;
}
