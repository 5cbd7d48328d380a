#pragma once
// Texts the tracker panels show: note names of the lowest-note selectors and the value texts of
// the input gain and noise floor knobs.

#include <string>

// Notes 23 to 55 by pitch class and octave ("B0", "E2", "G3"); every other note "-".
std::string TrackerNoteName(int note);
// The knob value v (0..1) as whole decibels: 0 to 20 dB of input gain.
std::string InputGainText(double v);
// The knob value v (0..1) as whole decibels around 0 dB at the middle: -20 to 20 dB.
std::string CentredGainText(double v);
// -90 to -70 dB of noise floor; anything that rounds below -98 dB reads "-99dB".
std::string NoiseFloorText(double v);
