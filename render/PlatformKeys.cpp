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
    // A letter's code is its capital, as the shortcuts compare it; X11 reports the small letter
    // (with Ctrl held too), which left Ctrl+L, N, Q and S doing nothing there.
    int code = key.getKeyCode();
    if (code >= 'a' && code <= 'z')
        code += 'A' - 'a';
    return { code, key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers,
             static_cast<uint32_t> (key.getTextCharacter()) };
}
