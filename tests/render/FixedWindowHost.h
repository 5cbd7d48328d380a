#pragma once
// A host whose window is 1000 x 700 pixels at 80 dots per inch, for pages run in such a frame.

#include "ui/TestPages.h"

struct FixedWindowHost : CanvasHostAPI
{
    WindowSize GetWindowSize() override { return { 1000, 700 }; }
    WindowSize GetWindowSize (float& dpi) override
    {
        dpi = 80.0f;
        return { 1000, 700 };
    }
};
