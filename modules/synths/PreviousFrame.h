#pragma once
// The previous frame that the frame-to-MIDI step compares against, kept from block to block by
// the synths. Only the voices and the range are read from it; the controller list is copied up to
// the room reserved in the copy, so the audio thread never allocates for it.

#include "modules/framework/VoderirFrame.h"

#include <algorithm>

inline void CopyIntoPreviousFrame(const VoderirFrame& frame, VoderirFrame& previous)
{
    previous.voices = frame.voices;
    previous.lowestPitch = frame.lowestPitch;
    previous.highestPitch = frame.highestPitch;
    previous.flags = frame.flags;
    previous.programChange = frame.programChange;
    const size_t n = std::min(frame.controllers.size(), previous.controllers.capacity());
    previous.controllers.assign(frame.controllers.begin(), frame.controllers.begin() + long(n));
}
