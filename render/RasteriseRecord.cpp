/*
 * Finds the drawing function for an opcode in a 256-entry table, calls it with a context that
 * points at the operands, and advances the offset by the bytes it reports. The helpers turn
 * fractions into grey levels and whole-pixel rectangles for the record functions.
 */
#include "render/RasteriseRecord.h"

#include "render/DrawCommandList.h"
#include "render/HeightRecords.h"
#include "render/PixelRecords.h"
#include "render/RecordContext.h"
#include "render/TextRecord.h"
#include "render/VectorRecords.h"

#include <array>
#include <cmath>

namespace
{
    using RecordDrawing = int (*) (const RecordContext&);

    std::array<RecordDrawing, 256> MakeDispatch()
    {
        using L = DrawCommandList;
        // Value-initialised, so opcodes without an entry below stay null.
        std::array<RecordDrawing, 256> table {};
        table[L::opSetColour] = VectorRecords::SetColour;
        table[L::opSetGradient] = VectorRecords::SetGradient;
        table[L::opRectangle] = VectorRecords::Rectangle;
        table[L::opLine] = VectorRecords::Line;
        table[L::opEllipse] = VectorRecords::Ellipse;
        table[L::opText] = TextRecord::Draw;
        table[L::opRoundedRectangle] = VectorRecords::RoundedRectangle;
        table[L::opSvgPath] = VectorRecords::SvgPath;
        table[L::opPlot] = VectorRecords::Plot;
        table[L::opPieSegment] = VectorRecords::PieSegment;
        table[L::opPolyline] = VectorRecords::Polyline;
        table[L::opBitmap] = VectorRecords::Bitmap;
        table[L::opColourWheel] = PixelRecords::ColourWheel;
        table[L::opKeyboardShading] = PixelRecords::KeyboardShading;
        table[L::opHeightRectangle] = HeightRecords::HeightRectangle;
        table[L::opHeightMetalBrush] = HeightRecords::HeightMetalBrush;
        table[L::opHeightRamp] = HeightRecords::HeightRamp;
        table[L::opAngleRing] = PixelRecords::AngleRing;
        table[L::opLevelRectangle] = PixelRecords::LevelRectangle;
        table[L::opLevelEllipse] = PixelRecords::LevelEllipse;
        table[L::opCylinderProfile] = PixelRecords::CylinderProfile;
        return table;
    }

    const std::array<RecordDrawing, 256> dispatch = MakeDispatch();

    // floor(v + 0.5) as an integer, saturated well inside int so sums of two stay in range.
    int RoundToPixel (float v)
    {
        constexpr float limit = float (1 << 30);
        // NaN and huge values are sorted out before the cast, because converting a float that does
        // not fit an int is undefined.
        const float f = std::floor (v + 0.5f);
        if (std::isnan (f))
            return 0;
        return f >= limit ? (1 << 30) : (f <= -limit ? -(1 << 30) : int (f));
    }
}

juce::Colour LevelGrey (float v)
{
    // Written so that NaN fails the first comparison and becomes 0.
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    const auto level = uint8_t (std::lround (clamped * 255.0f));
    return juce::Colour (level, level, level);
}

uint8_t LevelByte (float v)
{
    // Unlike LevelGrey this wraps instead of clamping: 1.5 gives 383, stored as 127, and -0.5
    // gives -127, stored as 129. The fmod comes first so that huge values fit the integer.
    const double f = std::floor (double (v) * 255.0 + 0.5);
    if (! std::isfinite (f))
        return 0;
    return uint8_t (int64_t (std::fmod (f, 256.0)) & 0xff);
}

CellPixels CellPixelRect (int cellX, int cellY, int cellW, int cellH, float x, float y, float w, float h)
{
    CellPixels p;
    p.x = RoundToPixel (x * float (cellW) + float (cellX));
    p.width = RoundToPixel (w * float (cellW));
    p.y = RoundToPixel (y * float (cellH) + float (cellY));
    p.height = RoundToPixel (h * float (cellH));
    // Position and size are rounded separately and can pass the cell by one: in a cell 5 wide at
    // 0, x = 0.5 and w = 0.5 both round to 3, and the width drops to 2. Only one pixel is taken
    // off, so larger overhangs remain for the caller to clip.
    if (int64_t (p.x) + p.width > int64_t (cellX) + cellW)
        --p.width;
    if (int64_t (p.y) + p.height > int64_t (cellY) + cellH)
        --p.height;
    return p;
}

void RasteriseRecord (uint8_t opcode, const uint8_t* list, juce::Image& target, juce::Graphics& g, int& offset,
                      int cellX, int cellY, int cellW, int cellH, float inverseScale, RasterFontCache& fonts)
{
    const RecordDrawing draw = dispatch[opcode];
    // The offset stays put for an opcode without a function, so the list walk steps over the
    // opcode byte alone.
    if (draw == nullptr)
        return;
    const RecordContext context { list + offset, target, g, cellX, cellY, cellW, cellH, inverseScale, fonts };
    offset += draw (context);
}
