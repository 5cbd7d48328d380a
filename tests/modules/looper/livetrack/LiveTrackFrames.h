#pragma once
// Frames for a live track, one rack block at a time: voices that begin, go on and end as a
// tracker's voices do.
#include "modules/framework/VoderirFrame.h"
#include "modules/looper/livetrack/LiveTrack.h"

#include <initializer_list>

namespace live_track_frames
{
constexpr float kFrameMs = 128.0f / 44.1f;

struct Sounding
{
    int id;
    int note;
    float level = 80.0f;
};

class FrameFeed
{
public:
    explicit FrameFeed(LiveTrack& t) : track(t) { frame.durationInMs = kFrameMs; }

    // One block whose voices are exactly these: a new id begins (age 1), a known one goes on.
    void Step(std::initializer_list<Sounding> voices)
    {
        VoderirFrame::VoiceVector next;
        for (const Sounding& s : voices)
        {
            const VoderirFrame::Voice* before = frame.voices.FindVoice(s.id);
            VoderirFrame::Voice v = before != nullptr ? *before : VoderirFrame::Voice(s.id, s.note, s.level, float(s.note), false, 0);
            if (before != nullptr)
                v.Update(float(s.note), s.level, 0.5f, kFrameMs);
            next.AddVoice(v);
        }
        frame.voices = next;
        track.Update(frame);
    }
    void Silence(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            Step({});
    }

    LiveTrack& track;
    VoderirFrame frame;
};
} // namespace live_track_frames
