#pragma once
// The frame that every warning page of the rack draws alike: a light at the pointer, the veil over
// the window, the three lines in a centred panel and the button, each page with its own panel
// shape.

#include "render/Sprite.h"

class WarningView;
struct MouseState;

struct WarningPageShape
{
    float panelAspect;    // width / height of the centred panel
    float lineWidth;      // of the panel, for each of the three lines
    float lightDistance;
    Bounds button;        // of the panel
    bool labelButton;     // a label takes no colour of its own: its sprite carries the label grey
};

// Draws the page on its canvas; answers the button's sprite (untextured when the page has none).
Sprite DrawWarningPage (WarningView& page, const Sprite& frame, const MouseState& pointer, const WarningPageShape& shape);
