#pragma once
// Merges the note frames of the strings' stages into one frame: a voice is followed only on the
// string that started it, a stage voice of age 1 starts a voice (unless the frame already holds its
// id), and only each stage's first voice is read.
#include "modules/framework/VoderirFrame.h"

struct StringVoiceMerge
{
    static constexpr int kStrings = 6;

    // The string each voice of the frame was started on (-1 for none), in frame order.
    int voiceString[VoderirFrame::maxVoices];

    StringVoiceMerge() { Clear(); }
    void Clear() noexcept
    {
        for (int& s : voiceString)
            s = -1;
    }
    // results may hold nulls (a string without a frame); ms is the hop's duration.
    void Merge(const VoderirFrame* const (&results)[kStrings], VoderirFrame& output, float ms) noexcept;
};
