#pragma once
// Key events made as the editor root makes them from JUCE's key presses, so tests press the
// codes the platform really reports.

#include "render/PlatformKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

inline KeyEvent JuceKey (int keyCode, int modifiers = 0, juce::juce_wchar character = 0)
{
    return ToKeyEvent (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), character));
}
