#pragma once
// The standalone program's settings file as JUCE's window and plug-in holder read it.

#include <juce_data_structures/juce_data_structures.h>

// A stored window position that is no whole number would be read as 0 and move the window to the
// display's corner: such values are dropped, so the window is centred as with no stored position.
// The other keys need nothing: JUCE already falls back to its defaults for an unreadable device
// setup or processor state.
void DropUnreadableSettings(juce::PropertySet& settings);
