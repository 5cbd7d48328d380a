/*
 * Paints relief records as stacks of shrinking rounded rectangles, or as thin rings and rows, in
 * shades of grey. Each record function reads its box and float operands, and the two stepped ones
 * work out a step count and hand FillSteps one function for the rectangle and one for the grey of
 * step i. FillSteps and the brush loops compare their shapes with the clip, so that work is spent
 * only on what can show. The byte count returned is fixed for each record, whether or not anything
 * was drawn.
 */
#include "render/HeightRecords.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Far beyond the steps of any cell (at most 65535 pixels a side), so a garbled record ends.
    constexpr long maxSteps = 1L << 17;

    // Rounds to the nearest whole count and limits it to 131072 either way, because lround has no
    // defined result for infinite or huge values. Not-a-number gives 0, and a count of 0 or less
    // draws nothing.
    long StepCount (float v)
    {
        if (std::isnan (v))
            return 0;
        return std::abs (v) < float (maxSteps) ? std::lround (v) : (v > 0.0f ? maxSteps : -maxSteps);
    }

    // The steps shrink, so once one misses the clip all later ones do; a step that the next one
    // covers over the whole clip is painted over. Leaving either out changes no pixel.
    bool Misses (const juce::Rectangle<float>& box, const juce::Rectangle<float>& clip)
    {
        // Written as a negated test so that a not-a-number size also counts as a miss and ends the
        // loop.
        return ! (box.getWidth() > 0.0f && box.getHeight() > 0.0f && box.intersects (clip));
    }

    bool Covers (const juce::Rectangle<float>& box, float radius, const juce::Rectangle<float>& clip)
    {
        // Taking the radius off every side leaves out the rounded corners, so a clip inside the
        // remainder is filled completely.
        return box.reduced (std::max (radius, 0.0f)).contains (clip);
    }

    juce::Rectangle<float> Clip (const RecordContext& r) { return r.g.getClipBounds().toFloat(); }

    // Nested rounded rectangles 0 .. n-1, each filled with its own grey.
    template <typename RectAt, typename LevelAt>
    void FillSteps (const RecordContext& r, long n, float radius, RectAt rectAt, LevelAt levelAt)
    {
        const auto clip = Clip (r);
        for (long i = 0; i < n; ++i)
        {
            const auto rect = rectAt (float (i));
            if (Misses (rect, clip))
                break;
            // The last step has no successor to cover it and is therefore drawn whenever it meets
            // the clip.
            if (i + 1 < n && Covers (rectAt (float (i + 1)), radius, clip))
                continue;
            r.g.setColour (LevelGrey (levelAt (float (i))));
            r.g.fillRoundedRectangle (rect, radius);
        }
    }
}

namespace HeightRecords
{
    // Each step shrinks the leading side by one pixel, half at either edge. With W 20, H 40 and
    // both slopes 0.5, x leads and there are 10 steps, the last one 11 pixels wide. If sx is 0, y
    // leads even in a tall box, which avoids dividing by ax.
    int HeightRectangle (const RecordContext& r)
    {
        const auto box = r.PixelsAt (0);
        const float X = box.getX(), Y = box.getY(), W = box.getWidth(), H = box.getHeight();
        const float corner = r.Float (16), sx = r.Float (20), sy = r.Float (24), from = r.Float (28), to = r.Float (32);
        const float ax = std::abs (sx), ay = std::abs (sy);
        const long nx = StepCount (W * ax), ny = StepCount (H * ay);
        const bool alongX = W < H && ax > 0.0f;
        const long n = alongX ? nx : ny;
        // A single step has no span to divide, so it keeps the starting grey.
        const float step = n == 1 ? 0.0f : (to - from) / float (n - 1);
        const float e = (alongX ? sx : sy) < 0.0f ? 0.5f : 2.0f;
        // The other side shrinks in proportion, so the bevel keeps the slopes' ratio.
        const float ratio = alongX ? ay / ax : ax / ay;
        FillSteps (
            r, n, corner * std::min (W, H),
            [&] (float i) {
                return alongX ? juce::Rectangle<float> (X + i / 2.0f, Y + (i / 2.0f) * ratio, W - i, H - i * ratio)
                              : juce::Rectangle<float> (X + (i / 2.0f) * ratio, Y + i / 2.0f, W - i * ratio, H - i);
            },
            [&] (float i) {
                // The two branches keep the base of pow from going negative. From 0 to 1 in 5
                // steps, step is 0.25, and i = 2 gives 0.5 squared, 0.25, or about 0.71 with a
                // negative slope.
                return step >= 0.0f ? from + std::pow (step * i, e) : from - std::pow (-step * i, 1.0f / e);
            });
        return 36;
    }

    // The height alone sets the step count, and the radius of half the shorter side rounds the
    // ends fully.
    int HeightRamp (const RecordContext& r)
    {
        const auto box = r.PixelsAt (0);
        const float s = r.Float (16), from = r.Float (20), to = r.Float (24);
        const long n = StepCount (std::abs (s) * box.getHeight());
        const float step = n == 1 ? 0.0f : (to - from) / float (n - 1);
        const float e = s < 0.0f ? 0.5f : 2.0f;
        FillSteps (
            r, n, std::min (box.getWidth(), box.getHeight()) / 2.0f,
            [&] (float i) {
                return juce::Rectangle<float> (box.getX() + i / 2.0f, box.getY() + i / 2.0f, box.getWidth() - i,
                                               box.getHeight() - i);
            },
            [&] (float i) {
                // The exponent comes out as 4 or 1: rising greys use 4 with s at or above 0 and 1
                // below it, and falling greys the other way round.
                return step >= 0.0f ? from + std::pow (step * i, 2.0f * e) : from - std::pow (-step * i, 2.0f / e);
            });
        return 28;
    }

    int HeightMetalBrush (const RecordContext& r)
    {
        const float a = r.Float (16), b = r.Float (20);
        // An early exit must still answer 24, the same as a drawn record.
        if (! (r.inverseScale < 0.51f || a > 0.25f))
            return 24;
        const auto box = r.PixelsAt (0);
        const float X = box.getX(), Y = box.getY(), W = box.getWidth(), H = box.getHeight();
        r.g.setColour (LevelGrey (b));
        const auto clip = Clip (r);
        const float lineWidth = b + 0.1f;
        // Exactly 0.5, which a float holds without rounding, selects rings; other values give
        // rows. Rings lie 2 pixels apart, so H = 10 draws them at insets 1 and 3.
        if (a == 0.5f)
        {
            if (H / 2.0f > 1.0f)
                for (long k = 1; float (k) < H / 2.0f && k < maxSteps; k += 2)
                {
                    const float kf = float (k);
                    const juce::Rectangle<float> ring (X + kf, Y + kf, W - 2.0f * kf, H - 2.0f * kf);
                    if (Misses (ring.expanded (std::abs (lineWidth)), clip))
                        break;
                    // An outline whose inscribed rectangle holds the clip passes outside it.
                    const auto inner = ring.withSizeKeepingCentre (ring.getWidth() * 0.7f, ring.getHeight() * 0.7f);
                    // The factor 0.7 is just under 1/√2, so this rectangle lies inside the
                    // ellipse. Smaller rings may still cross the clip, hence continue and not
                    // break.
                    if (inner.reduced (std::abs (lineWidth)).contains (clip))
                        continue;
                    r.g.drawEllipse (ring, lineWidth);
                }
        }
        else if (H > 1.0f)
        {
            // Rows above the clip cannot show: start a step before the first row that can.
            const double skip = std::floor ((double (clip.getY()) - double (Y) - 1.0) / 3.0) - 1.0;
            // With Y = 0 and a clip starting at 100, skip is 32 and k starts at 97, still on the
            // 3-pixel grid, so partial repaints line up with full ones.
            for (double k = 1.0 + 3.0 * std::max (skip, 0.0); k < double (H); k += 3.0)
            {
                const double row = std::trunc (double (Y) + k);
                if (row >= double (clip.getBottom()))
                    break;
                r.g.fillRect (juce::Rectangle<float> (X, float (row), W, 1.0f));
            }
        }
        return 24;
    }
}
