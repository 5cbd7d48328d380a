#pragma once
// The event step of both sample pianos: every message of the block, in order, before any sample
// (positions are ignored). Included by the engines' sources only.

#include <juce_audio_basics/juce_audio_basics.h>

namespace sample_engine
{
template <class Engine>
void HandleBlockMidi(Engine& engine, const juce::MidiBuffer& midi)
{
    for (const juce::MidiMessageMetadata event : midi)
    {
        const juce::MidiMessage m = event.getMessage();
        if (m.isNoteOn())
            engine.NoteOn(m.getNoteNumber(), m.getVelocity());
        else if (m.isNoteOff())
            engine.NoteOff(m.getNoteNumber());
        else if (m.isController())
            engine.Controller(m.getControllerNumber(), m.getControllerValue());
    }
}
}
