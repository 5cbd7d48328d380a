/*
 * Turns note numbers and knob values into short panel texts; knob values are scaled to decibels
 * and rounded with floor(x + 0.5), so halves go up.
 */
#include "tracker/modules/TrackerPanelText.h"

#include <cmath>

namespace
{
// Knob values come from patches too; a non-number reads as the lowest value.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
}

std::string TrackerNoteName(int note)
{
    static const char* const classes[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (note < 23 || note > 55)
        return "-";
    // Note 40 has class 4 and octave 40 / 12 - 1 = 2, giving "E2".
    return std::string(classes[note % 12]) + std::to_string(note / 12 - 1);
}

std::string InputGainText(double v)
{
    return std::to_string(int(std::floor(Finite(v) * 20.0 + 0.5))) + "dB";
}

std::string CentredGainText(double v)
{
    return std::to_string(int(std::floor((Finite(v) - 0.5) * 40.0 + 0.5))) + "dB";
}

std::string NoiseFloorText(double v)
{
    int n = int(std::floor(Finite(v) * 20.0 - 90.0 + 0.5));
    // Only knob values below 0 get here: -1 gives -110, shown as -99.
    if (n < -98)
        n = -99;
    return std::to_string(n) + "dB";
}
