/*
 * Converts a chord voicing to and from a juce array of six frets followed by the label. The name
 * is worked out again from the frets on reading, so writing leaves it out.
 */
#include "modules/looper/chords/ChordVoicing.h"

#include <juce_core/juce_core.h>

#include <cmath>

ChordVoicing::ChordVoicing(const juce::var& array)
{
    const juce::Array<juce::var>* elements = array.getArray();
    if (elements == nullptr || elements->size() < 7)
        return;
    for (int s = 0; s < 6; ++s)
    {
        const juce::var& element = elements->getReference(s);
        const bool number = element.isInt() || element.isInt64() || element.isDouble();
        // -1 stands in for an element that is no number; 7.9 is cut to 7.
        const double fret = number ? double(element) : -1.0;
        // Only frets the neck has: a byte would turn 300 into 44.
        frets[size_t(s)] = fret >= -1.0 && fret <= 24.0 ? int8_t(std::trunc(fret)) : int8_t(-1);
    }
    label = elements->getReference(6).toString().toStdString();
    name = NameOfFrets(frets);
}

juce::var ChordVoicing::ToVar() const
{
    juce::Array<juce::var> elements;
    for (int8_t fret : frets)
        elements.add(int(fret < 0 ? -1 : fret));
    elements.add(juce::String(label));
    return elements;
}
