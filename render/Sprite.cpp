/*
 * Computes rectangles from other rectangles and ties them to textures. The placement methods leave
 * their sprite alone and answer a changed copy, so calls can be chained. Cutting out a part drops
 * the texture, while moving, scaling about the centre and fitting an aspect keep it. A kept
 * texture learns the new size only when SyncTexture is called. RelativePoint goes the other way,
 * from a position back to fractions, and the mouse handling builds on it.
 */
#include "render/Sprite.h"

#include "render/MouseState.h"
#include "render/Texture.h"

#include <cmath>
#include <cstring>

namespace
{
    // Line records reuse the quad's fields at these offsets.
    constexpr size_t pointsOffset = 8;
    constexpr size_t countOffset = 16;
    constexpr size_t valueOffsetOffset = 28;
    constexpr size_t stepOffset = 32;

    // A positive size is a fraction of the parent and a negative one an absolute size: with a
    // parent of 200, 0.25 gives 50 and -12 gives 12. Zero is handled first, as the last branch
    // would turn it into -0.
    float PlacedSize (float fraction, float parentSize)
    {
        if (fraction == 0.0f)
            return 0.0f;
        return fraction > 0.0f ? fraction * parentSize : -fraction;
    }

    // Sets the rectangle only; x and y are fractions of the parent even when negative, unlike the
    // sizes.
    void Place (Sprite& s, const Sprite& parent, const Bounds& b)
    {
        s.xx = parent.xx + b.x * parent.ww;
        s.yy = parent.yy + b.y * parent.hh;
        s.ww = PlacedSize (b.w, parent.ww);
        s.hh = PlacedSize (b.h, parent.hh);
    }

    Sprite WithoutTexture (Sprite s)
    {
        s.texture = nullptr;
        return s;
    }
}

// Copying bytes avoids reading a field through a pointer of the wrong type or alignment. T must be
// trivially copyable, and the offset plus its size must stay inside the sprite.
template <typename T>
T Sprite::ReadAt (size_t offset) const
{
    T value;
    std::memcpy (&value, reinterpret_cast<const unsigned char*> (this) + offset, sizeof value);
    return value;
}

template <typename T>
void Sprite::WriteAt (size_t offset, T value)
{
    std::memcpy (reinterpret_cast<unsigned char*> (this) + offset, &value, sizeof value);
}

Sprite::Sprite (int width, int height)
    : ww (static_cast<float> (width)), hh (static_cast<float> (height))
{
}

void Sprite::InitLine (int32_t lineKind, const float* points, int32_t count, float thickness, float offset, float scale)
{
    InitLineEx (lineKind, points, count, thickness, 1.0f, offset, scale);
}

void Sprite::InitLineEx (int32_t lineKind, const float* points, int32_t count, float thickness, float step,
                         float offset, float scale)
{
    texture = nullptr;
    color = CanvasColor();
    kind = lineKind;
    // Stores the pointer and not the points, so the array must live as long as the record is read.
    // With hh holding the thickness and other fields reused, the rectangle methods make no sense
    // on a line record.
    WriteAt (pointsOffset, points);
    WriteAt (countOffset, count);
    hh = thickness;
    meter = scale;
    WriteAt (valueOffsetOffset, offset);
    WriteAt (stepOffset, step);
}

const float* Sprite::LinePoints() const { return ReadAt<const float*> (pointsOffset); }
int32_t Sprite::LineCount() const { return ReadAt<int32_t> (countOffset); }
float Sprite::LineOffset() const { return ReadAt<float> (valueOffsetOffset); }
float Sprite::LineStep() const { return ReadAt<float> (stepOffset); }

// The part keeps the remaining fields, such as the colour, where MakePlainSprite starts from a
// default sprite.
Sprite Sprite::SubSprite (const Bounds& b) const
{
    Sprite s = WithoutTexture (*this);
    Place (s, *this, b);
    return s;
}

Sprite Sprite::Offset (float dx, float dy) const
{
    Sprite s = *this;
    s.xx += dx * ww;
    s.yy += dy * hh;
    return s;
}

Sprite Sprite::Scaled (float s) const
{
    return ScaledWidth (s).ScaledHeight (s);
}

// Keeps the centre: a width of 100 scaled by 0.5 moves right by 25 and becomes 50.
Sprite Sprite::ScaledWidth (float s) const
{
    Sprite r = *this;
    r.xx += ww * (1.0f - s) / 2.0f;
    r.ww *= s;
    return r;
}

Sprite Sprite::ScaledHeight (float s) const
{
    Sprite r = *this;
    r.yy += hh * (1.0f - s) / 2.0f;
    r.hh *= s;
    return r;
}

Sprite Sprite::ScaledWidthLeft (float s) const
{
    Sprite r = WithoutTexture (*this);
    r.ww *= s;
    return r;
}

// Keeps the right edge: a width of 100 scaled by 0.25 starts 75 further right.
Sprite Sprite::ScaledWidthRight (float s) const
{
    Sprite r = WithoutTexture (*this);
    r.xx += (1.0f - s) * ww;
    r.ww *= s;
    return r;
}

Sprite Sprite::ScaledHeightTop (float s) const
{
    Sprite r = WithoutTexture (*this);
    r.hh *= s;
    return r;
}

Sprite Sprite::ScaledHeightBottom (float s) const
{
    Sprite r = WithoutTexture (*this);
    r.yy += (1.0f - s) * hh;
    r.hh *= s;
    return r;
}

// The second number is a width and not an end: 0.25 and 0.5 cover 0.25 to 0.75.
Sprite Sprite::SliceX (float a, float b) const
{
    Sprite r = WithoutTexture (*this);
    r.xx += a * ww;
    r.ww *= b;
    return r;
}

Sprite Sprite::SliceY (float a, float b) const
{
    Sprite r = WithoutTexture (*this);
    r.yy += a * hh;
    r.hh *= b;
    return r;
}

// Columns count from 0 and n must not be 0: column 2 of 4 in a width of 200 starts at 100 and is
// 50 wide.
Sprite Sprite::Column (int i, int n) const
{
    Sprite r = WithoutTexture (*this);
    r.xx += static_cast<float> (i) * ww / static_cast<float> (n);
    r.ww *= 1.0f / static_cast<float> (n);
    return r;
}

// n may be fractional: 2.5 rows in a height of 100 are 40 high each.
Sprite Sprite::Row (int i, float n) const
{
    Sprite r = WithoutTexture (*this);
    r.yy += static_cast<float> (i) * hh / n;
    r.hh *= 1.0f / n;
    return r;
}

Sprite Sprite::RowRounded (float a, float n) const
{
    Sprite r = WithoutTexture (*this);
    // Rounds the row's offset but not its height: row 1 of 3 in a height of 100 starts at 33 and
    // is 33.33 high.
    r.yy += static_cast<float> (std::round (static_cast<double> (a) * hh / n));
    r.hh *= 1.0f / n;
    return r;
}

// Finds the largest centred rectangle with width over height equal to r; 0 means no constraint.
// From 200 by 100, r = 1 gives 100 by 100 moved right by 50, and r = 4 gives 200 by 50 moved down
// by 25.
Sprite Sprite::FitAspect (float r) const
{
    Sprite s = *this;
    if (r == 0.0f)
        return s;
    if (r < ww / hh)
    {
        s.ww = hh * r;
        s.xx += (ww - s.ww) / 2.0f;
    }
    else
    {
        s.hh = ww / r;
        s.yy += (hh - s.hh) / 2.0f;
    }
    return s;
}

// Differs from FitAspect only when the width shrinks, and then keeps the left edge; a shrinking
// height is still centred.
Sprite Sprite::FitAspectLeft (float r) const
{
    if (r != 0.0f && r < ww / hh)
    {
        Sprite s = *this;
        s.ww = hh * r;
        return s;
    }
    return FitAspect (r);
}

Sprite Sprite::FitAspectRight (float r) const
{
    if (r != 0.0f && r < ww / hh)
    {
        Sprite s = *this;
        s.ww = hh * r;
        s.xx += ww - s.ww;
        return s;
    }
    return FitAspect (r);
}

// Handles only the shrinking height, keeping the top edge; a shrinking width is still centred.
Sprite Sprite::FitAspectTop (float r) const
{
    if (r != 0.0f && ! (r < ww / hh))
    {
        Sprite s = *this;
        s.hh = ww / r;
        return s;
    }
    return FitAspect (r);
}

float Sprite::Aspect() const
{
    // Answers 0 for a height near zero, which the fitting methods take as no constraint.
    return std::fabs (hh) < 0.001f ? 0.0f : ww / hh;
}

// Undoes the placement of a point and does not clamp, so points outside give values below 0 or
// above 1. Width and height must not be 0.
FloatPoint Sprite::RelativePoint (float px, float py) const
{
    return { (px - xx) / ww, (py - yy) / hh };
}

float Sprite::RelativeY (float py) const
{
    return (py - yy) / hh;
}

FloatPoint Sprite::RelativeCentre (const Sprite& other) const
{
    return RelativePoint (other.xx + other.ww / 2.0f, other.yy + other.hh / 2.0f);
}

FloatPoint Sprite::MouseRelative (const MouseState& mouse, bool withDrag) const
{
    float px = static_cast<float> (mouse.mx);
    float py = static_cast<float> (mouse.my);
    if (withDrag && mouse.dragging != 0)
    {
        px += static_cast<float> (mouse.dx);
        py += static_cast<float> (mouse.dy);
    }
    return RelativePoint (px, py);
}

Sprite MakePlainSprite (const Sprite& parent, const Bounds& b)
{
    Sprite s;
    Place (s, parent, b);
    return s;
}

Sprite MakePlainSprite (const Sprite& parent, float x, float y, float w, float h)
{
    return MakePlainSprite (parent, Bounds { x, y, w, h });
}

Sprite SubSprite (const Sprite& parent, float x, float y, float w, float h)
{
    return parent.SubSprite (Bounds { x, y, w, h });
}

Sprite Sprite::SyncTexture() const
{
    // Needed after a method that keeps the texture but changes the size, such as Scaled.
    if (texture != nullptr)
        texture->SetPixelSize (ww, hh);
    return *this;
}

Sprite MakeTexturedSprite (const Sprite& parent, Texture* texture, float x, float y, float w, float h)
{
    Sprite s = MakePlainSprite (parent, x, y, w, h);
    s.texture = texture;
    if (texture != nullptr)
        texture->SetPixelSize (s.ww, s.hh);
    return s;
}

CanvasColor ColourWheelPick (const Sprite& wheel, CanvasColor& out, Texture* texture, const MouseState& mouse,
                             float& hue, float& saturation, float& value)
{
    if (mouse.pressed != 0 && mouse.Over (wheel))
    {
        double px = mouse.mx, py = mouse.my;
        if (mouse.dragging != 0)
        {
            px += mouse.dx;
            py += mouse.dy;
        }
        const double u = (px - wheel.xx) / wheel.ww - 0.5;
        const double v = (py - wheel.yy) / wheel.hh - 0.5;
        const double d = u * u + v * v;
        // The two zones cannot overlap: the ring starts at a radius of about 0.354 and the disc
        // ends at 0.3. A press in the gap between them changes nothing.
        const bool ring = d > 0.125, disc = d < 0.09;
        // Gives the angle in turns, from -0.5 to 0.5, with 0 along positive v and 0.25 along
        // positive u.
        if (ring)
            hue = static_cast<float> (std::atan2 (u, v) / 3.14159265358979 * 0.5);
        if (disc)
        {
            // Maps -0.3 to 0.3 onto 0 to 1, so u = 0.15 gives a value of 0.75.
            value = static_cast<float> ((u / 0.3 + 1.0) * 0.5);
            saturation = static_cast<float> ((v / 0.3 + 1.0) * 0.5);
        }
        if ((ring || disc) && texture != nullptr)
            texture->DrawColourWheel (hue, saturation, value);
    }
    // Runs on every call, pressed or not, so the colour follows the caller's numbers. The 0.25 is
    // taken off for this colour only; the caller's saturation stays as picked.
    out = CanvasColor::FromHSV (hue, saturation - 0.25f, value, 1.0f);
    return out;
}
