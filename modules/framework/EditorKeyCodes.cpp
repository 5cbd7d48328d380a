/*
 * Translates the platform's key table into CodeDocument::Keys field by field; a key added to that
 * struct needs its own line here.
 */
#include "modules/framework/EditorKeyCodes.h"

#include "render/PlatformKeys.h"

CodeDocument::Keys EditorKeyCodes()
{
    const PlatformKeys& platform = GetPlatformKeys();
    CodeDocument::Keys keys;
    keys.returnKey = platform.returnKey;
    keys.backspaceKey = platform.backspace;
    keys.leftKey = platform.left;
    keys.rightKey = platform.right;
    keys.upKey = platform.up;
    keys.downKey = platform.down;
    return keys;
}
