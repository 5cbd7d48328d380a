/*
 * Records drawing calls as a packed byte stream: an opcode byte, then that call's operands with no
 * padding. Colours and gradients are records of their own, written ahead of the shape they apply
 * to, so the order of calls matters. Shape records also set changed and, for most shapes, clear
 * UniformFlags through MarkShape. FindText walks the stream again record by record, so the sizes
 * written here must agree with those DrawCommandRecords::SizeAt answers.
 */
#include "render/DrawCommandList.h"

#include "render/DrawCommandRecords.h"

#include <climits>
#include <cstring>

namespace
{
    // Keeps a value within what a 16-bit field can hold, so -5 is stored as 0 and 70000 as 65535
    // instead of wrapping to 4464.
    int32_t Clamped16 (int32_t v) { return v < 0 ? 0 : (v > 65535 ? 65535 : v); }

    // Records that would take the list past its 32-bit size are refused rather than wrapped.
    // Measured against the capacity, so that growing for the record cannot fail either.
    bool Fits (const ByteBuffer& bytes, int64_t recordSize)
    {
        return recordSize >= 0 && int64_t (bytes.GetCapacity()) + recordSize < int64_t (INT_MAX);
    }

    // The terminating zero is not counted, so callers write n + 1 bytes and include the extra one
    // in their record size.
    int64_t TextLength (const char* text) { return static_cast<int64_t> (std::strlen (text)); }
}

void DrawCommandList::AppendFloats (std::initializer_list<float> values)
{
    for (float v : values)
        bytes.AppendFloat (v);
}

// For records that may leave the texture with differing texels. Rectangle and LevelRectangle set
// changed themselves so that they can keep UniformFlags.
void DrawCommandList::MarkShape()
{
    changed = true;
    UniformFlags = 0;
}

// Neither changed nor UniformFlags is touched, because a colour draws nothing until a shape
// follows it.
void DrawCommandList::SetColour (CanvasColor colour)
{
    bytes.AppendByte (opSetColour);
    bytes.AppendBytes (&colour, 4);
}

void DrawCommandList::SetGradient (const GradientFill& fill)
{
    // The count is limited before it is written, since it tells a reader how many five-byte stops
    // follow. A count of 0 still writes the first stop, and 7 writes three, making a record of 19
    // + 5 x 3 = 34 bytes.
    const int count = fill.count < 1 ? 1 : (fill.count > 3 ? 3 : fill.count);
    bytes.AppendByte (opSetGradient);
    bytes.AppendByte (static_cast<uint8_t> (count));
    AppendFloats ({ fill.x1, fill.y1, fill.x2, fill.y2 });
    bytes.AppendByte (fill.radial);
    for (int i = 0; i < count; ++i)
    {
        bytes.AppendByte (fill.positions[i]);
        bytes.AppendBytes (&fill.colors[i], 4);
    }
}

void DrawCommandList::Rectangle (float x, float y, float w, float h, float thickness)
{
    bytes.AppendByte (opRectangle);
    AppendFloats ({ x, y, w, h, thickness });
    changed = true;
    // A filled rectangle keeps the layer's uniformity: whole-texture fills stay cheap to rasterise.
    if (thickness > 0.0f)
        UniformFlags = 0;
}

void DrawCommandList::ColouredRectangle (float x, float y, float w, float h, float thickness, CanvasColor colour)
{
    SetColour (colour);
    Rectangle (x, y, w, h, thickness);
}

void DrawCommandList::RoundedRectangle (float x, float y, float w, float h, float corner, float thickness)
{
    bytes.AppendByte (opRoundedRectangle);
    AppendFloats ({ x, y, w, h, corner, thickness });
    MarkShape();
}

void DrawCommandList::ColouredRoundedRectangle (float x, float y, float w, float h, float corner, float thickness,
                                                CanvasColor colour)
{
    SetColour (colour);
    RoundedRectangle (x, y, w, h, corner, thickness);
}

void DrawCommandList::Ellipse (float x, float y, float w, float h, float thickness)
{
    bytes.AppendByte (opEllipse);
    AppendFloats ({ x, y, w, h, thickness });
    MarkShape();
}

void DrawCommandList::ColouredEllipse (float x, float y, float w, float h, float thickness, CanvasColor colour)
{
    SetColour (colour);
    Ellipse (x, y, w, h, thickness);
}

void DrawCommandList::Line (float x1, float y1, float x2, float y2, float thickness)
{
    bytes.AppendByte (opLine);
    AppendFloats ({ x1, y1, x2, y2, thickness });
    MarkShape();
}

void DrawCommandList::ColouredLine (float x1, float y1, float x2, float y2, float thickness, CanvasColor colour)
{
    SetColour (colour);
    Line (x1, y1, x2, y2, thickness);
}

void DrawCommandList::Text (const char* text, float x, float y, float w, float h, uint8_t maxLines, uint8_t font)
{
    if (text == nullptr)
        return;
    const int64_t n = TextLength (text);
    // 20 is the opcode, four floats, maxLines, font and the terminating zero: 1 + 16 + 1 + 1 + 1.
    // FindText relies on the same sum, so a field added here changes its offsets too.
    if (! Fits (bytes, 20 + n))
        return;
    bytes.AppendByte (opText);
    AppendFloats ({ x, y, w, h });
    bytes.AppendByte (maxLines);
    bytes.AppendByte (font);
    bytes.AppendBytes (text, static_cast<int> (n + 1));
    MarkShape();
}

void DrawCommandList::ColouredText (const char* text, float x, float y, float w, float h, CanvasColor colour)
{
    if (text == nullptr)
        return;
    SetColour (colour);
    Text (text, x, y, w, h, 1, 0);
}

void DrawCommandList::SvgPath (const char* path, float x, float y, float w, float h)
{
    // An absent path is recorded as an empty one, which draws nothing.
    const char* p = path != nullptr ? path : "";
    // The 18 bytes beside the text are the opcode, four floats and the terminating zero. Unlike
    // Text, a null pointer still leaves a record and marks the list changed.
    const int64_t n = TextLength (p);
    if (! Fits (bytes, 18 + n))
        return;
    bytes.AppendByte (opSvgPath);
    AppendFloats ({ x, y, w, h });
    bytes.AppendBytes (p, static_cast<int> (n + 1));
    MarkShape();
}

void DrawCommandList::Plot (float x, float y, float w, float h, float thickness, const float* values, int32_t count)
{
    // A plot needs two values to have a segment, so shorter input leaves no record at all. The
    // fixed part is 25 bytes: opcode, five floats and the count.
    if (values == nullptr || count < 2 || ! Fits (bytes, 25 + 4 * int64_t (count)))
        return;
    bytes.AppendByte (opPlot);
    AppendFloats ({ x, y, w, h, thickness });
    bytes.AppendInt32 (count);
    for (int32_t i = 0; i < count; ++i)
        bytes.AppendFloat (values[i]);
    MarkShape();
}

void DrawCommandList::PieSegment (float x, float y, float w, float h, float fromAngle, float toAngle, float innerRatio)
{
    bytes.AppendByte (opPieSegment);
    AppendFloats ({ x, y, w, h, fromAngle, toAngle, innerRatio });
    MarkShape();
}

void DrawCommandList::Polyline (const float* xy, int count, float thickness, CanvasColor colour)
{
    // A null array or a negative count gives a record with no points, and points past 65535 are
    // dropped. The limited n drives both the stored count and the loop, so the two cannot
    // disagree.
    const int n = xy == nullptr ? 0 : Clamped16 (count);
    SetColour (colour);
    bytes.AppendByte (opPolyline);
    bytes.AppendUInt16BE (n);
    bytes.AppendFloat (thickness);
    for (int i = 0; i < 2 * n; ++i)
        bytes.AppendFloat (xy[i]);
    MarkShape();
}

void DrawCommandList::Triangle (float x1, float y1, float x2, float y2, float x3, float y3, CanvasColor colour)
{
    // The first point is repeated to close the outline, hence four points for three corners.
    const float points[] = { x1, y1, x2, y2, x3, y3, x1, y1 };
    Polyline (points, 4, 0.0f, colour);
}

void DrawCommandList::Bitmap (const uint8_t* firstPixel, int64_t rowStride, int32_t width, int32_t height)
{
    const bool empty = width <= 0 || height <= 0 || firstPixel == nullptr;
    // Both sides become 0 together, so an empty or null bitmap is a bare nine-byte record and
    // firstPixel is never read.
    const int32_t w = empty ? 0 : width, h = empty ? 0 : height;
    if (! Fits (bytes, 9 + 4 * int64_t (w) * int64_t (h)))
        return;
    bytes.AppendByte (opBitmap);
    bytes.AppendInt32 (w);
    bytes.AppendInt32 (h);
    const int64_t pixelBytes = 4 * int64_t (w) * int64_t (h);
    if (pixelBytes > 0 && ! bytes.HasRoom (static_cast<int> (pixelBytes)))
        bytes.Extend (static_cast<int> (pixelBytes));  // once, not once per row
    // Rows are stored without the source's padding: a 10 x 3 bitmap with a stride of 64 takes 40
    // bytes from each row, 120 in all. The stride is signed, so a bottom-up image can be passed by
    // its last row in memory.
    for (int32_t r = 0; r < h; ++r)
        bytes.AppendBytes (firstPixel + int64_t (r) * rowStride, 4 * w);
    MarkShape();
}

// Marks where the following records belong in the page, without counting as a drawing itself:
// changed and UniformFlags stay as they are. The record is nine bytes, an opcode and four 16-bit
// values, and the page rasteriser skips exactly that many to compare cells by content.
void DrawCommandList::Cell (int32_t x, int32_t y, int32_t w, int32_t h)
{
    bytes.AppendByte (opCell);
    for (int32_t v : { x, y, w, h })
        bytes.AppendUInt16BE (Clamped16 (v));
}

void DrawCommandList::HeightRectangle (float x, float y, float w, float h, float corner, float slopeX, float slopeY,
                                       float fromLevel, float toLevel)
{
    bytes.AppendByte (opHeightRectangle);
    AppendFloats ({ x, y, w, h, corner, slopeX, slopeY, fromLevel, toLevel });
    MarkShape();
}

// One slope for both axes, written as the same record as the full form.
void DrawCommandList::HeightRectangle (float x, float y, float w, float h, float corner, float slope, float fromLevel,
                                       float toLevel)
{
    HeightRectangle (x, y, w, h, corner, slope, slope, fromLevel, toLevel);
}

void DrawCommandList::HeightMetalBrush (float x, float y, float w, float h, float a, float b)
{
    bytes.AppendByte (opHeightMetalBrush);
    AppendFloats ({ x, y, w, h, a, b });
    MarkShape();
}

void DrawCommandList::HeightRamp (float x, float y, float w, float h, float step, float fromLevel, float toLevel)
{
    bytes.AppendByte (opHeightRamp);
    AppendFloats ({ x, y, w, h, step, fromLevel, toLevel });
    MarkShape();
}

namespace
{
    // Cut at the right or bottom edge of the cell only.
    float CutAtFarEdge (float start, float size)
    {
        // Cells run from 0 to 1 here: start 0.75 with size 0.5 overshoots by 0.25 and is cut to
        // 0.25. A start below 0 is left alone.
        const float over = 1.0f - (start + size);
        return size + (over < 0.0f ? over : 0.0f);
    }
}

void DrawCommandList::LevelRectangle (float x, float y, float w, float h, float level)
{
    bytes.AppendByte (opLevelRectangle);
    AppendFloats ({ x, y, CutAtFarEdge (x, w), CutAtFarEdge (y, h), level });
    // Full-texture light levels keep the layer uniform.
    changed = true;
}

void DrawCommandList::LevelEllipse (float x, float y, float w, float h, float level)
{
    bytes.AppendByte (opLevelEllipse);
    AppendFloats ({ x, y, CutAtFarEdge (x, w), CutAtFarEdge (y, h), level });
    MarkShape();
}

void DrawCommandList::CylinderProfile (float x, float y, float w, float h, float level)
{
    bytes.AppendByte (opCylinderProfile);
    AppendFloats ({ x, y, w, h, level });
    MarkShape();
}

// The mode byte comes after the floats, so a reader finds it 17 bytes into the record.
void DrawCommandList::AngleRing (float centreX, float centreY, float innerRadius, float outerRadius, uint8_t mode)
{
    bytes.AppendByte (opAngleRing);
    AppendFloats ({ centreX, centreY, innerRadius, outerRadius });
    bytes.AppendByte (mode);
    MarkShape();
}

void DrawCommandList::ColourWheel (float hue, float saturation, float value)
{
    bytes.AppendByte (opColourWheel);
    AppendFloats ({ hue, saturation, value });
    MarkShape();
}

// The two integers are stored as such, not as floats, and precede the levels.
void DrawCommandList::KeyboardShading (int32_t first, int32_t second, float fromLevel, float toLevel)
{
    bytes.AppendByte (opKeyboardShading);
    bytes.AppendInt32 (first);
    bytes.AppendInt32 (second);
    AppendFloats ({ fromLevel, toLevel });
    MarkShape();
}

bool DrawCommandList::FindText (const char* text) const
{
    const int64_t length = GetLength();
    if (text == nullptr || length <= 0)
        return false;
    const uint8_t* data = GetData();
    const size_t wanted = std::strlen (text);
    // Stepping by whole records keeps operand bytes that happen to equal opText from being taken
    // for a text record. A negative size means the record cannot be measured, so the search ends
    // there.
    for (int64_t offset = 0; offset < length;)
    {
        const int64_t size = DrawCommandRecords::SizeAt (data, length, offset);
        if (size < 0)
            return false;
        // The text starts after the opcode, four floats, maxLines and font, at offset 19. Lengths
        // are compared first, so "Gain" does not match a record holding "Gain 2", and memcmp stays
        // within the record.
        if (data[offset] == opText && size_t (size - 20) == wanted
            && std::memcmp (data + offset + 19, text, wanted) == 0)
            return true;
        offset += size;
    }
    return false;
}
