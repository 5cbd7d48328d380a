#pragma once
// Copies a note frame whole (fixed part, controller pairs, context block) into the destination's
// own storage: with its pair list reserved (ReserveFramePairs) the copy touches the heap only
// when a frame carries more pairs than that. Used where frames cross threads on the audio path.
#include "modules/framework/VoderirFrame.h"

constexpr int kReservedFramePairs = 128;

// Gives a frame's pair list room for kReservedFramePairs, off the audio thread.
void ReserveFramePairs(VoderirFrame& frame);
void CopyFrameInPlace(VoderirFrame& destination, const VoderirFrame& source) noexcept;
