#include "modules/framework/EditorKeyCodes.h"

#include <juce_gui_basics/juce_gui_basics.h>

CodeDocument::Keys EditorKeyCodes()
{
    CodeDocument::Keys keys;
    keys.returnKey = juce::KeyPress::returnKey;
    keys.backspaceKey = juce::KeyPress::backspaceKey;
    keys.leftKey = juce::KeyPress::leftKey;
    keys.rightKey = juce::KeyPress::rightKey;
    keys.upKey = juce::KeyPress::upKey;
    keys.downKey = juce::KeyPress::downKey;
    return keys;
}
