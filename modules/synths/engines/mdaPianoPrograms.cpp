/*
 * Holds the factory programs and formats parameter values for display. The values stand in the
 * index order that Update and NoteOn read, and the texts mirror their scaling, so the two have to
 * change together.
 */
#include "modules/synths/engines/mdaPiano.h"

#include <algorithm>
#include <cmath>

// The programs and display texts, apart from the engine so that the state readers' sanitizer
// build takes them without JUCE.
namespace
{
const mdaPiano::Program kPianoPrograms[mdaPiano::numPrograms] = {
    { { 0.5f, 0.5f, 0.5f, 0.5f, 0.803f, 0.251f, 0.333f, 0.5f, 0.33f, 0.5f, 0.246f, 0.5f }, "Bright" },
    { { 0.5f, 0.5f, 0.5f, 0.5f, 0.751f, 0.0f, 0.452f, 0.0f, 0.33f, 0.5f, 0.0f, 0.5f }, "Plain" },
    { { 0.902f, 0.399f, 0.623f, 0.5f, 1.0f, 0.331f, 0.299f, 0.499f, 0.33f, 0.5f, 0.0f, 0.5f }, "Compressed" },
    { { 0.399f, 0.251f, 1.0f, 0.5f, 0.672f, 0.124f, 0.127f, 0.249f, 0.33f, 0.5f, 0.283f, 0.667f }, "Dance" },
    { { 0.648f, 0.5f, 0.5f, 0.5f, 0.298f, 0.602f, 0.55f, 0.85f, 0.356f, 0.5f, 0.339f, 0.66f }, "Concert" },
    { { 0.5f, 0.602f, 0.0f, 0.5f, 0.304f, 0.2f, 0.336f, 0.651f, 0.33f, 0.5f, 0.317f, 0.5f }, "Dark" },
    { { 0.45f, 0.598f, 0.626f, 0.5f, 0.603f, 0.5f, 0.174f, 0.331f, 0.33f, 0.5f, 0.421f, 0.801f }, "School" },
    { { 0.05f, 0.957f, 0.5f, 0.5f, 0.299f, 1.0f, 0.0f, 0.5f, 0.33f, 0.45f, 0.718f, 0.0f }, "Broken" },
};
}

const mdaPiano::Program& mdaPiano::FactoryProgram(int index)
{
    // An index past either end gives the first or last program rather than reading outside the
    // table.
    return kPianoPrograms[std::clamp(index, 0, numPrograms - 1)];
}

std::string mdaPiano::DisplayText(int index, const float* values)
{
    const double p = index >= 0 && index < numParameters ? double(values[index]) : 0.0;
    switch (index)
    {
    case 2:
    case 9:
    // The sign is printed too, so 0.5 shows "+0.0" and 0.45 shows "-5.0".
    case 11: return sample_engine::Display("%+.1f", 100.0 * p - 50.0);
    // Runs backwards because a higher value opens the filter in NoteOn: 0.803 shows as 20.
    case 4: return sample_engine::Display("%.0f", 100.0 - 100.0 * p);
    case 7: return sample_engine::Display("%.0f", 200.0 * p);
    // The stored value has no effect here; Update sets the polyphony to the same constant.
    case 8: return sample_engine::DisplayInt(numVoices);
    // Squared like random in Update: 0.718 shows as 25.8.
    case 10: return sample_engine::Display("%.1f", 50.0 * p * p);
    default: return sample_engine::Display("%.0f", 100.0 * p);
    }
}
