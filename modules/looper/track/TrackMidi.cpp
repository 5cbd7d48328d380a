/*
 * Writes the notes of a track's events into a MIDI buffer, stamped with the event's time, leaving
 * out those ToMidiMessage refuses.
 */
#include "modules/looper/track/Track.h"

#include <juce_audio_basics/juce_audio_basics.h>

void Track::AddToMidiBuffer(juce::MidiBuffer& buffer) const
{
    for (const TrackEvent& e : events)
        for (const TrackNote& n : e.notes)
        {
            juce::MidiMessage message;
            if (n.ToMidiMessage(e.tuning, message))
                buffer.addEvent(message, e.time);
        }
}
