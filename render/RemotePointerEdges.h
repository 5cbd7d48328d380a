#pragma once
// The remote display's pointer records carry their edges (press, click, release after a drag) as
// flags in a state that is kept from frame to frame until the next record. Without care one click
// would act in every frame until the display sends again, and a repeated or late datagram would act
// once more. Here each edge reaches the pages in one frame only, and a record cannot repeat the
// edge the one before it already gave: presses and releases alternate. Plain C++, as the datagram
// reader is.

#include "render/MouseState.h"

class RemotePointerEdges
{
public:
    // The frame's pointer state from a record just read: position and held flags as they stand,
    // the edges only where they are new.
    void Take (const MouseState& record, MouseState& frame);
    // After the frame has run: its edges and the pages' mute are used up, the held flags stay.
    static void Consume (MouseState& frame);

private:
    enum class Edge
    {
        none,
        press,
        release
    };
    static bool SameRecord (const MouseState& a, const MouseState& b);

    Edge last = Edge::none;
    bool haveRecord = false;
    MouseState previous;
};
