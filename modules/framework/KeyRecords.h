#pragma once
// The key presses of one drawn frame, as the page that draws a panel hands them on.

#include "render/KeyEvent.h"

struct KeyRecords
{
    const KeyEvent* keys = nullptr;
    int count = 0;
};
