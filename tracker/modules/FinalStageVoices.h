#pragma once
// The voice step of a final tracking stage: continues, bends, retriggers or starts the voice of the
// accepted note, keeps an unmatched voice while its harmonics still ring and leaves one voice.
#include "modules/framework/VoderirFrame.h"
#include "tracker/modules/FinalTrackerState.h"

class DFTModule;

void UpdateStageVoices(const FinalTrackerState& state, const DFTModule& dft, double sampleRate,
                       VoderirFrame& frame) noexcept;
