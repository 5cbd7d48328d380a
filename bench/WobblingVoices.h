#pragma once
// Six voices whose pitch and level wobble from block to block, as a held chord played with
// vibrato does: the frame the MIDI output benchmarks feed their modules.
#include "modules/framework/VoderirFrame.h"

#include <cmath>

inline void AddSixVoices(VoderirFrame& frame)
{
    for (int v = 0; v < 6; ++v)
        frame.voices.AddVoice(VoderirFrame::Voice(100 + v, 40 + 5 * v, 90.0f, float(40 + 5 * v), false, 0));
}

inline void WobbleVoices(VoderirFrame& frame, int block)
{
    for (int i = 0; i < frame.voices.LiveCount(); ++i)
    {
        auto& v = frame.voices.voices[i];
        const float wobble = 0.3f * std::sin(0.05f * float(block + 7 * i));
        v.Update(float(v.note) + wobble, 60.0f + 20.0f * wobble, 0.5f, 2.9f);
    }
}
