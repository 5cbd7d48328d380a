/*
 * Turns a text record into a plan, then draws it. Draw reads the operands and asks PlanTextInCell,
 * which places text itself when the box overhangs its cell and leaves other boxes to PlanText.
 * PlanText stops at the first layout that fits: one line at three sizes, then half size on one or
 * two lines, and last JUCE's own fitting. A plan carries either lines or the fitted flag.
 */
#include "render/TextRecord.h"

#include "render/EmbeddedFontFaces.h"
#include "render/RasterFontCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    float Width (const juce::String& s, const juce::Font& f) { return f.getStringWidthFloat (s); }

    // Keyed by height alone, so each face needs its own map; the face is built only when a height
    // is first asked for.
    juce::Font Cached (std::map<int32_t, juce::Font>& cache, int height, juce::Font (*face)())
    {
        auto found = cache.find (height);
        if (found == cache.end())
            found = cache.emplace (height, face().withHeight (float (height))).first;
        return found->second;
    }

    void OneLine (TextRecord::Plan& plan, const juce::String& text, juce::Rectangle<float> box)
    {
        plan.lines[plan.lineCount++] = { text, box };
    }
}

namespace TextRecord
{
    Split SplitTextInTwo (const juce::String& text)
    {
        const int length = text.length();
        int best = length, pos = 0;
        for (int i = 0; i < length; ++i)
        {
            const juce::juce_wchar c = text[i];
            // A newline wins over a space already found and ends the search.
            if (c == '\n')
            {
                pos = i;
                break;
            }
            // In "LOW PASS FILTER" the middle is 7 and the spaces at 3 and 8 lie 4 and 1 away, so
            // the text splits at 8 into "LOW PASS" and "FILTER".
            if (c == ' ' && std::abs (i - length / 2) < best)
            {
                best = std::abs (i - length / 2);
                pos = i;
            }
        }
        if (pos <= 0)
            return {};
        return { text.substring (0, pos), text.substring (pos + 1), true };
    }

    juce::Font FontFor (uint8_t fontByte, int height, RasterFontCache& fonts)
    {
        switch (fontByte)
        {
            case 0: return Cached (fonts.face0, height, EmbeddedFontFace0);
            case 1: return Cached (fonts.face1, height, EmbeddedFontFace1);
            case 2: return juce::Font ("Prosto-One", float (height), juce::Font::plain);
            // A name the look-and-feel does not list, so its default face.
            case 255: return juce::Font (juce::Font::getDefaultSansSerifFontName(), float (height), juce::Font::plain);
            default: return juce::Font ("bebas", float (height), juce::Font::plain);
        }
    }

    int BaseHeight (float boxHeight)
    {
        const float base = std::floor (boxHeight * 0.8f + 0.5f);
        // JUCE limits font heights to 10000 anyway; keep the conversion defined.
        return std::isnan (base) ? 0 : int (juce::jlimit (-20000.0f, 20000.0f, base));
    }

    Plan PlanText (const juce::String& text, juce::Rectangle<float> rect, uint8_t fontByte, RasterFontCache& fonts)
    {
        Plan plan;
        plan.vertical = rect.getHeight() > 3.0f * rect.getWidth();
        if (plan.vertical)
        {
            // Box point (u, v) lands on (X + v, Y + H - u): the text reads from bottom to top.
            plan.transform = juce::AffineTransform (0.0f, 1.0f, rect.getX(), -1.0f, 0.0f, rect.getBottom());
            plan.box = { 0.0f, 0.0f, rect.getHeight(), rect.getWidth() };
        }
        else
            plan.box = rect;
        const auto box = plan.box;
        const float bw = box.getWidth(), bh = box.getHeight();

        plan.font = FontFor (fontByte, BaseHeight (bh), fonts);
        if (bw > Width (text, plan.font))
        {
            OneLine (plan, text, box);
            return plan;
        }
        const float h0 = plan.font.getHeight();
        // Both factors apply to the first height, not to each other: 20 gives 18, then 16.
        for (double factor : { 0.9, 0.8 })
        {
            const juce::Font smaller = plan.font.withHeight (float (h0 * factor));
            if (bw > Width (text, smaller))
            {
                plan.font = smaller;
                OneLine (plan, text, box);
                return plan;
            }
        }

        plan.font.setHeight (h0 * 0.5f);
        // The two line boxes overlap: a box 20 high gives 0 to 12 and 8 to 20, with centres at 6
        // and 14, so two lines of half-size text sit close together.
        const float d = 0.4f * bh, lineH = std::max (bh - d, 0.0f);
        const juce::Rectangle<float> upper (box.getX(), box.getY(), bw, lineH);
        const juce::Rectangle<float> lower (box.getX(), box.getY() + d, bw, lineH);
        const auto twoLines = [&] (const juce::String& a, const juce::String& b) {
            OneLine (plan, a, upper);
            OneLine (plan, b, lower);
        };
        const auto narrower = [&] (const juce::String& s) { return Width (s, plan.font) < bw; };

        if (! plan.vertical && bw > Width (text, plan.font))
        {
            // A caption followed by a number: the number goes below.
            const int lastSpace = text.lastIndexOfChar (' ');
            // Only digits and points count as a number, so "Voice 12" becomes two lines while
            // "Gain -6" stays on one at half size.
            if (lastSpace >= 0 && text.substring (lastSpace + 1).containsOnly ("0123456789."))
                twoLines (text.substring (0, lastSpace), text.substring (lastSpace + 1));
            else
                OneLine (plan, text, box);
            return plan;
        }

        const Split split = SplitTextInTwo (text);
        if (split.found && narrower (split.first) && narrower (split.second))
        {
            twoLines (split.first, split.second);
            return plan;
        }
        // The split above can fail on words of uneven width or at a newline, so the first space is
        // tried next. Without a space, a is the whole text and b is empty.
        const juce::String a = text.upToFirstOccurrenceOf (" ", false, false);
        const juce::String b = text.fromFirstOccurrenceOf (" ", false, false);
        if (narrower (a) && narrower (b))
        {
            twoLines (a, b);
            return plan;
        }
        // No lines are stored: Draw lays out the whole text itself, starting from the half-size
        // font.
        plan.fitted = true;
        return plan;
    }

    Plan PlanTextInCell (const juce::String& text, juce::Rectangle<float> rect, juce::Rectangle<float> cell,
                         uint8_t fontByte, RasterFontCache& fonts)
    {
        // The box must overhang on both sides, and an empty cell goes to PlanText because it
        // leaves no room to fit ink into.
        if (! (rect.getX() < cell.getX() && rect.getRight() > cell.getRight()) || cell.getWidth() <= 0.0f
            || cell.getHeight() <= 0.0f)
            return PlanText (text, rect, fontByte, fonts);
        const auto inkOf = [&text] (const juce::Font& f) {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (f, text, 0.0f, 0.0f);
            juce::Path outline;
            glyphs.createPath (outline);
            return outline.getBounds();  // from the origin on the baseline
        };
        Plan plan;
        plan.font = FontFor (fontByte, BaseHeight (rect.getHeight()), fonts);
        // Antialiased edges reach half a pixel past the outline: keep a pixel's room.
        const float roomW = std::max (cell.getWidth() - 1.0f, 1.0f), roomH = std::max (cell.getHeight() - 1.0f, 1.0f);
        juce::Rectangle<float> ink = inkOf (plan.font);
        // The 1e-3 floor keeps the division defined for text without ink, such as a space, whose
        // scale then stays 1.
        const float scale = std::min (1.0f, roomH / std::max (ink.getHeight(), 1e-3f));
        if (scale < 1.0f)
        {
            plan.font = plan.font.withHeight (plan.font.getHeight() * scale);
            ink = inkOf (plan.font);
        }
        // Too wide a glyph is narrowed, not made smaller: shrunk whole, "M" and "m" stood below
        // their neighbours in a line of cells.
        const float squeeze = std::min (1.0f, roomW / std::max (ink.getWidth(), 1e-3f));
        if (squeeze < 1.0f)
        {
            plan.font = plan.font.withHorizontalScale (plan.font.getHorizontalScale() * squeeze);
            ink = inkOf (plan.font);
        }
        // The line is centred in its box by its advance and the font's height: place the box so the
        // ink is centred across the cell and, vertically, where the Part's box puts it, moved only
        // as far as it must to stay inside.
        const float advance = Width (text, plan.font);
        // The spare pixel over the advance keeps drawText from cutting the line short with an
        // ellipsis.
        const float boxW = std::max (cell.getWidth(), advance + 1.0f), boxH = rect.getHeight();
        const float originX = (boxW - advance) * 0.5f;
        const float baseline = (boxH - plan.font.getHeight()) * 0.5f + plan.font.getAscent();
        float boxY = rect.getY();
        // Ink y counts from the baseline and is negative above it, so adding it gives the ink's
        // top edge.
        const float top = boxY + baseline + ink.getY(), bottom = top + ink.getHeight();
        if (top < cell.getY() + 0.5f)
            boxY += cell.getY() + 0.5f - top;
        else if (bottom > cell.getBottom() - 0.5f)
            boxY -= bottom - (cell.getBottom() - 0.5f);
        // Works back from the ink: with the cell's centre at 105, originX 1.5 and the ink's centre
        // 3 right of the pen, the box starts at 100.5, the pen lands on 102 and the ink is centred
        // on 105.
        plan.box = { cell.getCentreX() - originX - ink.getCentreX(), boxY, boxW, boxH };
        OneLine (plan, text, plan.box);
        return plan;
    }

    int Draw (const RecordContext& r)
    {
        // The text must end in a NUL, as strlen has no other limit.
        const char* bytes = reinterpret_cast<const char*> (r.operands + 18);
        const size_t length = std::strlen (bytes);
        const juce::String text = juce::String::fromUTF8 (bytes, int (length));
        const int maxLines = r.Byte (16);
        // Counted in bytes, not characters, and worked out before the early return so that a
        // record that draws nothing still answers its length: a text of 3 bytes gives 22.
        const int read = 18 + int (length) + 1;
        if (! Drawable (r.PixelsAt (0)))
            return read;
        const juce::Rectangle<float> cell (float (r.cellX), float (r.cellY), float (r.cellW), float (r.cellH));
        const Plan plan = PlanTextInCell (text, r.PixelsAt (0), cell, r.Byte (17), r.fonts);

        if (plan.vertical)
        {
            r.g.saveState();
            r.g.addTransform (plan.transform);
        }
        if (plan.fitted)
        {
            juce::GlyphArrangement glyphs;
            // maxLines matters in this branch alone; 1.0 as the least horizontal scale keeps the
            // glyphs from being squeezed.
            glyphs.addFittedText (plan.font, text, plan.box.getX(), plan.box.getY(), plan.box.getWidth(),
                                  plan.box.getHeight(), juce::Justification::centred, maxLines, 1.0f);
            glyphs.draw (r.g);
        }
        else
        {
            r.g.setFont (plan.font);
            for (int i = 0; i < plan.lineCount; ++i)
                r.g.drawText (plan.lines[i].text, plan.lines[i].box, juce::Justification::centred, true);
        }
        if (plan.vertical)
            r.g.restoreState();
        return read;
    }
}
