#pragma once
// The codes JUCE reports for the named keys the pages answer. Arrow-key codes differ between
// platforms, so pages compare with these, never with literal numbers.

#include "render/KeyEvent.h"

#include <cstdint>

namespace juce { class KeyPress; }

struct PlatformKeys
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t up = 0;
    int32_t down = 0;
    int32_t returnKey = 0;
    int32_t backspace = 0;
};

const PlatformKeys& GetPlatformKeys();

// A key press as the editor root hands it to the frame.
KeyEvent ToKeyEvent (const juce::KeyPress& key);
