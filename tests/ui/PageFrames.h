#pragma once
// Frames of one page run straight through View::Frame on a real page canvas, with a pointer record
// the test sets: a click or a wheel movement lasts one frame.

#include "TestPages.h"

#include <initializer_list>
#include <vector>

struct PageFrames
{
    CanvasHostAPI host;
    Sprite window { 900, 600 };
    MouseState pointer;

    bool Frame (View& page, std::vector<KeyEvent> keys = {})
    {
        const bool stays = page.Frame (window, pointer, keys);
        pointer.click = 0;
        pointer.wy = 0.0f;
        return stays;
    }
    bool Keys (View& page, std::initializer_list<int> codes)
    {
        std::vector<KeyEvent> keys;
        for (int c : codes)
            keys.push_back ({ c, 0, 0 });
        return Frame (page, keys);
    }
    bool ClickAt (View& page, int x, int y)
    {
        pointer.mx = x, pointer.my = y, pointer.click = 1;
        return Frame (page);
    }
};
