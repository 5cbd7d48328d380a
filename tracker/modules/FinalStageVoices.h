#pragma once
// The voice step of a final tracking stage: continues, bends, retriggers or starts the voice of the
// accepted note, keeps an unmatched voice while its harmonics still ring and leaves one voice.
#include "modules/framework/VoderirFrame.h"
#include "tracker/modules/FinalTrackerState.h"

class DFTModule;

// Removes voices until one is left: each time the one of smallest max(1, newest level), the
// first in frame order among equals.
void KeepOneVoice(VoderirFrame::VoiceVector& voices) noexcept;
// The same until at most `most` are left.
void KeepLoudestVoices(VoderirFrame::VoiceVector& voices, int most) noexcept;

void UpdateStageVoices(const FinalTrackerState& state, const DFTModule& dft, double sampleRate,
                       VoderirFrame& frame) noexcept;
