#pragma once
// One key press as it travels from the message thread to the frame: the fields of a JUCE key
// press (code, modifier flags, produced character), copied by value.

#include <cstdint>

struct KeyEvent
{
    static constexpr int32_t escapeKey = 27;

    int32_t keyCode = 0;        // letters as upper-case characters
    int32_t modifiers = 0;      // 0 none, 2 control (the command modifier)
    uint32_t textCharacter = 0; // 0 when the key produced none

    bool IsPlainEscape() const { return keyCode == escapeKey && modifiers == 0; }
};

static_assert (sizeof (KeyEvent) == 12);
