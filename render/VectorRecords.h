#pragma once
// The records drawn through the graphics context: fills, rectangles, lines, ellipses, rounded
// rectangles, SVG paths, plots, pie segments, polylines and bitmaps. Each draws one record and
// answers the operand bytes it read.

#include "render/RecordContext.h"

namespace VectorRecords
{
    int SetColour (const RecordContext& r);
    int SetGradient (const RecordContext& r);
    int Rectangle (const RecordContext& r);
    int Line (const RecordContext& r);
    int Ellipse (const RecordContext& r);
    int RoundedRectangle (const RecordContext& r);
    int SvgPath (const RecordContext& r);
    int Plot (const RecordContext& r);
    int PieSegment (const RecordContext& r);
    int Polyline (const RecordContext& r);
    int Bitmap (const RecordContext& r);
}
