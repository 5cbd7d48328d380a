#pragma once
// The records that set pixels themselves, bypassing the fill, transform and clip: level fills,
// the cylinder profile, the angular ring, the colour wheel and the keyboard shading. Every write
// stays inside both the cell and the image. Each answers the operand bytes read.

#include "render/RecordContext.h"

namespace PixelRecords
{
    int LevelRectangle (const RecordContext& r);
    int LevelEllipse (const RecordContext& r);
    int CylinderProfile (const RecordContext& r);
    int AngleRing (const RecordContext& r);
    int ColourWheel (const RecordContext& r);
    int KeyboardShading (const RecordContext& r);

    // The angle measure of rings and arcs for an offset from the centre: 0 straight below, 0.25 to
    // the left, 0.5 above, 0.75 to the right.
    double AngleMeasure (double dx, double dy);
}
