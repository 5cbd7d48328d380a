#pragma once
// The release knob of the note-holding modules: a knob value v gives 10 000 · v² milliseconds.

#include <string>

float ReleaseTimeMs(float knob);
// The time in seconds with its first decimal cut, not rounded ("4.8s" for 0.7).
std::string ReleaseTimeText(float knob);
// The factor per frame of frameMs that brings a level down by 60 dB over the release time:
// always in 0..1, and 0 for a release of 0 whatever the frame length (0 included).
float ReleaseDecayFactor(float frameMs, float knob);
