#include "modules/looper/GuitarTuning.h"
#include "modules/looper/track/TrackNote.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

bool TrackNote::ToMidiMessage(const GuitarTuning& tuning, juce::MidiMessage& message) const
{
    // Added without the byte's wrap, so a transposition past 127 is seen rather than folded.
    const int number = int(tuning.NoteAt(string, fret)) + int(tuning.GetTransposition());
    if (number < 0 || number > 127)
        return false;
    message = velocity != 0 ? juce::MidiMessage::noteOn(1, number, juce::uint8(std::min<int>(velocity, 127)))
                            : juce::MidiMessage::noteOff(1, number);
    return true;
}
