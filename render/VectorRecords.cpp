/*
 * Draws the vector and bitmap records of a command list with JUCE graphics, one function per kind
 * of record. Each function reads its operands at fixed byte offsets, turns fractions of the cell
 * into pixels, and answers how many operand bytes the record takes. That count must be right even
 * when nothing is drawn, because the caller uses it to find the next record. Values that come out
 * unusable are stopped by Drawable before they reach JUCE. A colour or gradient set by one record
 * stays in the graphics context for the shapes after it.
 */
#include "render/VectorRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VectorRecords
{
    int SetColour (const RecordContext& r)
    {
        r.g.setColour (RecordColour (r.operands));
        return 4;
    }

    // The operands are a stop count, four floats for the two end points, a radial flag at byte 17,
    // and 5 bytes per stop: a percentage, then a colour. Two stops take 18 + 10 = 28 bytes.
    int SetGradient (const RecordContext& r)
    {
        const int count = r.Byte (0);
        juce::ColourGradient gradient;
        const auto from = r.Pixels (r.Float (1), r.Float (5), 0.0f, 0.0f).getPosition();
        const auto to = r.Pixels (r.Float (9), r.Float (13), 0.0f, 0.0f).getPosition();
        gradient.point1 = from;
        gradient.point2 = to;
        gradient.isRadial = r.Byte (17) != 0;
        const bool drawable = Drawable ({ from.x, from.y, to.x, to.y });
        for (int i = 0; i < count; ++i)
        {
            const uint8_t* stop = r.operands + 18 + 5 * i;
            // JUCE expects the first colour at position 0, so the first stop's own percentage is
            // ignored. Later ones are capped at 100: 50 gives 0.5 and 250 gives 1.0.
            const double proportion = i == 0 ? 0.0 : std::min (int (stop[0]), 100) / 100.0;
            gradient.addColour (proportion, RecordColour (stop + 1));
        }
        // Only raw bytes can hold no stop (JUCE's gradients need one) or such points: their fill
        // draws nothing.
        if (count == 0 || ! drawable)
            r.g.setColour (juce::Colours::transparentBlack);
        else
            r.g.setGradientFill (gradient);
        return 18 + 5 * count;
    }

    int Rectangle (const RecordContext& r)
    {
        const auto box = r.PixelsAt (0);
        const float thickness = r.Float (16);
        const float lineWidth = thickness * std::min (box.getWidth(), box.getHeight());
        if (thickness != 0.0f)
        {
            if (Drawable (box) && Drawable ({ lineWidth }))
                r.g.drawRect (box, lineWidth);
        }
        else if (r.SingleChannel())
        {
            // The light layer's filled rectangle marks the whole cell with the lowest glow level.
            const auto cell = r.WritableCell();
            if (! cell.isEmpty())
            {
                juce::Image::BitmapData pixels (r.target, cell.getX(), cell.getY(), cell.getWidth(), cell.getHeight(),
                                                juce::Image::BitmapData::writeOnly);
                // Writes the bytes straight into the image, so the current colour or gradient has
                // no effect here. One byte per pixel lets a row be filled by its width.
                for (int y = 0; y < pixels.height; ++y)
                    std::memset (pixels.getLinePointer (y), 2, size_t (pixels.width));
            }
        }
        else if (Drawable (box))
            r.g.fillRect (box);
        return 20;
    }

    int Line (const RecordContext& r)
    {
        const auto a = r.Pixels (r.Float (0), r.Float (4), 0.0f, 0.0f).getPosition();
        const auto b = r.Pixels (r.Float (8), r.Float (12), 0.0f, 0.0f).getPosition();
        // Here the width is scaled by the shorter side of the cell, since a line has no box of its
        // own.
        const float width = r.Float (16) * float (std::min (r.cellW, r.cellH));
        if (Drawable ({ a.x, a.y, b.x, b.y, width }))
            r.g.drawLine ({ a, b }, width);
        return 20;
    }

    int Ellipse (const RecordContext& r)
    {
        float x = r.Float (0), w = r.Float (8);
        const float y = r.Float (4), h = r.Float (12), thickness = r.Float (16);
        // A circle as tall as the record, in fractions of the cell's width.
        const float k = h * float (r.cellH) / float (r.cellW);
        // A width of -1 asks for a circle whose right edge is at x. In the cell above, x = 0.75
        // moves to 0.5, and the circle spans 0.5 to 0.75.
        if (w == -1.0f)
        {
            w = k;
            x -= k;
        }
        // A width of 0 also asks for a circle, but x stays its left edge.
        if (w == 0.0f)
            w = k;
        const float pixelW = w * float (r.cellW);
        // With a height of 0 the width decides instead, which again gives a circle.
        const float pixelH = h == 0.0f ? pixelW : h * float (r.cellH);
        const juce::Rectangle<float> box (float (r.cellX) + x * float (r.cellW), float (r.cellY) + y * float (r.cellH),
                                          pixelW, pixelH);
        // The line width scales with the mean of the cell's sides: 0.02 in a cell of 200 by 100
        // gives 3 pixels.
        const float lineWidth = thickness * float (r.cellW + r.cellH) / 2.0f;
        if (! Drawable (box) || ! Drawable ({ lineWidth }))
            return 20;
        if (thickness == 0.0f)
            r.g.fillEllipse (box);
        else
            r.g.drawEllipse (box, lineWidth);
        return 20;
    }

    int RoundedRectangle (const RecordContext& r)
    {
        const auto box = r.PixelsAt (0);
        const float m = std::min (box.getWidth(), box.getHeight());
        // The corner is scaled by the shorter side at once; the thickness stays a fraction so that
        // it can be compared with zero, and is scaled where it is used.
        const float corner = r.Float (16) * m, thickness = r.Float (20);
        if (! Drawable (box) || ! Drawable ({ corner, thickness * m }))
            return 24;
        if (thickness == 0.0f)
            r.g.fillRoundedRectangle (box, corner);
        else
            r.g.drawRoundedRectangle (box, corner, thickness * m);
        return 24;
    }

    int SvgPath (const RecordContext& r)
    {
        const char* text = reinterpret_cast<const char*> (r.operands + 16);
        // The path text follows four floats and must end in a NUL, as no length is stored.
        const size_t length = std::strlen (text);
        if (length > 0)
        {
            juce::Path path = juce::Drawable::parseSVGPath (juce::String::fromUTF8 (text, int (length)));
            const float w = r.Float (8), h = r.Float (12);
            // A negative height turns the path upside down within its own bounds: for bounds from
            // y = 10 to 30 the flip maps y to 40 - y, so 10 and 30 change places.
            if (h < 0.0f)
            {
                const auto bounds = path.getBounds();
                path.applyTransform (juce::AffineTransform::verticalFlip (bounds.getY() * 2.0f + bounds.getHeight()));
            }
            const auto box = r.Pixels (r.Float (0), r.Float (4), std::abs (w), std::abs (h));
            if (Drawable (box) && Drawable (path.getBounds()))
            {
                path.applyTransform (path.getTransformToScaleToFit (box, true, juce::Justification::centred));
                // Checked again because fitting a path without width or height can produce
                // coordinates that are not finite.
                if (Drawable (path.getBounds()))
                    r.g.fillPath (path);
            }
        }
        // The offset stays on the NUL, which the interpreter then skips as an unlisted opcode.
        return 16 + int (length);
    }

    int Plot (const RecordContext& r)
    {
        // The count follows the box and one float that is not used here. A count of zero or less
        // means no values follow, so only the 24 fixed bytes are consumed.
        const int32_t n = r.Int32 (20);
        if (n <= 0)
            return 24;
        const auto box = r.PixelsAt (0);
        for (int32_t i = 0; i < n; ++i)
        {
            const float value = r.Float (24 + 4 * i);
            // The dots are spread over the width and centred on the middle line. In a box 200 wide
            // and 100 high, four values land at x = 0, 50, 100 and 150; a value of 1 is at the top
            // edge, 0 at 50 and -1 at the bottom edge.
            const juce::Rectangle<float> dot (box.getX() + float (i) * box.getWidth() / float (n),
                                              box.getY() + box.getHeight() / 2.0f - value * box.getHeight() / 2.0f, 1.0f, 1.0f);
            if (Drawable (dot))
                r.g.fillRect (dot);
        }
        return 24 + 4 * n;
    }

    int PieSegment (const RecordContext& r)
    {
        // Angles beyond a few hundred turns are no pie: JUCE would build an arc of that many turns.
        constexpr float maxAngle = 1000.0f;
        const auto box = r.PixelsAt (0);
        const float from = r.Float (16), to = r.Float (20), inner = r.Float (24);
        // The comparisons are written as a negated "within range", so an angle that is NaN fails
        // them and is refused as well.
        if (! Drawable (box) || ! (std::abs (from) <= maxAngle && std::abs (to) <= maxAngle && std::abs (inner) <= maxAngle))
            return 28;
        juce::Path path;
        path.addPieSegment (box, from, to, inner);
        r.g.fillPath (path);
        return 28;
    }

    int Polyline (const RecordContext& r)
    {
        // The count has two bytes, so there are at most 65535 points. Point i starts at byte 6 + 8
        // * i, and two points make a record of 22 bytes.
        const int n = DrawCommandRecords::ReadUInt16BE (r.operands);
        const float thickness = r.Float (2);
        juce::Path path;
        for (int i = 0; i < n; ++i)
        {
            const auto p = r.Pixels (r.Float (6 + 8 * i), r.Float (10 + 8 * i), 0.0f, 0.0f).getPosition();
            // One unusable point drops the whole shape, but the full size is still answered so
            // that reading continues behind the last point.
            if (! Drawable ({ p.x, p.y }))
                return 6 + 8 * n;
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        if (! Drawable ({ thickness }))
            return 6 + 8 * n;
        // Unlike the thickness of a line record, this one is in pixels and does not grow with the
        // cell.
        if (thickness == 0.0f)
        {
            // A filled polygon is closed; JUCE leaves an open sub-path unfilled.
            path.closeSubPath();
            r.g.fillPath (path);
        }
        else
            r.g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered,
                                                         juce::PathStrokeType::rounded));
        return 6 + 8 * n;
    }

    int Bitmap (const RecordContext& r)
    {
        const int32_t w = r.Int32 (0), h = r.Int32 (4);
        if (w <= 0 || h <= 0)
            return 8;
        // Each record pixel becomes red = c1, green = c2, blue = c0: the bitmap program's swizzle
        // undoes the G/B swap this leaves in the texel. The record's pixels are already
        // premultiplied (as they lie in an ARGB image), so they are stored as they are, each
        // colour byte limited to its alpha.
        juce::Image pixels (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        {
            // The inner block ends the write access before the image is drawn.
            juce::Image::BitmapData data (pixels, juce::Image::BitmapData::writeOnly);
            for (int row = 0; row < h; ++row)
            {
                const uint8_t* c = r.operands + 8 + 4 * int64_t (w) * row;
                for (int column = 0; column < w; ++column, c += 4)
                {
                    const uint8_t alpha = c[3];
                    auto* texel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (column, row));
                    // For bytes 10, 200, 30 and alpha 100 the texel gets red 100 (limited from
                    // 200), green 30 and blue 10. In premultiplied form a colour above its alpha
                    // would not be a valid pixel.
                    texel->setARGB (alpha, std::min (c[1], alpha), std::min (c[2], alpha), std::min (c[0], alpha));
                }
            }
        }
        // Images are drawn at the fill's opacity: draw this one fully opaque.
        r.g.saveState();
        // Set between saveState and restoreState, so the opacity does not carry over to the fill
        // of later records.
        r.g.setOpacity (1.0f);
        // The bitmap is placed at the cell's top left corner at its own size, without scaling to
        // the cell.
        r.g.drawImageAt (pixels, r.cellX, r.cellY);
        r.g.restoreState();
        return 8 + 4 * w * h;
    }
}
