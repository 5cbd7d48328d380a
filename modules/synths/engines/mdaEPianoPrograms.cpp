/*
 * Holds the factory programs and turns parameter values into display text. DisplayText repeats the
 * scaling that Update and NoteOn apply, so a changed formula there needs the same change here.
 */
#include "modules/synths/engines/mdaEPiano.h"

#include <algorithm>
#include <cmath>

// The programs and display texts, apart from the engine so that the state readers' sanitizer
// build takes them without JUCE.
namespace
{
const mdaEPiano::Program kEPianoPrograms[mdaEPiano::numPrograms] = {
    { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.0f }, "Plain" },
    { { 0.5f, 0.5f, 1.0f, 0.8f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.5f }, "Bright" },
    { { 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f }, "Mellow" },
    { { 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f }, "Autopan" },
    { { 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f }, "Tremolo" },
};
}

const mdaEPiano::Program& mdaEPiano::FactoryProgram(int index)
{
    return kEPianoPrograms[std::clamp(index, 0, numPrograms - 1)];
}

std::string mdaEPiano::DisplayText(int index, const float* values)
{
    // An index out of range reads no value and shows as 0.
    const double p = index >= 0 && index < numParameters ? double(values[index]) : 0.0;
    switch (index)
    {
    case 2:
    case 3:
    case 9: return sample_engine::Display("%.0f", 100.0 * p - 50.0);
    // The split at 0.5 follows the sign flip in Update: 0.25 shows "Pan 50", 0.75 "Trem 50", and
    // "Trem 100" just fills the 8 characters.
    case 4: return p > 0.5 ? sample_engine::Display("Trem %.0f", 200.0 * p - 100.0) : sample_engine::Display("Pan %.0f", 100.0 - 200.0 * p);
    case 5: return sample_engine::Display("%.2f", std::exp(6.22 * p - 2.61));
    case 7: return sample_engine::Display("%.0f", 200.0 * p);
    // Shows the fixed voice count, since Update ignores this value.
    case 8: return sample_engine::DisplayInt(numVoices);
    // 0.246 shows as 3.0.
    case 10: return sample_engine::Display("%.1f", 50.0 * p * p);
    case 11: return sample_engine::Display("%.1f", 100.0 * p);
    default: return sample_engine::Display("%.0f", 100.0 * p);
    }
}
