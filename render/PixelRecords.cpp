/*
 * Computes each pixel's bytes from its position instead of drawing through the graphics context.
 * Each record function takes its operands at fixed byte offsets from the RecordContext, picks an
 * area already limited to what may be written, and gives ForPixels a lambda that decides on one
 * pixel. The byte count it returns is the same when nothing is drawn, because the caller uses it
 * to find the next record.
 */
#include "render/PixelRecords.h"

#include "render/CanvasColor.h"
#include "render/RasteriseRecord.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Visits every pixel of `area` (already inside the image) with its coordinates relative to
    // the origin and a pointer to its first byte.
    template <typename Visit>
    void ForPixels (juce::Image& image, juce::Rectangle<int> area, int originX, int originY, Visit visit)
    {
        if (area.isEmpty())
            return;
        juce::Image::BitmapData data (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                      juce::Image::BitmapData::readWrite);
        // The mapped data counts from the area's corner, the shapes from their own origin: with an
        // area at x = 12 and an origin of 10, the first column is visited as 2.
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                visit (area.getX() + x - originX, area.getY() + y - originY, data.getPixelPointer (x, y));
    }

    void SetAll (uint8_t* pixel, int bytes, uint8_t value)
    {
        for (int i = 0; i < bytes; ++i)
            pixel[i] = value;
    }

    // The record's whole-pixel rectangle and the part of it that may be written.
    struct LevelArea
    {
        // Shape formulas use this uncut rectangle, so a shape that passes the writable part is
        // cropped, not squeezed.
        CellPixels rect;
        juce::Rectangle<int> writable;
    };

    LevelArea LevelAreaOf (const RecordContext& r)
    {
        const CellPixels p = CellPixelRect (r.cellX, r.cellY, r.cellW, r.cellH, r.Float (0), r.Float (4), r.Float (8),
                                            r.Float (12));
        return { p, juce::Rectangle<int> (p.x, p.y, p.width, p.height).getIntersection (r.WritableCell()) };
    }

    void WriteMarker (uint8_t* pixel, bool singleChannel)
    {
        // A pixel is one byte here; writing four would run into its neighbours.
        if (singleChannel)
        {
            pixel[0] = 55;
            return;
        }
        pixel[0] = pixel[1] = pixel[2] = 55;
        pixel[3] = 255;
    }

    // The wheel's colours in the byte order that Bitmap records produce: blue, red, green, alpha.
    void WriteWheelColour (uint8_t* pixel, CanvasColor c, bool singleChannel)
    {
        if (singleChannel)
        {
            pixel[0] = c.b;
            return;
        }
        pixel[0] = c.b;
        pixel[1] = c.r;
        pixel[2] = c.g;
        pixel[3] = c.a;
    }
}

namespace PixelRecords
{
    // The seam lies straight below, where atan2 jumps between -pi and pi: just left of it the
    // result is near 0, just right of it near 1.
    double AngleMeasure (double dx, double dy) { return (std::atan2 (dx, -dy) + pi) / (2.0 * pi); }

    int LevelRectangle (const RecordContext& r)
    {
        // Truncation drops sides that rounding would keep: a cell 10 wide and a fraction of 0.06
        // give 0.6, which CellPixelRect would round to one pixel.
        if (std::trunc (float (r.cellW) * r.Float (8)) < 1.0f || std::trunc (float (r.cellH) * r.Float (12)) < 1.0f)
            return 20;
        const uint8_t level = LevelByte (r.Float (16));
        const int bytes = r.SingleChannel() ? 1 : 4;
        ForPixels (r.target, LevelAreaOf (r).writable, 0, 0, [&] (int, int, uint8_t* p) { SetAll (p, bytes, level); });
        return 20;
    }

    int LevelEllipse (const RecordContext& r)
    {
        if (! r.SingleChannel())
            return 20;
        const uint8_t level = LevelByte (r.Float (16));
        const LevelArea area = LevelAreaOf (r);
        const double wp = area.rect.width, hp = area.rect.height;
        ForPixels (r.target, area.writable, area.rect.x, area.rect.y, [&] (int c, int row, uint8_t* p) {
            // Both axes run from -0.5 at the first pixel to 0.5 at the last; 5 columns give -0.5,
            // -0.25, 0, 0.25 and 0.5. A side of one pixel divides 0 by 0, and the NaN fails the
            // test below, so nothing is written.
            const double u = double (row) / (hp - 1.0) - 0.5, v = double (c) / (wp - 1.0) - 0.5;
            if (u * u + v * v < 0.25)
                p[0] = level;
        });
        return 20;
    }

    int CylinderProfile (const RecordContext& r)
    {
        const LevelArea area = LevelAreaOf (r);
        const double hp = area.rect.height;
        ForPixels (r.target, area.writable, area.rect.x, area.rect.y, [&] (int, int row, uint8_t* p) {
            // Half a sine wave from the first row to the last; a single row would divide by zero,
            // so it gets 0.
            const double s = hp > 1.0 ? std::max (std::sin (pi * double (row) / (hp - 1.0)), 0.0) : 0.0;
            // Above 0.8 the curve rises at two thirds of its slope: the crown, s = 1, gives 0.933
            // and is stored as 9, the highest level.
            const double value = std::min (s, 0.8) + std::max ((s - 0.8) / 1.5, 0.0);
            p[0] = uint8_t (std::floor (value * 10.0 + 0.5));
        });
        return 20;
    }

    int AngleRing (const RecordContext& r)
    {
        const double cx = r.Float (0), cy = r.Float (4), inner = r.Float (8), outer = r.Float (12);
        const int mode = r.Byte (16);
        const bool single = r.SingleChannel();
        const double m = std::min (r.cellW, r.cellH);
        ForPixels (r.target, r.WritableCell(), r.cellX, r.cellY, [&] (int c, int row, uint8_t* p) {
            // Distances are taken from pixel centres. The radii are fractions of the cell's
            // shorter side, so the ring stays round in an oblong cell.
            const double dx = c + 0.5 - cx * r.cellW, dy = row + 0.5 - cy * r.cellH;
            const double d = std::sqrt (dx * dx + dy * dy);
            if (! (inner * m <= d && d <= outer * m))
                return;
            double t = AngleMeasure (dx, dy);
            // Mode 0 spreads the ramp over the knob's travel rather than the whole circle.
            if (mode == 0)
                t = single ? 1.12 * t - 0.06 : 1.3 * t - 0.15;
            // The level falls clockwise from the bottom. In mode 0 the stretched ends fail the
            // range test below, which leaves the gap under the knob: with one channel, t = 0.05
            // becomes -0.004, v is 1.004 and the pixel is skipped.
            const double v = 1.0 - t;
            // Mode 4 leaves pixels within 0.005 of a turn (1.8 degrees) of these marks unpainted.
            if (mode == 4)
                for (double mark : { 0.0, 0.25, 0.5, 0.75 })
                    if (std::abs (v - mark) <= 0.005)
                        return;
            if (! (v >= 0.0 && v <= 1.0))
                return;
            SetAll (p, single ? 1 : 4, LevelByte (float (v)));
        });
        return 17;
    }

    int ColourWheel (const RecordContext& r)
    {
        const float hue = r.Float (0), saturation = r.Float (4), value = r.Float (8);
        const bool single = r.SingleChannel();
        const double rho = std::min (r.cellW, r.cellH) / 2.0, halfW = r.cellW / 2.0, halfH = r.cellH / 2.0;
        const int border = 5;
        ForPixels (r.target, r.WritableCell(), r.cellX, r.cellY, [&] (int c, int row, uint8_t* p) {
            if (c < border || row < border || c >= r.cellW - border || row >= r.cellH - border)
            {
                WriteMarker (p, single);
                return;
            }
            // q is a squared distance, compared with squared fractions of rho. For rho = 100, hues
            // lie beyond 70.7, a plain band from 60 to 70.7, and the saturation and value field
            // within 60.
            const double dx = c - halfW, dy = row - halfH, q = dx * dx + dy * dy;
            if (q > 0.5 * rho * rho)
            {
                const double ph = std::atan2 (dx, dy) / (2.0 * pi);
                if (std::abs (ph - hue) < 0.01 && q < 0.75 * rho * rho)
                    WriteMarker (p, single);
                else
                    WriteWheelColour (p, CanvasColor::FromHSV (float (ph), 0.75f, 1.0f, 1.0f), single);
            }
            else if (q >= 0.36 * rho * rho)
                WriteMarker (p, single);
            else
            {
                const double u = (dx / (0.6 * rho) + 1.0) / 2.0, w = (dy / (0.6 * rho) + 1.0) / 2.0;
                if (std::abs (u - value) < 0.04 && std::abs (w - saturation) < 0.04)
                    WriteMarker (p, single);
                else
                    WriteWheelColour (p, CanvasColor::FromHSV (hue, float (w - 0.25), float (u), 1.0f), single);
            }
        });
        return 12;
    }

    int KeyboardShading (const RecordContext& r)
    {
        const double from = r.Float (8), to = r.Float (12);
        const bool single = r.SingleChannel();
        ForPixels (r.target, r.WritableCell(), r.cellX, r.cellY, [&] (int c, int row, uint8_t* p) {
            // Theta makes seven full turns across the cell, one for each white key: its cosine is
            // 1 at the key borders and -1 in the middle of a key.
            const double ty = (row + 0.5) / r.cellH, tx = (c + 0.5) / r.cellW, theta = 14.0 * pi * tx;
            const double cosTheta = std::cos (theta);
            // Ridges between the white keys.
            const double ridge = std::min ((1.0 - cosTheta) / 2.0, 0.7);
            const double s = std::max (std::sqrt (ridge * ridge * std::min ((std::cos (2.0 * pi * (ty - 0.5)) + 1.0) / 2.0, 0.7)), 0.1);
            // The band of black keys.
            const double f = std::min (0.7 * (cosTheta + 1.0), 1.0);
            double g = 0.0;
            if (ty <= 0.65)
            {
                const double h = (std::cos (3.0 * pi * (ty - 0.33)) + 1.0) / 2.0;
                g = f * f * (h < 0.5 ? 2.0 * h : 1.0);
            }
            if (cosTheta + 1.0 > 1.95 && g > 0.98)
                g += 0.1;
            // k is 6 plus the number of the nearest key border. Borders 0, 3 and 7 give 6, 9 and
            // 13, so remainders 6, 2 and 6: no black key stands there, as between B and C and
            // between E and F.
            const long k = long (std::floor (7.0 * tx + 6.5));
            if (k % 7 == 2 || k % 7 == 6)
                g = 0.0;
            // The black keys' highlight (g above 1) saturates at full level instead of wrapping.
            const double b = std::floor (255.0 * (from + (to - from) * std::max (s, g)) + 0.5);
            // The larger of the old and new values wins, so the shading only lightens what is
            // already drawn.
            for (int i = 0; i < (single ? 1 : 3); ++i)
                p[i] = uint8_t (std::min (255.0, std::max (double (p[i]), b)));
            if (! single)
                p[3] = 255;
        });
        return 16;
    }
}
