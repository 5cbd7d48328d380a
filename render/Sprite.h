#pragma once
// The drawing record that pages and module panels rebuild every frame: a rectangle in window
// pixels (y grows downwards) showing a texture, a stroked line of points, or a change of light.
// The 48-byte layout is shared with module libraries. Layout code derives child sprites from a
// parent by fractions instead of computing pixels by hand.

#include "render/CanvasColor.h"

#include <cstddef>
#include <cstdint>

class Texture;
struct MouseState;

// A child rectangle as fractions of its parent; a negative w or h is an absolute size in pixels.
struct Bounds
{
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

struct FloatPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

struct Sprite
{
    enum Kind : int32_t
    {
        quad = 0,
        pointLine = 1,      // one value per point, spread evenly over the frame's width
        line = 2,           // x, y pairs
        piecewiseLine = 3,  // x, y pairs, drawn piece by piece
        light = 4           // light position, intensity and distance for the lit sprites after it
    };

    int32_t kind = quad;
    int32_t reserved0 = 0;
    float xx = 0.0f;
    float yy = 0.0f;
    float ww = 0.0f;
    float hh = 0.0f;
    float meter = 0.0f;        // glow level of a lit texture
    int32_t reserved1 = 0;
    Texture* texture = nullptr;
    CanvasColor color;
    int32_t reserved2 = 0;

    Sprite() = default;
    Sprite (int width, int height);

    // A line record over the frame sprite it follows in the list. The points stay the caller's
    // and must live until the frame is drawn.
    void InitLine (int32_t lineKind, const float* points, int32_t count, float thickness, float offset, float scale);
    // The same with the initial point step in place of 1.
    void InitLineEx (int32_t lineKind, const float* points, int32_t count, float thickness, float step, float offset,
                     float scale);
    const float* LinePoints() const;
    int32_t LineCount() const;
    float LineThickness() const { return hh; }
    float LineScale() const { return meter; }
    float LineOffset() const;
    float LineStep() const;

    // Derived sprites: kind, meter and colour always kept; the texture kept where it says so.
    Sprite SubSprite (const Bounds& b) const;         // texture cleared
    Sprite Offset (float dx, float dy) const;         // kept
    Sprite Scaled (float s) const;                    // kept, about the centre
    Sprite ScaledWidth (float s) const;               // kept, about the centre
    Sprite ScaledHeight (float s) const;              // kept, about the centre
    Sprite ScaledWidthLeft (float s) const;           // cleared
    Sprite ScaledWidthRight (float s) const;          // cleared
    Sprite ScaledHeightTop (float s) const;           // cleared
    Sprite ScaledHeightBottom (float s) const;        // cleared
    Sprite SliceX (float a, float b) const;           // cleared
    Sprite SliceY (float a, float b) const;           // cleared
    Sprite Column (int i, int n) const;               // cleared
    Sprite Row (int i, float n) const;                // cleared
    Sprite RowRounded (float a, float n) const;       // cleared, top on a whole pixel
    // The largest rectangle of width / height = r inside: centred, or held at one edge when that
    // side shrinks. r = 0 leaves FitAspect's sprite unchanged.
    Sprite FitAspect (float r) const;
    Sprite FitAspectLeft (float r) const;
    Sprite FitAspectRight (float r) const;
    Sprite FitAspectTop (float r) const;

    // A copy that tells its texture (when it has one) the size at which it is shown.
    Sprite SyncTexture() const;

    // w / h, 0 when the height is below 0.001 pixels.
    float Aspect() const;
    FloatPoint RelativePoint (float px, float py) const;
    float RelativeY (float py) const;
    FloatPoint RelativeCentre (const Sprite& other) const;
    // The pointer (plus the drag offset while a drag is recorded, when asked) as fractions.
    FloatPoint MouseRelative (const MouseState& mouse, bool withDrag) const;

private:
    template <typename T>
    T ReadAt (size_t offset) const;
    template <typename T>
    void WriteAt (size_t offset, T value);
};

static_assert (sizeof (Sprite) == 48);
static_assert (offsetof (Sprite, xx) == 8 && offsetof (Sprite, meter) == 24);
static_assert (offsetof (Sprite, texture) == 32 && offsetof (Sprite, color) == 40);

// A quad placed by bounds inside the parent; no texture, colour zero.
Sprite MakePlainSprite (const Sprite& parent, const Bounds& b);
Sprite MakePlainSprite (const Sprite& parent, float x, float y, float w, float h);
Sprite SubSprite (const Sprite& parent, float x, float y, float w, float h);
// A quad placed by bounds showing the texture, which is told the quad's size in pixels so that it
// is rasterised at the size at which it is shown.
Sprite MakeTexturedSprite (const Sprite& parent, Texture* texture, float x, float y, float w, float h);

// The pointer on a colour-wheel sprite while pressed: the outer ring picks the hue, the inner disc
// value (across) and saturation (down); the band between them does nothing. The wheel texture is
// redrawn on a change. Writes and returns the colour of the three stored values.
CanvasColor ColourWheelPick (const Sprite& wheel, CanvasColor& out, Texture* texture, const MouseState& mouse,
                             float& hue, float& saturation, float& value);
