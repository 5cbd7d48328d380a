#pragma once
// The recorded drawing of one texture layer: one-byte opcodes with their operands in a ByteBuffer.
// Drawing calls append records here; pixels are made only when the atlas places the texture.
// Operands are little-endian; only the Cell values and the Polyline count are 16-bit big-endian.

#include "app/ByteBuffer.h"
#include "render/CanvasColor.h"

#include <cstdint>
#include <initializer_list>

// The gradient record handed to SetGradient; only the first `count` colours and positions count.
struct GradientFill
{
    uint8_t count = 1;  // 1..3
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;  // the gradient line, fractions of the cell
    uint8_t radial = 0;
    CanvasColor colors[3];
    uint8_t positions[3] = { 0, 0, 0 };  // percent of the way from the first point to the second
};

struct DrawCommandList
{
    // UniformFlags bits: the layer does not vary along x (each row one colour) or along y.
    static constexpr int32_t uniformAlongX = 1;
    static constexpr int32_t uniformAlongY = 2;

    enum Op : uint8_t
    {
        opCell = 1,
        opSetColour = 5,
        opSetGradient = 6,
        opRectangle = 11,
        opLine = 13,
        opEllipse = 14,
        opText = 15,
        opRoundedRectangle = 16,
        opSvgPath = 17,
        opPlot = 18,
        opPieSegment = 19,
        opPolyline = 30,
        opBitmap = 43,
        opColourWheel = 76,
        opKeyboardShading = 77,
        opHeightRectangle = 116,
        opHeightMetalBrush = 117,
        opHeightRamp = 118,
        opAngleRing = 122,
        opLevelRectangle = 123,
        opLevelEllipse = 124,
        opCylinderProfile = 125
    };

    ByteBuffer bytes;
    bool changed = false;                                 // the texture must be rasterised again
    int32_t UniformFlags = uniformAlongX | uniformAlongY;  // nothing drawn yet: uniform both ways

    // Empties the list, keeping its storage; a cleared list counts as changed.
    void Clear()
    {
        bytes.Clear();
        changed = true;
        UniformFlags = uniformAlongX | uniformAlongY;
    }

    int GetLength() const { return bytes.GetLength(); }
    const uint8_t* GetData() const { return bytes.GetData(); }

    // Fills.
    void SetColour (CanvasColor colour);
    // A count outside 1..3 is written as the nearest count that has its stops.
    void SetGradient (const GradientFill& fill);

    // Shapes. Thickness 0 means filled. Texts may be null: then nothing at all is appended.
    void Rectangle (float x, float y, float w, float h, float thickness);
    void ColouredRectangle (float x, float y, float w, float h, float thickness, CanvasColor colour);
    void RoundedRectangle (float x, float y, float w, float h, float corner, float thickness);
    void ColouredRoundedRectangle (float x, float y, float w, float h, float corner, float thickness,
                                   CanvasColor colour);
    void Ellipse (float x, float y, float w, float h, float thickness);
    void ColouredEllipse (float x, float y, float w, float h, float thickness, CanvasColor colour);
    void Line (float x1, float y1, float x2, float y2, float thickness);
    void ColouredLine (float x1, float y1, float x2, float y2, float thickness, CanvasColor colour);
    void Text (const char* text, float x, float y, float w, float h, uint8_t maxLines, uint8_t font);
    void ColouredText (const char* text, float x, float y, float w, float h, CanvasColor colour);
    void SvgPath (const char* path, float x, float y, float w, float h);
    // Nothing when count < 2.
    void Plot (float x, float y, float w, float h, float thickness, const float* values, int32_t count);
    void PieSegment (float x, float y, float w, float h, float fromAngle, float toAngle, float innerRatio);
    // `xy` holds `count` x, y pairs; at most 65535 points are written.
    void Polyline (const float* xy, int count, float thickness, CanvasColor colour);
    void Triangle (float x1, float y1, float x2, float y2, float x3, float y3, CanvasColor colour);
    // Pixels as in a 32-bit ARGB image (blue, green, red, alpha). A size of 0 or less writes an
    // empty bitmap; one too large for the list is refused.
    void Bitmap (const uint8_t* firstPixel, int64_t rowStride, int32_t width, int32_t height);
    // Each value clamped to 0..65535.
    void Cell (int32_t x, int32_t y, int32_t w, int32_t h);

    // Height and light records.
    void HeightRectangle (float x, float y, float w, float h, float corner, float slopeX, float slopeY,
                          float fromLevel, float toLevel);
    void HeightRectangle (float x, float y, float w, float h, float corner, float slope, float fromLevel,
                          float toLevel);
    void HeightMetalBrush (float x, float y, float w, float h, float a, float b);
    void HeightRamp (float x, float y, float w, float h, float step, float fromLevel, float toLevel);
    // Cut at the right and bottom edge of the cell.
    void LevelRectangle (float x, float y, float w, float h, float level);
    void LevelEllipse (float x, float y, float w, float h, float level);
    void CylinderProfile (float x, float y, float w, float h, float level);
    void AngleRing (float centreX, float centreY, float innerRadius, float outerRadius, uint8_t mode);
    void ColourWheel (float hue, float saturation, float value);
    void KeyboardShading (int32_t first, int32_t second, float fromLevel, float toLevel);

    // Whether the list holds a Text record with exactly this text. Stops at a record that would
    // pass the end, since module libraries may append raw bytes.
    bool FindText (const char* text) const;

private:
    void AppendFloats (std::initializer_list<float> values);
    void MarkShape();
};
