#pragma once
// The records that build relief through the graphics context: nested rounded outlines whose grey
// ramps from the edge inwards, and brushed-metal stripes. Each answers the operand bytes read.

#include "render/RecordContext.h"

namespace HeightRecords
{
    int HeightRectangle (const RecordContext& r);
    int HeightRamp (const RecordContext& r);
    int HeightMetalBrush (const RecordContext& r);
}
