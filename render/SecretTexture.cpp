/*
 * Turns requests for widget faces, shapes and captions into records in a colour, a height and a
 * light list, with the faces laid out in fractions of a unit square. Faces such as the buttons
 * clear the lists and build a new picture, while the single shapes append to what is there, so a
 * caller composing its own picture calls Clear first. The value boxes and the selector cell look
 * at what is already recorded and return early to keep it. Beside the lists the object holds its
 * pixel size, reduction and atlas rectangle, which PlacementFits compares to tell whether the
 * present placement will still do.
 */
#include "render/SecretTexture.h"

#include "render/DrawShapes.h"

#include <atomic>
#include <cmath>

namespace
{
    // Ids last for the program's life; 0 is never given (it stands for "no texture" on the wire).
    std::atomic<int32_t> nextTextureId { 1 };

    CanvasColor Grey (double g) { return ColorGrey (static_cast<float> (g)); }
    float F (double v) { return static_cast<float> (v); }
    // Keeps the low eight bits, so 256 becomes 0; a caller that needs a ceiling clamps first, as
    // SetReduction does.
    uint8_t Byte (int32_t v) { return static_cast<uint8_t> (v); }

    // A size in pixels, or -1 when it is below one pixel, not finite or beyond an int32.
    int64_t PixelCount (float v)
    {
        // The negated comparison also catches NaN, which fails every ordered comparison. The upper
        // bound is tested before rounding, so the rounded result fits an int32: 1.5 gives 2, while
        // 0.9 gives -1 and is not rounded up to 1.
        if (! (v >= 1.0f) || ! std::isfinite (v) || double (v) >= 2147483647.5)
            return -1;
        return std::llround (double (v));
    }

    // The program's two marks, on a 100-unit grid: a plucked string between two pegs, and the
    // same string inside a ring.
    const char* const logoMarks[2] = {
        "M10 45h12v10H10ZM78 45h12v10H78ZM22 48C36 48 40 30 50 30S64 52 78 48v4C64 56 60 38 50 38S36 56 22 52Z",
        "M50 4A46 46 0 1 1 49.9 4ZM50 12A38 38 0 1 0 50.1 12ZM18 48C32 48 38 30 50 30S68 52 82 48v4C68 56 62 38 "
        "50 38S32 56 18 52Z"
    };
}

// Relaxed order is enough, because the id only has to be unique and no other data is published
// through the counter. fetch_add answers the value before the increment, so the first texture gets
// 1.
SecretTexture::SecretTexture() : id (nextTextureId.fetch_add (1, std::memory_order_relaxed)) {}
SecretTexture::~SecretTexture() = default;

int32_t SecretTexture::GetId() const { return id; }

// The position keeps its old values; a zero size alone marks the texture as not placed, so x and y
// mean nothing until the next placement.
void SecretTexture::ResetPlacement()
{
    placementWidth = 0;
    placementHeight = 0;
}

void SecretTexture::GetAtlasRect (float* xywh) const
{
    if (xywh == nullptr)
        return;
    xywh[0] = float (placementX);
    xywh[1] = float (placementY);
    xywh[2] = float (placementWidth);
    xywh[3] = float (placementHeight);
}

int32_t SecretTexture::GetAtlasWidth() const { return placementWidth; }
int32_t SecretTexture::GetAtlasHeight() const { return placementHeight; }
uint8_t SecretTexture::GetReductionX() const { return reductionX; }
uint8_t SecretTexture::GetReductionY() const { return reductionY; }

// The two axes are independent, and a value of 0 or less leaves that axis as it was. The divisors
// therefore stay at 1 or more here, which PlacementFits relies on when it divides by them.
void SecretTexture::SetReduction (int32_t x, int32_t y)
{
    // Divisors live in a byte: larger ones are held at 255 rather than wrapping to 0.
    if (x > 0)
        reductionX = Byte (x > 255 ? 255 : x);
    if (y > 0)
        reductionY = Byte (y > 255 ? 255 : y);
}

void SecretTexture::Reserved() {}

// Layer 1 is height and 2 is light; every other number answers the colour list, so an unknown
// layer is not rejected.
DrawCommandList& SecretTexture::GetList (int32_t layer)
{
    return layer == 2 ? lightList : (layer == 1 ? heightList : colourList);
}

const DrawCommandList& SecretTexture::GetList (int32_t layer) const
{
    return layer == 2 ? lightList : (layer == 1 ? heightList : colourList);
}

void SecretTexture::Clear()
{
    colourList.Clear();
    heightList.Clear();
    lightList.Clear();
}

// Fills in only the dimensions that are still 0, each on its own: a texture of 64 by 0 beside a
// source of 100 by 50 becomes 64 by 50. A texture of another class is ignored.
void SecretTexture::InheritSize (const Texture& other)
{
    const auto* source = dynamic_cast<const SecretTexture*> (&other);
    if (source == nullptr)
        return;
    if (pixelWidth == 0)
        pixelWidth = source->pixelWidth;
    if (pixelHeight == 0)
        pixelHeight = source->pixelHeight;
}

void SecretTexture::SetPixelSize (float width, float height)
{
    const int64_t w = PixelCount (width), h = PixelCount (height);
    // Both dimensions are taken or neither: 100 by 0.5 leaves the earlier size whole instead of
    // changing only the width.
    if (w < 0 || h < 0)
        return;
    // A bitmap is fixed as soon as either dimension is set, whereas a lit texture follows every
    // valid size it is given.
    if (kind == bitmap && (pixelWidth != 0 || pixelHeight != 0))
        return;
    pixelWidth = static_cast<int32_t> (w);
    pixelHeight = static_cast<int32_t> (h);
}

bool SecretTexture::IsEmpty() const
{
    return colourList.GetLength() + heightList.GetLength() + lightList.GetLength() == 0;
}

// Answers from the colour list alone; a change confined to the height or light list does not show
// here.
bool SecretTexture::IsDirty() const { return colourList.changed; }

// Bit 1 of the colour list's flags excuses a width that is too large for the placement, bit 2
// excuses the height, and 3 excuses both, even for a texture with no placement. Example: 200 by
// 100 pixels with reductions 2 and 1 need 100 by 100, so a placement of 100 by 50 fits with flags
// 2 but not with flags 0. A placement larger than needed also fits.
bool SecretTexture::PlacementFits() const
{
    const int32_t f = colourList.UniformFlags;
    // Integer division rounds down, so 101 pixels at a reduction of 2 ask for 50.
    const int32_t rw = pixelWidth / reductionX, rh = pixelHeight / reductionY;
    if (f == 3)
        return true;
    if ((f & 2) == 0 && rh > placementHeight)
        return false;
    if (rw > placementWidth)
        return (f & 1) != 0;
    return true;
}

// Appends without clearing, so the panel can be set into a face that is already recorded; height
// and light are put at level 0 over the same area as the dark fill.
void SecretTexture::DrawInsetPanel (float x, float y, float w, float h)
{
    heightList.LevelRectangle (x, y, w, h, 0.0f);
    lightList.LevelRectangle (x, y, w, h, 0.0f);
    colourList.SetColour (Grey (0.15));
    colourList.RoundedRectangle (x, y, w, h, 0.05f, 0.0f);
}

void SecretTexture::DrawButtonFace (std::string text, const Canvas2::Style& style)
{
    Clear();
    colourList.ColouredEllipse (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Grey (0.15));
    // The second ellipse lies 0.03 inside the first on each side, from 0.03 to 0.97, which leaves
    // the dark one showing as a rim. The text then gets the middle half of the height, 0.25 to
    // 0.75.
    colourList.ColouredEllipse (0.03f, 0.03f, 0.94f, 0.94f, 0.03f, Grey (style.labelColor));
    lightList.LevelEllipse (0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    DrawText (text, Bounds { 0.0f, 0.25f, 1.0f, 0.5f }, style.labelColor, 1, 1);
}

void SecretTexture::DrawLabelButton (std::string text, bool pressed, const Canvas2::Style& style, int32_t maxLines,
                                     int32_t font)
{
    Clear();
    // A released button is slightly lighter than its background and a pressed one matches it: a
    // background of 0.5 gives 0.525 released and 0.5 pressed.
    const double g = double (style.backgroundColor) + (pressed ? 0.0 : 0.025);
    colourList.SetColour (Grey (g));
    colourList.RoundedRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.05f, 0.0f);
    lightList.LevelRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    DrawText (text, Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, style.knobTextColor, maxLines, font);
}

// Appends to the lists, so several boxes can share one texture. The flat style adds a thin black
// outline inside the fill and leaves the height list alone; the other style gets its form from a
// cylinder profile in the height list.
void SecretTexture::DrawFramedBox (float x, float y, float w, float h, const Canvas2::Style& style)
{
    DrawRectangle (Bounds { x, y, w, h }, 0.05f, 0.0f, style.backgroundColor);
    if (style.flat)
    {
        DrawRectangle (Bounds { x + 0.01f * w, y + 0.01f * h, 0.98f * w, 0.98f * h }, 0.05f, 0.01f, 0.0f);
        DrawLightRectangle (Bounds { x + 0.01f, y + 0.01f * h, 0.98f * w, 0.98f * h }, 0.5f);
        return;
    }
    // Cuts 5 percent of the height off the top and the bottom, so a box from 0 to 1 has its inner
    // part from 0.05 to 0.95 and the background shows as two strips.
    const Bounds inner { x, y + 0.05f * h, w, 0.9f * h };
    DrawLightRectangle (inner, 0.5f);
    DrawRectangle (inner, 0.05f, 0.0f, F (double (style.backgroundColor) + 0.05 + 0.15));
    heightList.CylinderProfile (inner.x, inner.y, inner.w, inner.h, 0.15f);
}

void SecretTexture::DrawDisplayPanel (const Canvas2::Style& style, bool highlighted)
{
    Clear();
    double g = style.backgroundColor;
    // The highlight goes in opposite directions: a background of 0.5 becomes 0.475 in the flat
    // style and 0.55 otherwise.
    if (highlighted)
        g += style.flat ? -0.025 : 0.05;
    DrawRectangle (Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, F (g));
    DrawLightRectangle (Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.5f);
}

void SecretTexture::DrawValueBox (const char* text, float grey, int32_t maxLines, const Canvas2::Style& style,
                                  bool framed, bool, bool, float margin)
{
    // The text serves as the key of the whole face: while the colour list holds it, nothing is
    // recorded again, even if the grey, the frame or the margin differ. To force a redraw with the
    // same text, clear the texture first.
    if (ContainsText (text))
        return;
    Clear();
    if (! style.flat)
        heightList.HeightRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.2f, 0.3f, 0.0f, 0.35f);
    if (framed)
    {
        // A framed box has a fixed grey of 0.5; the caller's grey counts only without a frame.
        colourList.ColouredRoundedRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.1f, 0.0f, Grey (0.5));
        lightList.LevelRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.02f);
    }
    else
        colourList.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Grey (grey));
    colourList.SetColour (Grey (1.0));
    // The margin is shared between top and bottom, with a shift of 0.02 downwards: a margin of 0.2
    // puts the text box from 0.12 to 0.92.
    colourList.Text (text, 0.05f, F (double (margin) * 0.5 + 0.02), 0.9f, 1.0f - margin, Byte (maxLines), 0);
    // With both bits clear, PlacementFits demands the full reduced width and height for this face.
    colourList.UniformFlags = 0;
}

// Works like DrawValueBox, with the same early return on a known text, but draws only in the left
// 0.33 of the texture. The horizontal numbers are fractions of that strip: 0.0165 is 5 percent of
// 0.33 and 0.297 is 90 percent.
void SecretTexture::DrawValueBox2 (const char* text, float grey, int32_t maxLines, const Canvas2::Style& style,
                                   bool framed, bool lamp, bool full, float margin)
{
    if (ContainsText (text))
        return;
    Clear();
    // Corner sizes shrink with the number of lines, 0.1 for one line and 0.05 for two. maxLines is
    // a divisor here and must not be 0.
    const double u = 0.1 / maxLines;
    CanvasColor textColour = Grey (0.9);
    if (framed)
    {
        colourList.ColouredRoundedRectangle (0.0f, 0.0f, 0.33f, 1.0f, 0.0f, 0.0f, Grey (grey));
        if (full)
            lightList.ColouredRoundedRectangle (0.0f, 0.0f, 0.33f, 1.0f, 0.0f, 0.0f, Grey (0.1));
        else
        {
            lightList.SetColour (Grey (0.1));
            lightList.RoundedRectangle (0.0066f, 0.1f, 0.3168f, 0.8f, 0.2f, 0.0f);
        }
        if (lamp)
        {
            // The white light record follows the dim one over the same area, so the lamp is an
            // addition to the frame's light and not a replacement for its record.
            lightList.SetColour (Color (0xffffffff));
            lightList.RoundedRectangle (0.0066f, 0.1f, 0.3168f, 0.8f, 0.2f, 0.0f);
        }
        textColour = Color (full ? 0xff808080 : 0xff303030);
    }
    else
        colourList.ColouredRectangle (0.0f, 0.0f, 0.33f, 1.0f, 0.0f, Grey (grey));
    colourList.SetColour (textColour);
    colourList.Text (text, 0.0165f, margin * 0.5f + 0.02f, 0.297f, 1.0f - margin, Byte (maxLines), 0);
    // The flat style outlines the box in the colour list; otherwise the edge goes into the height
    // list, with sizes derived from the same u.
    if (style.flat)
        colourList.ColouredRoundedRectangle (0.02f, 0.02f, 0.29f, 0.96f, F (u), 0.04f, Grey (0.5));
    else
        heightList.HeightRectangle (0.0f, 0.0f, 0.33f, 1.0f, F (2.0 * u), F (3.0 * u), 0.0f, 0.5f);
    colourList.UniformFlags = 0;
}

void SecretTexture::DrawGreyLabel (const char* text)
{
    // A text already in the colour list leaves all three lists untouched.
    if (ContainsText (text))
        return;
    // The light list keeps what it held.
    colourList.Clear();
    heightList.Clear();
    colourList.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color (0xff606060));
    colourList.ColouredText (text, 0.0f, 0.0f, 1.0f, 1.0f, Color (0xff222222));
}

void SecretTexture::DrawGradientButton (const char* text, const Canvas2::Style*, int32_t maxLines, int32_t font)
{
    Clear();
    DrawButtonPlateShape (colourList, 0.02f, 0.46f);
    colourList.SetColour (Color (0xffd0d0d0));
    colourList.Text (text, 0.0f, 0.1f, 1.0f, 0.8f, Byte (maxLines), Byte (font));
}

// The null style is fine because the longer overload does not read that argument.
void SecretTexture::DrawGradientButton (const char* text) { DrawGradientButton (text, nullptr, 1, 1); }

void SecretTexture::DrawKnobLabel (int32_t lit, bool, const Canvas2::Style& style, const char* caption)
{
    DrawKnobLabelShape (heightList, colourList, lightList, lit != 0, style, caption);
}

void SecretTexture::DrawKnobFace (float, float from, float to, bool rampCap, bool noLightRing)
{
    DrawKnobFaceShape (heightList, colourList, lightList, from, to, rampCap, noLightRing);
}

// The call inside needs its leading ::, since the plain name would find this method and not the
// free function. The step count also moves ahead of the lit flag in that call, so the arguments
// are not in this method's order.
void SecretTexture::DrawValueLabel (float value, float, float, bool lit, const Canvas2::Style& style,
                                    const char* caption, const char* valueText, int32_t stepCount)
{
    ::DrawValueLabel (heightList, colourList, lightList, value, stepCount, lit, style, caption, valueText);
}

void SecretTexture::DrawIconLabel (int32_t raised, const Canvas2::Style& style)
{
    DrawIconLabelShape (heightList, colourList, lightList, raised != 0, style);
}

// The label selects the shape: '4' and a space give the lamp switch, with 4 or 0 as its last
// argument, and every other character gives the labelled switch, which does not receive the on
// state.
void SecretTexture::DrawSwitch (char label, bool pressed, bool on, const Canvas2::Style& style)
{
    if (label == '4' || label == ' ')
        DrawLampSwitchShape (heightList, colourList, lightList, pressed, on, style, label == '4' ? 4 : 0);
    else
        DrawLabelledSwitchShape (heightList, colourList, lightList, label, pressed, style);
}

void SecretTexture::DrawMeterFace (float, float, float, bool lit, const Canvas2::Style& style)
{
    DrawMeterFaceShape (heightList, colourList, lightList, lit, style);
}

void SecretTexture::DrawBadge (const Canvas2::Style*) { DrawBadgeShape (heightList, colourList, lightList); }

void SecretTexture::DrawSelectorCell (const char* text)
{
    // A single record in any list is enough to skip the drawing, so the cell is recorded once and
    // a different text has no effect until Clear is called.
    if (! IsEmpty())
        return;
    colourList.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color (0xff808080));
    heightList.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Grey (0.5));
    heightList.HeightRectangle (0.02f, 0.0f, 0.96f, 1.0f, 0.01f, 0.03f, 0.5f, 0.48f);
    colourList.ColouredRoundedRectangle (0.02f, 0.0f, 0.96f, 1.0f, 0.01f, 0.0f, Color (0xff707070));
    colourList.ColouredText (text, 0.0f, 0.01f, 1.0f, 0.16f, Color (0xff303030));
    // The caption goes into the height list at the same place as in the colour list; move one and
    // the other must follow.
    heightList.ColouredText (text, 0.0f, 0.01f, 1.0f, 0.16f, Grey (0.1));
    heightList.HeightMetalBrush (0.0f, 0.73f, 1.0f, 0.27f, 0.0f, 0.45f);
    colourList.UniformFlags = 0;
}

// Sets no colour of its own, so the caller chooses it through an earlier call that sets the colour
// list's colour.
void SecretTexture::DrawSvgPath (const char* path, float x, float y, float w, float h)
{
    colourList.SvgPath (path, x, y, w, h);
}

void SecretTexture::DrawLogo (int32_t variant, float x, float y, float w, float h, float, float, float grey)
{
    colourList.SetColour (Grey (grey));
    // Variant 1 picks the first mark and every other number the second, so the index cannot leave
    // the array.
    colourList.SvgPath (logoMarks[variant == 1 ? 0 : 1], x, y, w, h);
}

void SecretTexture::DrawPointer (float x, float y, float w, float h, float inset, float tip, bool flat)
{
    // The first point is repeated at the end to close the triangle. In a unit box with inset 0.2
    // and tip 0.1 the corners are (0.5, 0.1), (0.8, 0.9) and (0.2, 0.9). The count passed below is
    // 4 pairs, not 8 floats.
    const float points[] = {
        x + 0.5f * w, y + tip * h,
        x + (1.0f - inset) * w, y + (1.0f - tip) * h,
        x + inset * w, y + (1.0f - tip) * h,
        x + 0.5f * w, y + tip * h,
    };
    if (flat)
        colourList.ColouredRoundedRectangle (x, y + 0.02f * h, w, h, 0.05f, 0.0f, Grey (0.55));
    else
        heightList.HeightRectangle (x, y + 0.02f * h, w, h, 0.05f, 0.9f, 0.9f, 1.0f, 0.0f);
    colourList.Polyline (points, 4, 0.0f, Grey (0.25));
}

// Appends to the lists; the colour is set again before the text because the plate is grey 0.25 and
// the text black.
void SecretTexture::DrawTag (std::string text)
{
    lightList.SetColour (Grey (1.0));
    lightList.RoundedRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.1f, 0.0f);
    colourList.SetColour (Grey (0.25));
    colourList.RoundedRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.1f, 0.0f);
    colourList.SetColour (Grey (0.0));
    colourList.Text (text.c_str(), 0.0f, 0.0f, 1.0f, 1.0f, 2, 0);
}

void SecretTexture::DrawColourWheel (float hue, float saturation, float value)
{
    // Clearing first makes each new pick replace the wheel, so repeated calls from ColourWheelPick
    // during a drag do not pile up records.
    Clear();
    colourList.ColourWheel (hue, saturation, value);
}

void SecretTexture::DrawRectangle (const Bounds& b, float corner, float thickness, float grey)
{
    colourList.SetColour (Grey (grey));
    // A corner of 0 or less is recorded as a plain rectangle, so callers need not choose between
    // the two record types.
    if (corner <= 0.0f)
        colourList.Rectangle (b.x, b.y, b.w, b.h, thickness);
    else
        colourList.RoundedRectangle (b.x, b.y, b.w, b.h, corner, thickness);
}

void SecretTexture::DrawLightRectangle (const Bounds& b, float level)
{
    lightList.LevelRectangle (b.x, b.y, b.w, b.h, level);
}

void SecretTexture::DrawEllipse (const Bounds& b, float thickness, float grey, bool alsoLight)
{
    colourList.SetColour (Grey (grey));
    colourList.Ellipse (b.x, b.y, b.w, b.h, thickness);
    if (! alsoLight)
        return;
    // The light ellipse is white whatever grey the colour ellipse has.
    lightList.SetColour (Grey (1.0));
    lightList.Ellipse (b.x, b.y, b.w, b.h, thickness);
}

// Searches the colour list only; text put into the light list by DrawLightText does not count.
bool SecretTexture::ContainsText (const char* text) const { return colourList.FindText (text); }

void SecretTexture::DrawText (const char* text, const Bounds& b, float grey, int32_t maxLines, int32_t font)
{
    if (text == nullptr)
        return;  // a null text records nothing, not even its fill
    colourList.SetColour (Grey (grey));
    colourList.Text (text, b.x, b.y, b.w, b.h, Byte (maxLines), Byte (font));
}

void SecretTexture::DrawText (const std::string& text, const Bounds& b, float grey, int32_t maxLines, int32_t font)
{
    DrawText (text.c_str(), b, grey, maxLines, font);
}

void SecretTexture::DrawLightText (const char* text, const Bounds& b, float grey, int32_t maxLines, int32_t font)
{
    if (text == nullptr)
        return;
    lightList.SetColour (Grey (grey));
    lightList.Text (text, b.x, b.y, b.w, b.h, Byte (maxLines), Byte (font));
}

void SecretTexture::DrawLine (float x1, float y1, float x2, float y2, float thickness, float grey)
{
    colourList.SetColour (Grey (grey));
    colourList.Line (x1, y1, x2, y2, thickness);
}

void SecretTexture::DrawPolyline (const float* xy, int32_t count, float thickness, float grey)
{
    colourList.Polyline (xy, count, thickness, Grey (grey));
}

void SecretTexture::DrawHeightRectangle (const Bounds& b, float corner, float slopeX, float slopeY, float fromLevel,
                                         float toLevel)
{
    heightList.HeightRectangle (b.x, b.y, b.w, b.h, corner, slopeX, slopeY, fromLevel, toLevel);
}

void SecretTexture::DrawHeightMetalBrush (const Bounds& b, float a, float b2)
{
    heightList.HeightMetalBrush (b.x, b.y, b.w, b.h, a, b2);
}

// Captions.

void SecretTexture::Caption (const char* text, float x, float y, float w, float h)
{
    colourList.Text (text, x, y, w, h, 1, 1);
}

// Each row of places is x, y, width, height, and both arrays must hold at least count entries. The
// colour is set before the null test, so a null array still records the fill but no caption.
void SecretTexture::Captions (const char* const* texts, const float (*places)[4], int count)
{
    colourList.SetColour (Grey (0.1));
    if (texts == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        Caption (texts[i], places[i][0], places[i][1], places[i][2], places[i][3]);
}

void SecretTexture::CaptionRidge (float y, float h)
{
    heightList.HeightRectangle (0.025f, y, 0.95f, h, 0.01f, 0.05f, 0.8f, 0.99f);
}

void SecretTexture::DrawCaption (const char* text, float x, float y, float w, float h, float grey)
{
    if (text == nullptr)
        return;
    colourList.SetColour (Grey (grey));
    // A width of 0 means up to the right edge, so x = 0.3 gives 0.7, and a height of 0 means the
    // usual 0.05.
    Caption (text, x, y, w == 0.0f ? 1.0f - x : w, h == 0.0f ? 0.05f : h);
}

void SecretTexture::DrawTwoCaptions (const char* a, const char* b, float y, float margin)
{
    const char* texts[] = { a, b };
    // The captions meet at the middle: a margin of 0.1 gives 0.1 to 0.5 and 0.5 to 0.9.
    const float places[][4] = { { margin, y, 0.5f - margin, 0.05f }, { 0.5f, y, 0.5f - margin, 0.05f } };
    Captions (texts, places, 2);
}

void SecretTexture::DrawThreeCaptions (const char* a, const char* b, const char* c, float y, float margin)
{
    // A margin of 0.05 leaves three columns of 0.3, starting at 0.05, 0.35 and 0.65.
    const float w = (1.0f - 2.0f * margin) / 3.0f;
    const char* texts[] = { a, b, c };
    const float places[][4] = {
        { margin, y, w, 0.05f }, { margin + w, y, w, 0.05f }, { margin + 2.0f * w, y, w, 0.05f }
    };
    Captions (texts, places, 3);
}

// Reads six texts row by row, two to a row. The optional ridge goes into the height list from
// 0.405 to 0.71, starting just below the first row and ending just below the second.
void SecretTexture::DrawCaptionGrid2x3 (const char* const* texts, bool ridge)
{
    if (ridge)
        CaptionRidge (0.405f, 0.305f);
    const float places[][4] = {
        { 0.0f, 0.35f, 0.5f, 0.05f }, { 0.5f, 0.35f, 0.5f, 0.05f },
        { 0.0f, 0.65f, 0.5f, 0.05f }, { 0.5f, 0.65f, 0.5f, 0.05f },
        { 0.0f, 0.94f, 0.5f, 0.05f }, { 0.5f, 0.94f, 0.5f, 0.05f },
    };
    Captions (texts, places, 6);
}

// Reads six texts, the first three for the upper row.
void SecretTexture::DrawCaptionGrid3x2 (const char* const* texts)
{
    const float places[][4] = {
        { 0.03f, 0.36f, 0.33f, 0.07f }, { 0.33f, 0.36f, 0.33f, 0.07f }, { 0.64f, 0.36f, 0.33f, 0.07f },
        { 0.03f, 0.7f, 0.33f, 0.07f },  { 0.33f, 0.7f, 0.33f, 0.07f },  { 0.64f, 0.7f, 0.33f, 0.07f },
    };
    Captions (texts, places, 6);
}

// Reads nine texts row by row, with the same row heights and ridge as the 2x3 grid.
void SecretTexture::DrawCaptionGrid3x3 (const char* const* texts, bool ridge)
{
    if (ridge)
        CaptionRidge (0.405f, 0.305f);
    const float places[][4] = {
        { 0.0f, 0.35f, 0.33f, 0.05f }, { 0.33f, 0.35f, 0.33f, 0.05f }, { 0.66f, 0.35f, 0.33f, 0.05f },
        { 0.0f, 0.65f, 0.33f, 0.05f }, { 0.33f, 0.65f, 0.33f, 0.05f }, { 0.66f, 0.65f, 0.33f, 0.05f },
        { 0.0f, 0.94f, 0.33f, 0.05f }, { 0.33f, 0.94f, 0.33f, 0.05f }, { 0.66f, 0.94f, 0.33f, 0.05f },
    };
    Captions (texts, places, 9);
}

void SecretTexture::DrawCaptionGrid4x3 (const char* const* texts)
{
    CaptionRidge (0.4f, 0.295f);
    float places[12][4];
    const float xs[] = { 0.0f, 0.25f, 0.5f, 0.75f }, ys[] = { 0.34f, 0.63f, 0.93f };
    // The remainder gives the column and the quotient the row: text 6 lands in column 2 and row 1,
    // at x 0.5 and y 0.63. Twelve texts are read.
    for (int i = 0; i < 12; ++i)
    {
        places[i][0] = xs[i % 4];
        places[i][1] = ys[i / 4];
        places[i][2] = 0.25f;
        places[i][3] = 0.05f;
    }
    Captions (texts, places, 12);
}

// Reads four texts: the first two take a full row each and the last two share the bottom row.
void SecretTexture::DrawCaptionsWideFirst (const char* const* texts)
{
    const float places[][4] = {
        { 0.0f, 0.35f, 1.0f, 0.05f }, { 0.0f, 0.65f, 1.0f, 0.05f },
        { 0.0f, 0.93f, 0.5f, 0.05f }, { 0.5f, 0.93f, 0.5f, 0.05f },
    };
    Captions (texts, places, 4);
}

// Reads four texts: the first two share the top row and the others take a full row each.
void SecretTexture::DrawCaptionsWideLast (const char* const* texts)
{
    const float places[][4] = {
        { 0.0f, 0.35f, 0.5f, 0.05f }, { 0.5f, 0.35f, 0.5f, 0.05f },
        { 0.0f, 0.65f, 1.0f, 0.05f }, { 0.0f, 0.93f, 1.0f, 0.05f },
    };
    Captions (texts, places, 4);
}

// Reads five texts, of which the third takes the whole middle row.
void SecretTexture::DrawCaptionsWideMiddle (const char* const* texts)
{
    const float places[][4] = {
        { 0.0f, 0.35f, 0.5f, 0.05f }, { 0.5f, 0.35f, 0.5f, 0.05f }, { 0.0f, 0.65f, 1.0f, 0.05f },
        { 0.0f, 0.93f, 0.5f, 0.05f }, { 0.5f, 0.93f, 0.5f, 0.05f },
    };
    Captions (texts, places, 5);
}

// Reads five texts: four in columns from 0.1 to 0.4 and 0.6 to 0.9, the last across the bottom.
void SecretTexture::DrawCaptionsNarrow (const char* const* texts)
{
    const float places[][4] = {
        { 0.1f, 0.35f, 0.3f, 0.05f }, { 0.6f, 0.35f, 0.3f, 0.05f }, { 0.1f, 0.65f, 0.3f, 0.05f },
        { 0.6f, 0.65f, 0.3f, 0.05f }, { 0.0f, 0.93f, 1.0f, 0.05f },
    };
    Captions (texts, places, 5);
}
