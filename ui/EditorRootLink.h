#pragma once
// What the page stack needs of the editor root that owns it: the global shortcuts, offered every
// key before the pages get it, and the sprite server that draws the frames (none while the root
// has not made one).

#include "render/KeyEvent.h"

class SpriteServer;

class EditorRootLink
{
public:
    virtual ~EditorRootLink() = default;
    virtual bool KeyShortcut (const KeyEvent& key) = 0;
    virtual SpriteServer* GetSpriteServer() = 0;
};
