#pragma once
// One lane's resynthesis at any frame length: a hop of 256 samples is made when the last one has
// been played out, from the spectral block of the frame it starts in, and the frames play it on
// from where the previous frame stopped, so every partial sounds whole from hop to hop.

#include "dsp/ResynthesizeHop.h"

class ResynthesisLane
{
public:
    // The lane's next count samples (at most 256) into out.
    void Play(const SpectralBlock* hop, float frequencyFactor, float* out, int count) noexcept;

private:
    float state[kResynthesisStateSize] = {};
    float samples[kResynthesisHop] = {};
    int played = kResynthesisHop; // of samples; a full count makes the next hop
};
