/*
 * Turns pointer records into frame states whose press and release flags are set only where they
 * are new. Take runs when a record has been read, and Consume after the frame that used it.
 */
#include "render/RemotePointerEdges.h"

bool RemotePointerEdges::SameRecord (const MouseState& a, const MouseState& b)
{
    return a.mx == b.mx && a.my == b.my && a.dx == b.dx && a.dy == b.dy && a.pressed == b.pressed
           && a.dragging == b.dragging && a.justPressed == b.justPressed && a.click == b.click
           && a.dragRelease == b.dragRelease;
}

void RemotePointerEdges::Take (const MouseState& record, MouseState& frame)
{
    // The comparison must come before previous is overwritten. The mute flag takes no part in it.
    const bool repeated = haveRecord && SameRecord (record, previous);
    previous = record;
    haveRecord = true;
    frame = record;

    const bool press = ! repeated && record.justPressed != 0 && last != Edge::press;
    if (press)
        last = Edge::press;
    // A click and a drag release count as the same edge, so a click followed by a differing record
    // with dragRelease set gives one release only.
    const bool release = ! repeated && (record.click != 0 || record.dragRelease != 0) && last != Edge::release;
    if (release)
        last = Edge::release;
    if (! press)
        frame.justPressed = 0;
    if (! release)
        frame.click = frame.dragRelease = 0;
}

void RemotePointerEdges::Consume (MouseState& frame)
{
    frame.justPressed = 0;
    frame.click = 0;
    frame.dragRelease = 0;
    frame.mute = 0; // a page's claim on the pointer holds for the rest of its frame only
}
