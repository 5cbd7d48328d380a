#include "render/PlatformKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

const PlatformKeys& GetPlatformKeys()
{
    static const PlatformKeys keys = [] {
        PlatformKeys k;
        k.left = juce::KeyPress::leftKey;
        k.right = juce::KeyPress::rightKey;
        k.up = juce::KeyPress::upKey;
        k.down = juce::KeyPress::downKey;
        k.returnKey = juce::KeyPress::returnKey;
        k.backspace = juce::KeyPress::backspaceKey;
        return k;
    }();
    return keys;
}

KeyEvent ToKeyEvent (const juce::KeyPress& key)
{
    return { key.getKeyCode(), key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers,
             static_cast<uint32_t> (key.getTextCharacter()) };
}
