// The text record: the first font height, vertical text, the sizes and line splits tried in turn,
// the font byte's faces, and where the pixels land.
#include "InstalledLookAndFeel.h"
#include "RasterTestSupport.h"
#include "render/RasteriseRecord.h"
#include "render/TextRecord.h"

#include <gtest/gtest.h>

namespace
{
    class TextRecordTest : public testing::Test
    {
    protected:
        // Declared before the font cache so that it is built first and destroyed last; the cached
        // fonts get their faces from the look-and-feel it installs.
        InstalledLookAndFeel installed;
        RasterFontCache fonts;

        // Measures a text at a fraction of its first height, which lets the tests choose box
        // widths that fall exactly between two of the sizes PlanText tries.
        float Width (const juce::String& s, uint8_t fontByte, int height, float factor)
        {
            const juce::Font f = TextRecord::FontFor (fontByte, height, fonts);
            return f.withHeight (f.getHeight() * factor).getStringWidthFloat (s);
        }
    };
}

TEST_F (TextRecordTest, FirstHeightIsFourFifthsOfTheBoxRounded)
{
    // 30 * 0.8 is 24, and 31 * 0.8 = 24.8 rounds up to 25.
    EXPECT_EQ (TextRecord::BaseHeight (30.0f), 24);
    EXPECT_EQ (TextRecord::BaseHeight (31.0f), 25);
    for (float h : { 30.0f, 31.0f })
    {
        const TextRecord::Plan plan = TextRecord::PlanText ("A", { 0, 0, 200, h }, 1, fonts);
        EXPECT_FLOAT_EQ (plan.font.getHeight(), float (TextRecord::BaseHeight (h)));
        ASSERT_EQ (plan.lineCount, 1);
    }
    // Face 1 is cached per height, face 0 in its own map.
    EXPECT_EQ (fonts.face1.size(), 2u);
    EXPECT_TRUE (fonts.face0.empty());
    TextRecord::FontFor (0, 24, fonts);
    EXPECT_EQ (fonts.face0.count (24), 1u);
}

TEST_F (TextRecordTest, TallNarrowBoxesTurnTheText)
{
    // Text turns once the box is more than three times as high as wide: 61 exceeds 3 * 20, while
    // 60 does not. The layout box then has its sides swapped and starts at the origin, and only
    // the transform carries it to (5, 7).
    const TextRecord::Plan tall = TextRecord::PlanText ("A", { 5, 7, 20, 61 }, 1, fonts);
    EXPECT_TRUE (tall.vertical);
    EXPECT_EQ (tall.box, juce::Rectangle<float> (0, 0, 61, 20));
    // Box point (u, v) lands on (X + v, Y + H - u).
    EXPECT_EQ (juce::Point<float> (10, 3).transformedBy (tall.transform), juce::Point<float> (8, 58));
    EXPECT_FALSE (TextRecord::PlanText ("A", { 5, 7, 20, 60 }, 1, fonts).vertical);
}

TEST_F (TextRecordTest, SizesAreTriedInTurnWithStrictComparisons)
{
    const juce::String text = "Cutoff";
    const float full = Width (text, 1, 24, 1.0f), nine = Width (text, 1, 24, 0.9f);
    struct Case
    {
        float boxWidth;
        float height;
    } cases[] = { { full + 1.0f, 24.0f }, { full, 24.0f * 0.9f }, { nine, 24.0f * 0.8f } };
    // A size is accepted only if the text is narrower than the box. One pixel to spare keeps 24, a
    // box of exactly the full width drops to 21.6, and one of exactly the 0.9 width drops to 19.2.
    for (const Case& c : cases)
    {
        const TextRecord::Plan plan = TextRecord::PlanText (text, { 0, 0, c.boxWidth, 30 }, 1, fonts);
        EXPECT_NEAR (plan.font.getHeight(), c.height, 1e-4) << c.boxWidth;
        EXPECT_EQ (plan.lineCount, 1);
    }
}

TEST_F (TextRecordTest, ANumberAfterTheLastSpaceGoesOnASecondLine)
{
    for (const juce::String text : { "Cutoff 0.75", "Cutoff Freq" })
    {
        const float eight = Width (text, 1, 24, 0.8f), half = Width (text, 1, 24, 0.5f);
        // Halfway between the two widths, so 0.8 of the height is still too wide but half of it,
        // 24 / 2 = 12, fits.
        const float bw = (eight + half) / 2.0f;
        const TextRecord::Plan plan = TextRecord::PlanText (text, { 10, 20, bw, 30 }, 1, fonts);
        EXPECT_NEAR (plan.font.getHeight(), 12.0f, 1e-4);
        if (text.endsWith ("0.75"))
        {
            ASSERT_EQ (plan.lineCount, 2);
            EXPECT_EQ (plan.lines[0].text, "Cutoff");
            EXPECT_EQ (plan.lines[1].text, "0.75");
            // Each line gets 0.6 of the height, 18 of 30, and the second starts 0.4 down at 20 +
            // 12 = 32, so the two boxes overlap by 6.
            EXPECT_EQ (plan.lines[0].box, juce::Rectangle<float> (10, 20, bw, 18));
            EXPECT_EQ (plan.lines[1].box, juce::Rectangle<float> (10, 32, bw, 18));
        }
        else
        {
            ASSERT_EQ (plan.lineCount, 1);  // no number: one line at half height
            EXPECT_EQ (plan.lines[0].text, text);
        }
    }
}

TEST_F (TextRecordTest, SplitTextInTwoPrefersTheMiddleSpaceButStopsAtANewline)
{
    // The first text has spaces at 4 and 9, and 9 is nearer its middle. In the second the newline
    // at 2 wins although the space at 9 is closer to the middle, 6. In the third the spaces at 2
    // and 4 are equally far from 3. A leading space is no place to split, since the first part
    // would be empty.
    struct Case
    {
        const char* text;
        bool found;
        const char* first;
        const char* second;
    } cases[] = {
        { "abcd efgh ijklmno", true, "abcd efgh", "ijklmno" },
        { "ab\ncdefgh ij", true, "ab", "cdefgh ij" },
        { "ab c de", true, "ab", "c de" },  // equally near: the leftmost
        { " abc", false, "", "" },
        { "abcdef", false, "", "" },
    };
    for (const Case& c : cases)
    {
        const TextRecord::Split split = TextRecord::SplitTextInTwo (c.text);
        EXPECT_EQ (split.found, c.found) << c.text;
        EXPECT_EQ (split.first, c.first) << c.text;
        EXPECT_EQ (split.second, c.second) << c.text;
    }
}

TEST_F (TextRecordTest, TooWideTextsSplitThenFallBackToTheFittedLayout)
{
    const juce::String text = "abcd efgh ijklmno";
    // Either part fits at half height, with 1 to spare because the comparison is strict; the
    // assertion below makes sure the whole text does not.
    const float bw = std::max (Width ("abcd efgh", 1, 24, 0.5f), Width ("ijklmno", 1, 24, 0.5f)) + 1.0f;
    ASSERT_GT (Width (text, 1, 24, 0.5f), bw);
    const TextRecord::Plan split = TextRecord::PlanText (text, { 0, 0, bw, 30 }, 1, fonts);
    ASSERT_EQ (split.lineCount, 2);
    EXPECT_EQ (split.lines[0].text, "abcd efgh");
    EXPECT_EQ (split.lines[1].text, "ijklmno");
    EXPECT_FALSE (split.fitted);

    // A single word too wide even at half height has no place to split, so the plan sets fitted
    // and lists no lines of its own.
    const TextRecord::Plan fitted = TextRecord::PlanText ("Supercalifragilistic", { 0, 0, 20, 30 }, 1, fonts);
    EXPECT_TRUE (fitted.fitted);
    EXPECT_EQ (fitted.lineCount, 0);
}

TEST_F (TextRecordTest, FontBytesPickTheirFaces)
{
    // Looks a face up by name through the same look-and-feel, so the typeface pointers can be
    // compared directly.
    const auto faceOf = [this] (const char* name) {
        return installed.lookAndFeel.getTypefaceForFont (juce::Font (name, 10.0f, juce::Font::plain));
    };
    EXPECT_EQ (TextRecord::FontFor (7, 20, fonts).getTypefacePtr(), faceOf ("bebas"));
    EXPECT_EQ (TextRecord::FontFor (254, 20, fonts).getTypefacePtr(), faceOf ("bebas"));
    EXPECT_EQ (TextRecord::FontFor (2, 20, fonts).getTypefacePtr(), faceOf ("Prosto-One"));
    // 255 ends up with the same face as an unknown name, which is the fallback.
    EXPECT_EQ (TextRecord::FontFor (255, 20, fonts).getTypefacePtr(), faceOf ("no such face"));
    // Without this, the checks on 7 and 254 would also pass if bebas itself had fallen back.
    EXPECT_NE (faceOf ("bebas"), faceOf ("no such face"));
    EXPECT_EQ (TextRecord::FontFor (0, 20, fonts).getTypefaceName(), "Bebas Neue");
    EXPECT_EQ (TextRecord::FontFor (1, 20, fonts).getTypefaceName(), "DejaVu Sans");
}

TEST_F (TextRecordTest, TextPixelsStayInTheRecordRectangle)
{
    struct Case
    {
        float x, y, w, h;
        bool tallerThanWide;
    } cases[] = { { 0.1f, 0.2f, 0.8f, 0.3f, false }, { 0.25f, 0.0f, 0.2f, 1.0f, true } };
    for (const Case& c : cases)
    {
        DrawCommandList list = CellList (100, 100);
        list.ColouredText ("Gain 12", c.x, c.y, c.w, c.h, Color (0xffffffff));
        const juce::Image image = Replayed (list, 100, 100);
        // Rounded outwards so that partly covered pixels on the border still count as inside.
        const juce::Rectangle<int> rect = juce::Rectangle<float> (c.x * 100, c.y * 100, c.w * 100, c.h * 100).getSmallestIntegerContainer();
        const int inside = CountSet (image, rect);
        EXPECT_GT (inside, 20) << c.w;
        // Equal counts for the image and the rectangle mean that no pixel was set outside it.
        EXPECT_EQ (CountSet (image, image.getBounds()), inside) << c.w;
        // The limits start inverted so that the first set pixel replaces all four.
        int minX = 100, maxX = -1, minY = 100, maxY = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (PixelByte (image, x, y, 3) != 0)
                {
                    minX = std::min (minX, x);
                    maxX = std::max (maxX, x);
                    minY = std::min (minY, y);
                    maxY = std::max (maxY, y);
                }
        // The second rectangle is 20 by 100 pixels, steep enough to turn the text, so its ink must
        // be higher than wide.
        EXPECT_EQ (maxY - minY > maxX - minX, c.tallerThanWide) << c.w;
    }
}

TEST_F (TextRecordTest, EmptyTextDrawsNothingAndReadsPastItsNul)
{
    DrawCommandList list = CellList (20, 20);
    list.ColouredText ("", 0, 0, 1, 1, Color (0xffffffff));
    // The rectangle covers 10 by 20 pixels. Finding exactly 200 shows that replay stepped over the
    // empty text to the start of the next record.
    list.ColouredRectangle (0, 0, 0.5f, 1, 0, Color (0xffffffff));
    EXPECT_EQ (CountSet (Replayed (list, 20, 20), { 0, 0, 20, 20 }), 200);
}

// The glyph cells of the fixed-width text pages (agreement, code editor): every printable glyph of
// the face they use, drawn from their text record at the pages' real cell sizes without the cell's
// clip, leaves ink only inside its cell — wide letters (M, W, m, w) included — and shows some ink.
TEST_F (TextRecordTest, GlyphCellsKeepEveryGlyphsInkInsideTheCell)
{
    struct Size
    {
        int w, h;
    } sizes[] = { { 6, 16 }, { 6, 18 }, { 9, 24 }, { 3, 8 } };
    // Codes 33 to 126 are the printable ASCII characters without the space, which would leave no
    // ink to find.
    for (const Size& size : sizes)
        for (int code = 33; code <= 126; ++code)
        {
            SCOPED_TRACE (std::to_string (size.w) + " x " + std::to_string (size.h) + " '" + char (code) + "'");
            const char text[2] = { char (code), 0 };
            DrawCommandList list;
            // The text box reaches past the cell on all four sides, from -0.4 to 1.2 across and
            // -0.05 to 1.05 down, so it does not itself hold the ink in.
            list.Text (text, -0.4f, -0.05f, 1.6f, 1.1f, 1, 0);
            // The image is 7 by 3 cells and the tested one sits in the middle, so ink escaping in
            // any direction lands on pixels that are counted.
            const int x0 = 3 * size.w, y0 = size.h;
            juce::Image image (juce::Image::ARGB, 7 * size.w, 3 * size.h, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                g.setColour (juce::Colours::white);
                // The list's first value is passed as an argument of its own, so reading goes on
                // from the one after it.
                int offset = 1;
                RasteriseRecord (list.GetData()[0], list.GetData(), image, g, offset, x0, y0, size.w, size.h, 1.0f,
                                 fonts);
            }
            const juce::Rectangle<int> cell (x0, y0, size.w, size.h);
            EXPECT_EQ (CountSet (image, image.getBounds()) - CountSet (image, cell), 0) << "ink outside the cell";
            EXPECT_GT (CountSet (image, cell), 0);
        }
}
