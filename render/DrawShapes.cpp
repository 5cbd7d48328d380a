/*
 * Records the looks of buttons, panels, knobs, switches and meters as draw commands; no pixels are
 * made here. Most functions append to three lists that together describe one control: height for
 * relief, colour for paint and light for glow. Coordinates are fractions of the cell, with y
 * growing downwards. Order matters within a list: a colour or gradient is set before the shapes
 * that use it, and backgrounds come before the details on top. The lists are appended to and not
 * cleared, so a caller who wants a fresh picture has to empty them first.
 */
#include "render/DrawShapes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace
{
    constexpr double pi = 3.14159265358979;

    // Copies one byte into red, green and blue with full alpha: 20 becomes 0xff141414. Needs
    // 0..255, as a larger number would carry into the neighbouring channel.
    CanvasColor Grey8 (int n) { return Color (0xff000000u | (uint32_t (n) * 0x010101u)); }
    CanvasColor Grey (double g) { return ColorGrey (static_cast<float> (g)); }
    float F (double v) { return static_cast<float> (v); }

    // The gap at the bottom of a knob's travel, from 3.1 pi back to 2.9 pi.
    const float gapFrom = F (3.1 * pi);
    // Taken modulo a full turn these are 1.1 pi and 0.9 pi, on either side of the bottom at pi.
    // They match the value knob, whose travel starts at 1.1 pi and ends at 2.9 pi.
    const float gapTo = F (2.9 * pi);
}

// SVG path data that DrawLabelledSwitchShape draws for the label 'S'. The literals are joined into
// one string, so the space at the end of a line is needed: without the first one, 149.08 and 34
// would run together as 149.0834.
const char* const switchIconPath =
    "m213.33 203.75l-28.45-89.41L212.43 84a6 6 0 0 0-8.88-8l-22.87 25.17l-18.26-57.42A13.94 13.94 0 0 0 149.08 "
    "34h-42.16a13.94 13.94 0 0 0-13.34 9.75l-50.91 160A14 14 0 0 0 56 222h144a14 14 0 0 0 13.34-18.25ZM187.45 "
    "162h-45.89l34-37.39ZM105 47.39a2 2 0 0 1 1.92-1.39h42.16a2 2 0 0 1 1.92 1.39l20.36 64l-46 50.61H68.55Zm96.6 "
    "161.79a1.94 1.94 0 0 1-1.6.82H56a2 2 0 0 1-1.9-2.61L64.73 174h126.54l10.62 33.39a1.94 1.94 0 0 1-.29 1.79Z";

namespace
{
    // Both ends share x 0.5, so the shade changes along y alone. The middle grey sits at
    // middlePosition percent of the way: from 0 to 0.5 with 15 it lies at y 0.075.
    GradientFill VerticalGreys (float fromY, float toY, uint8_t middlePosition, uint8_t g0, uint8_t g1, uint8_t g2)
    {
        GradientFill fill;
        fill.count = 3;
        fill.x1 = 0.5f;
        fill.y1 = fromY;
        fill.x2 = 0.5f;
        fill.y2 = toY;
        const uint8_t greys[3] = { g0, g1, g2 };
        const uint8_t positions[3] = { 0, middlePosition, 100 };
        for (int i = 0; i < 3; ++i)
        {
            fill.colors[i] = Grey8 (greys[i]);
            fill.positions[i] = positions[i];
        }
        return fill;
    }

    // Rounds to the nearest grey. The product has to stay within 0..255 to fit the byte.
    uint8_t Scaled (int grey, double factor) { return static_cast<uint8_t> (std::lround (grey * factor)); }
}

void DrawButtonPlateShape (DrawCommandList& colour, float upperY, float lowerHeight)
{
    // The greys step down from 134 (0x86).
    const uint8_t top = Scaled (134, 0.8333333);    // 112
    const uint8_t middle = Scaled (top, 0.8333333);  // 93
    colour.SetColour (Grey (0.1));
    colour.RoundedRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.1f, 0.0f);
    colour.SetGradient (VerticalGreys (0.0f, 0.5f, 15, 0xaa, top, middle));
    colour.RoundedRectangle (0.01f, upperY, 0.98f, 0.52f, 0.1f, 0.0f);
    // Starts with the grey on which the upper gradient ends, 93, so the two halves meet at y 0.5
    // without a step. It goes on to 86 at y 0.9 and 56 at the bottom.
    colour.SetGradient (VerticalGreys (0.5f, 1.0f, 80, middle, Scaled (top, 0.7692308), Scaled (top, 0.5)));
    colour.RoundedRectangle (0.01f, 0.5f, 0.98f, lowerHeight, 0.1f, 0.0f);
}

void DrawDisplayPanelShape (DrawCommandList& list, const char* caption, int maxLines, int font)
{
    list.SetColour (Grey8 (20));
    list.RoundedRectangle (0.015f, 0.03f, 0.97f, 0.98f, 0.05f, 0.0f);

    GradientFill fill;
    fill.count = 2;
    fill.x1 = 0.5f;
    fill.y1 = 0.5f;
    fill.x2 = 0.5f;
    // The gradient line ends far below the cell, so just its beginning shows: at the panel's lower
    // edge, y 0.95, it is a third of the way, (0.95 - 0.5) / 1.35.
    fill.y2 = 1.85f;
    fill.colors[0] = Grey (0.6);
    CanvasColor darker = fill.colors[0];
    // Scales the three colour bytes and leaves alpha alone, so the darker stop stays as opaque as
    // the first; a byte of 140 becomes 100.
    for (uint8_t* c : { &darker.r, &darker.g, &darker.b })
        *c = static_cast<uint8_t> (std::lround (*c * 0.71428573f));
    fill.colors[1] = darker;
    fill.positions[1] = 100;
    list.SetGradient (fill);
    list.RoundedRectangle (0.02f, 0.05f, 0.96f, 0.9f, 0.05f, 0.0f);

    list.SetColour (Grey8 (0));
    // Both numbers are cut to one byte, so they must lie in 0..255. With a null caption the list
    // ends at the colour change before this.
    list.Text (caption, 0.02f, 0.05f, 0.96f, 0.95f, static_cast<uint8_t> (maxLines), static_cast<uint8_t> (font));
}

void DrawKnobFaceShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, float from,
                        float to, bool rampCap, bool noLightRing)
{
    height.HeightRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.3f, 0.0f, 1.0f);
    if (rampCap)
        height.HeightRamp (0.15f, 0.15f, 0.7f, 0.7f, 0.2f, 0.0f, 1.0f);
    else
        height.HeightRectangle (0.15f, 0.15f, 0.7f, 0.7f, 0.5f, 0.2f, 0.0f, 1.0f);
    height.HeightMetalBrush (0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.85f);
    height.HeightRectangle (0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f);

    colour.SetColour (Grey8 (128));
    colour.Ellipse (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);

    // The travel is 1.6 pi radians starting at 1.2 pi.
    const float a = from * 5.0265484f + 3.7699113f;
    const float b = to * 5.0265484f + 3.7699113f;
    // A full turn on from the start, so the segment from a2 to b covers the part of the circle
    // outside the chosen range. With from 0 and to 0.5, a is 1.2 pi, b is 2 pi and a2 is 3.2 pi:
    // 1.2 pi of rest beside 0.8 pi of range.
    const float a2 = F (double (a) + 2.0 * pi);
    // noLightRing drops this one arc of light; the two colour arcs and the ticks are recorded
    // either way.
    if (! noLightRing)
    {
        light.SetColour (Grey8 (255));
        light.PieSegment (0.0f, 0.0f, 1.0f, 1.0f, a2, b, 0.75f);
    }
    colour.SetColour (Grey (0.33));
    colour.PieSegment (0.0f, 0.0f, 1.0f, 1.0f, a2, b, 0.75f);
    colour.SetColour (Grey (0.5));
    colour.PieSegment (0.0f, 0.0f, 1.0f, 1.0f, a, b, 0.75f);

    // 42 ticks have 41 gaps between them, so the first tick falls on a and the last on b, apart
    // from float rounding.
    const float step = (to - from) * 5.0265484f / 41.0f;
    float t = a;
    for (int i = 0; i < 42; ++i, t += step)
    {
        // Angles count from the top of the circle, while cos and sin start at the right, hence the
        // quarter turn back: t = 2 pi gives (0, -1), straight up.
        const double d = double (t) - pi / 2.0;
        const double c = std::cos (d), s = std::sin (d);
        // Green fades from 255 at the first tick through 131 at i = 20 to 0 at the last, while red
        // stays at 128.
        const long green = std::lround ((1.0 - i / 41.0) * 255.0);
        CanvasColor tick;
        tick.r = 128;
        tick.g = static_cast<uint8_t> (green > 255 ? 255 : green);
        tick.b = 0;
        tick.a = 255;
        light.SetColour (tick);
        light.Line (F (0.5 + 0.39 * c), F (0.5 + 0.39 * s), F (0.5 + 0.505 * c), F (0.5 + 0.505 * s), 0.0638535f);
    }

    colour.SetColour (Grey (0.25));
    colour.Ellipse (0.4f, 0.4f, 0.2f, 0.2f, 0.0f);
}

// A null caption selects the full-size knob. An empty one that is not null still selects the
// smaller knob and records an empty text, unlike in DrawValueLabel. The flat style writes nothing
// to the height list.
void DrawKnobLabelShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, bool lit,
                         const Canvas2::Style& style, const char* caption)
{
    const double knob = style.knobColor;
    colour.SetColour (Grey (style.backgroundColor));
    colour.Rectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);

    if (! style.flat)
    {
        // The same knob, full size or shrunk above a caption.
        struct Geometry { float ring1, ring2, body, bodySize, brush, brushSize, cap, capSize, top, topSize; };
        // In both sets each position plus half its size is 0.5, so the discs stay concentric with
        // the light ring: 0.15 + 0.35 and 0.3 + 0.2 for the body. Keep that when changing a
        // number, also for inner and innerSize.
        const Geometry g = caption == nullptr
            ? Geometry { 0.36f, 0.48f, 0.15f, 0.7f, 0.2f, 0.6f, 0.35f, 0.3f, 0.37f, 0.26f }
            : Geometry { 0.2112f, 0.288f, 0.3f, 0.4f, 0.356f, 0.288f, 0.42f, 0.16f, 0.436f, 0.128f };
        const float inner = caption == nullptr ? 0.2f : 0.34f;
        const float innerSize = caption == nullptr ? 0.6f : 0.32f;
        light.AngleRing (0.5f, 0.5f, g.ring1, g.ring2, 0);
        height.SetColour (Grey (0.2));
        height.Ellipse (g.body, g.body, g.bodySize, g.bodySize, 0.0f);
        height.HeightMetalBrush (g.brush, g.brush, g.brushSize, g.brushSize, 0.5f, 0.0f);
        height.SetColour (Grey (0.1));
        height.Ellipse (g.cap, g.cap, g.capSize, g.capSize, 0.0f);
        colour.SetColour (Grey (knob - 0.05));
        colour.Ellipse (g.body, g.body, g.bodySize, g.bodySize, 0.0f);
        colour.SetColour (Grey (knob + 0.05));
        colour.Ellipse (inner, inner, innerSize, innerSize, 0.0f);
        colour.SetColour (Grey (style.backgroundColor));
        colour.Ellipse (g.cap, g.cap, g.capSize, g.capSize, 0.0f);
        if (lit)
            light.LevelEllipse (g.top, g.top, g.topSize, g.topSize, 1.0f);
    }
    else if (caption == nullptr)
    {
        colour.SetColour (Grey (knob));
        colour.Ellipse (0.15f, 0.15f, 0.7f, 0.7f, 0.045f);
        light.AngleRing (0.5f, 0.5f, 0.315f, 0.375f, 0);
        if (lit)
            light.LevelEllipse (0.29f, 0.29f, 0.42f, 0.42f, 1.0f);
        colour.SetColour (Grey (style.backgroundColor));
        // Paints background over the bottom of the outline to open the ring there, so it must come
        // after the ellipse.
        colour.PieSegment (0.06f, 0.06f, 0.88f, 0.88f, gapFrom, gapTo, 0.7f);
    }
    else
    {
        colour.SetColour (Grey (knob));
        // This variant is centred at (0.5, 0.4) to leave room for the caption: 0.16 + 0.24 here,
        // 0.304 + 0.096 for the lit disc and 0.136 + 0.264 for the gap.
        colour.Ellipse (0.26f, 0.16f, 0.48f, 0.48f, 0.03f);
        light.AngleRing (0.5f, 0.4f, 0.21f, 0.264f, 0);
        if (lit)
            light.LevelEllipse (0.404f, 0.304f, 0.192f, 0.192f, 1.0f);
        colour.SetColour (Grey (style.backgroundColor));
        colour.PieSegment (0.236f, 0.136f, 0.528f, 0.528f, gapFrom, gapTo, 0.5f);
    }

    if (caption != nullptr)
    {
        colour.SetColour (Grey (style.labelColor));
        colour.Text (caption, 0.0f, 0.75f, 1.0f, 0.25f, 1, 1);
    }
}

namespace
{
// Where a value knob sits in its texture: a caption below shrinks and moves it.
struct KnobPlace
{
    float x0, y0, s;
};

// With a caption the square is (0.2, 0.1) with side 0.6 when flat and (0.1, 0) with side 0.8 when
// raised, both centred at (0.5, 0.4). The horizontal centre is 0.5 in all cases, which the pointer
// in DrawValueKnobShape relies on.
KnobPlace ValueKnobPlace (bool flat, bool noCaption)
{
    return { noCaption ? 0.0f : (flat ? 0.2f : 0.1f), flat && ! noCaption ? 0.1f : 0.0f,
             noCaption ? 1.0f : (flat ? 0.6f : 0.8f) };
}
} // namespace

void DrawValueLabel (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, float value,
                     int stepCount, bool lit, const Canvas2::Style& style, const char* caption, const char* valueText)
{
    // An empty caption counts as none for the layout, although its empty text is still recorded
    // below.
    const bool captioned = caption != nullptr && caption[0] != 0;
    const int n = std::abs (stepCount);
    // Snaps the pointer to the nearest of n evenly spaced steps: with 5 steps, 0.6 gives
    // round(2.4) / 4 = 0.5. Below two steps the value is used as it is, which also avoids dividing
    // by zero. The sign of stepCount does not matter here, but it is passed on because it selects
    // the pointer's colour.
    const float drawn = n >= 2 ? std::round (float (n - 1) * value) / float (n - 1) : value;
    DrawValueKnobShape (height, colour, light, stepCount, drawn, lit, style, ! captioned);

    const auto font = static_cast<uint8_t> (style.font);
    if (caption != nullptr)
    {
        colour.SetColour (Grey (style.labelColor));
        colour.Text (caption, 0.0f, style.flat ? 0.65f : 0.75f, 1.0f, 0.25f, 1, font);
    }
    // A caption shrinks the knob; a value text given beside it goes inside the smaller knob,
    // unless the caption is that text already.
    const bool withText = valueText != nullptr && valueText[0] != 0 && ! (captioned && std::strcmp (caption, valueText) == 0);
    if (captioned && ! withText)
        return;
    colour.SetColour (Grey (style.knobTextColor));
    // An empty value text without a caption also ends here, so passing "" instead of null
    // suppresses the percentage.
    if (valueText != nullptr)
    {
        const auto k = ValueKnobPlace (style.flat, ! captioned);
        colour.Text (valueText, k.x0 + 0.1f * k.s, k.y0 + 0.25f * k.s, 0.8f * k.s, 0.5f * k.s, 2, font);
        return;
    }
    const float percent = value * 100.0f;
    // NaN, infinity and huge values are shown as 0, because lround has no defined result for what
    // a long cannot hold. The limit also keeps the digits well within the buffer. A value of 0.256
    // shows 26.
    const long shown = std::isfinite (percent) && std::fabs (percent) < 1.0e9f ? std::lround (percent) : 0;
    char text[24];
    std::snprintf (text, sizeof text, "%ld", shown);
    colour.Text (text, 0.1f, 0.25f, 0.8f, 0.5f, 1, font);
}

void DrawValueKnobShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, int stepCount,
                         float value, bool lit, const Canvas2::Style& style, bool noCaption)
{
    const bool flat = style.flat;
    const auto [x0, y0, s] = ValueKnobPlace (flat, noCaption);

    if (! flat)
    {
        // The vertical offset is left out because y0 is 0 whenever the style is not flat. If
        // ValueKnobPlace ever moves the raised knob down, both height records have to follow.
        height.HeightRectangle (x0, 0.0f, s, s, 0.5f, 0.4f, 0.01f, 0.97f);
        height.HeightRectangle (x0 + 0.18f * s, 0.19f * s, 0.64f * s, 0.64f * s, 0.5f, -0.4f, 0.6f, 1.0f);
    }
    colour.SetColour (Grey (style.backgroundColor));
    colour.Rectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    if (! flat)
    {
        colour.SetColour (Grey (style.backgroundColor));
        colour.Ellipse (x0, y0, s, s, 0.0f);
        colour.SetColour (Grey (0.0));
        colour.Ellipse (x0 + 0.12f * s, y0 + 0.12f * s, 0.76f * s, 0.76f * s, 0.0f);
    }
    light.LevelRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    const float r1 = flat ? 0.35f : 0.4f, r2 = flat ? 0.44f : 0.49f;
    light.AngleRing (x0 + 0.5f * s, y0 + 0.5f * s, r1 * s, r2 * s, 0);
    if (flat)
    {
        colour.SetColour (Grey (style.knobColor));
        colour.Ellipse (x0 + 0.1f * s, y0 + 0.1f * s, 0.8f * s, 0.8f * s, 0.05f * s);
        colour.SetColour (ColorGrey (style.backgroundColor + 1.0f));
        colour.PieSegment (x0 + 0.06f * s, y0 + 0.06f * s, 0.88f * s, 0.88f * s, gapFrom, gapTo, 0.8f);
    }
    else
    {
        colour.SetColour (Grey (style.backgroundColor));
        colour.Ellipse (x0 + 0.2f * s, y0 + 0.2f * s, 0.6f * s, 0.6f * s, 0.0f);
    }

    // A travel of 1.8 pi starting at 1.1 pi.
    const float t = value * 5.6548667f + 3.455752f;
    const double d = double (t) - pi / 2.0;
    const double c = std::cos (d), n = std::sin (d);
    const double cy = y0 + 0.5 * s;
    // Draws a radial stroke between two radii given as fractions of the knob's size, so it shrinks
    // along with the knob.
    const auto pointer = [&] (double outer, double inner, float thickness) {
        colour.Line (F (0.5 + outer * s * c), F (cy + outer * s * n), F (0.5 + inner * s * c), F (cy + inner * s * n),
                     thickness);
    };
    if (flat)
    {
        // `lit` matters just for the flat style, where an unlit knob has no pointer; the raised
        // knob records one regardless.
        if (! lit)
            return;
        colour.SetColour (Grey (style.knobColor));
        pointer (0.525, 0.375, 0.04f);
        return;
    }
    colour.SetColour (Grey (stepCount <= 0 ? style.backgroundColor : style.labelColor));
    pointer (0.4, 0.32, 0.05f);
}

void DrawIconLabelShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, bool raised,
                         const Canvas2::Style& style)
{
    light.LevelRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    colour.SetColour (Grey (0.35));
    colour.Ellipse (0.05f, 0.05f, 0.9f, 0.9f, 0.0f);
    // Flat style ignores `raised` and gets neither the bevel nor the disc.
    if (! style.flat && raised)
    {
        height.HeightRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f);
        height.SetColour (Grey (0.2));
        height.Ellipse (0.2f, 0.2f, 0.6f, 0.6f, 0.0f);
    }
    colour.SetColour (Grey8 (0));
    height.SetColour (Grey (0.1));
    height.Rectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    light.AngleRing (0.5f, 0.5f, 0.15f, 0.35f, 0);
}

// `pressed` changes the relief of the raised style alone: a pressed switch rises to 0.5 and gets
// an inner disc, a released one rises to 0.7. The flat style records no height at all.
void DrawLabelledSwitchShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, char label,
                              bool pressed, const Canvas2::Style& style)
{
    const bool flat = style.flat;
    light.LevelRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    if (! flat)
    {
        colour.SetColour (Grey (style.backgroundColor));
        colour.Ellipse (0.1f, 0.1f, 0.8f, 0.8f, 0.0f);
        if (pressed)
        {
            height.HeightRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f);
            height.SetColour (Grey (0.2));
            height.Ellipse (0.2f, 0.2f, 0.6f, 0.6f, 0.0f);
        }
        else
            height.HeightRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.0f, 0.7f);
        colour.SetColour (Grey (0.3));
        colour.Ellipse (0.19f, 0.19f, 0.62f, 0.62f, 0.0f);
    }
    colour.SetColour (Grey8 (0));
    if (! flat)
        colour.RoundedRectangle (0.2f, 0.2f, 0.6f, 0.6f, 0.5f, 0.1f);
    colour.SetColour (flat ? Grey (double (style.backgroundColor) + 0.1) : Grey (style.backgroundColor));
    // Comes after the wider outline on the same box, so the fill covers whatever part of that
    // stroke falls inside.
    colour.RoundedRectangle (0.2f, 0.2f, 0.6f, 0.6f, 0.5f, 0.0f);
    if (flat)
    {
        colour.SetColour (Grey (0.2));
        colour.Ellipse (0.2f, 0.2f, 0.6f, 0.6f, 0.01f);
    }
    light.LevelEllipse (0.2f, 0.2f, 0.6f, 0.6f, 0.5f);

    colour.SetColour (Grey (0.0));
    switch (label)
    {
        case '>':
            colour.Line (0.4f, 0.3f, 0.4f, 0.7f, 0.025f);
            colour.Line (0.4f, 0.3f, 0.7f, 0.5f, 0.025f);
            colour.Line (0.4f, 0.7f, 0.7f, 0.5f, 0.025f);
            break;
        case 'O':
            // The ring runs from 30 to 330 degrees, leaving 60 degrees open at the top, where the
            // next line puts a vertical stroke down to the centre.
            colour.PieSegment (0.3f, 0.3f, 0.4f, 0.4f, F (pi / 6.0), F (11.0 * pi / 6.0), 0.85f);
            colour.Line (0.5f, 0.3f, 0.5f, 0.5f, 0.025f);
            break;
        case 'S':
            colour.SvgPath (switchIconPath, 0.3f, 0.3f, 0.4f, 0.4f);
            break;
        default:
        {
            // Text needs a terminated string, so the single character gets its own NUL; a label of
            // 0 becomes an empty text.
            const char text[2] = { label, 0 };
            colour.Text (text, 0.25f, 0.25f, 0.5f, 0.5f, 1, 1);
        }
    }
}

// Pressing lowers the cap in the height list, from 1.0 to 0.4, and leaves the colours alone. `on`
// has an effect only in the flat style with ringMode 0, where it switches the light of the centre
// square.
void DrawLampSwitchShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, bool pressed,
                          bool on, const Canvas2::Style& style, int ringMode)
{
    height.HeightRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.6f, 0.01f, 0.97f);
    colour.SetColour (Grey (style.backgroundColor));
    colour.Rectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    light.LevelRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);

    height.SetColour (Grey (pressed ? 0.3 : 0.2));
    height.RoundedRectangle (0.15f, 0.15f, 0.7f, 0.7f, 0.5f, 0.0f);
    height.HeightRectangle (0.2f, 0.2f, 0.6f, 0.6f, 0.5f, 0.2f, 0.2f, pressed ? 0.6f : 1.0f);
    height.SetColour (Grey (pressed ? 0.4 : 1.0));
    height.RoundedRectangle (0.3f, 0.3f, 0.4f, 0.4f, 0.1f, 0.0f);

    if (style.flat)
    {
        colour.SetColour (Grey (style.knobColor));
        colour.Ellipse (0.15f, 0.15f, 0.7f, 0.7f, 0.03f);
        colour.SetColour (Grey (double (style.backgroundColor) + 0.1));
        colour.RoundedRectangle (0.33f, 0.33f, 0.34f, 0.34f, 0.1f, 0.0f);
    }
    else
    {
        colour.SetColour (Grey (0.0));
        colour.RoundedRectangle (0.2f, 0.2f, 0.6f, 0.6f, 0.5f, 0.1f);
        colour.SetColour (Grey (0.1));
        colour.RoundedRectangle (0.2f, 0.2f, 0.6f, 0.6f, 0.5f, 0.0f);
        colour.SetColour (Grey (style.knobColor));
        colour.RoundedRectangle (0.3f, 0.3f, 0.4f, 0.4f, 0.1f, 0.0f);
    }

    // A non-zero ringMode is written as the ring's mode byte, so it must fit 1..255, and it
    // replaces the whole default lighting, including the flat style's centre square.
    if (ringMode != 0)
        light.AngleRing (0.5f, 0.5f, 0.375f, 0.5f, static_cast<uint8_t> (ringMode));
    else if (style.flat)
    {
        light.AngleRing (0.5f, 0.5f, 0.32f, 0.375f, 1);
        light.LevelRectangle (0.31f, 0.31f, 0.38f, 0.38f, on ? 1.0f : 0.0f);
    }
    else
        light.AngleRing (0.5f, 0.5f, 0.35f, 0.44f, 1);
}

// Records nothing in the height list, so whatever relief it already holds stays as it was.
void DrawBadgeShape (DrawCommandList&, DrawCommandList& colour, DrawCommandList& light)
{
    colour.SetColour (Grey (0.25));
    colour.Rectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    light.LevelRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
}

void DrawMeterFaceShape (DrawCommandList& height, DrawCommandList& colour, DrawCommandList& light, bool lit,
                         const Canvas2::Style& style)
{
    const double background = style.backgroundColor;
    if (style.flat)
    {
        colour.SetColour (Grey (background + 0.15));
        colour.RoundedRectangle (0.02f, 0.05f, 0.96f, 0.9f, 0.1f, 0.0f);
        colour.SetColour (Grey (0.1));
        colour.RoundedRectangle (0.02f, 0.05f, 0.96f, 0.9f, 0.1f, 0.05f);
        light.LevelRectangle (0.02f, 0.05f, 0.96f, 0.9f, 0.0f);
        // The bright band is centred on the face, 0.473 + 0.027 = 0.5, and is there whether lit or
        // not; `lit` adds white paint on exactly the same band.
        light.LevelRectangle (0.02f, 0.473f, 0.96f, 0.054f, 1.0f);
        if (lit)
        {
            colour.SetColour (Grey (1.0));
            colour.Rectangle (0.02f, 0.473f, 0.96f, 0.054f, 0.0f);
        }
        return;
    }
    // The nine-argument form takes separate slopes; with slopeX 0 the relief is sloped along y
    // alone.
    height.HeightRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.1f, 0.0f, 0.3f, 0.0f, 1.0f);
    height.HeightRectangle (0.0f, 0.0666667f, 1.0f, 0.8666667f, 0.1f, 0.0f, 0.5f, 1.0f, 0.1f);
    colour.SetColour (Grey (background + 0.1));
    colour.RoundedRectangle (0.02f, 0.0f, 0.96f, 1.0f, 0.1f, 0.0f);
    colour.SetColour (Grey (background));
    // Repaints the lowest tenth in the plain background, over the lighter plate; the light
    // rectangle below stops at the same edge, y 0.9.
    colour.Rectangle (0.02f, 0.9f, 0.96f, 0.1f, 0.0f);
    light.LevelRectangle (0.02f, 0.1f, 0.96f, 0.8f, 1.0f);
    colour.SetColour (Grey (lit ? 0.8 : 0.0));
    colour.Rectangle (0.0f, 0.47f, 1.0f, 0.06f, 0.0f);
}
