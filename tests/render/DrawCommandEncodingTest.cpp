// The byte format is read by the rasteriser and sent unchanged to the remote display, so every
// encoder is pinned to its exact bytes, with the clamps and the changed / uniform state it leaves.
#include "render/DrawCommandList.h"

#include "DrawRecordDump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
// Writes two lower-case digits per byte, high half first, in list order, so that a record can be
// compared with the literals in the case table.
std::string Hex(const DrawCommandList& list)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < list.GetLength(); ++i)
        s += {digits[list.GetData()[i] >> 4], digits[list.GetData()[i] & 15]};
    return s;
}

// One call on a new list and the whole state it must leave. A new list has changed false and flags
// 3, so a case that expects an empty hex string with those two values says that the call was
// refused without a trace.
struct EncoderCase
{
    const char* name;
    std::function<void(DrawCommandList&)> record;
    const char* hex;
    // Becomes true once something is drawn; setting a fill or opening a cell leaves it false.
    bool changed;
    // Stays 3 for fills, cells, filled plain rectangles and level rectangles; the other shapes in
    // the table set it to 0, as does a rectangle with an outline.
    int flags;
};

// Float bytes used below: 0 00000000, 0.01 0ad7233c, 0.2 cdcc4c3e, 0.25 0000803e, 0.5 0000003f,
// 0.8 cdcc4c3f, 1 0000803f, 2 00000040, 3 00004040.
const CanvasColor red = Color(0xffff0000);

// Fills all three stops whatever the count, so that a count out of range still has known stops to
// write: 0 is raised to 1 and 9 is lowered to 3 by the encoder, not here.
GradientFill Gradient(uint8_t count)
{
    GradientFill g;
    g.count = count;
    g.x1 = 0.0f;
    g.y1 = 0.0f;
    g.x2 = 1.0f;
    g.y2 = 1.0f;
    g.radial = 1;
    g.colors[0] = Color(0xff000000);
    g.colors[1] = Color(0x80ffffff);
    g.colors[2] = red;
    // Positions are whole percentages held in a byte: 0, 50 and 100 appear in the records as 00,
    // 32 and 64, each followed by the stop's red, green, blue and alpha.
    g.positions[0] = 0;
    g.positions[1] = 50;
    g.positions[2] = 100;
    return g;
}

// Runs each case on a list of its own, because the flags and the changed mark would otherwise
// carry over from the case before.
TEST(DrawCommandEncoding, EveryEncoderWritesItsExactBytes)
{
    const float two[] = {0.5f, 1.0f};
    const float pts[] = {0.0f, 1.0f, 0.5f, 0.25f};
    // Two rows of two pixels, 8 bytes each, with a stride of 10. The 99s are padding between rows
    // and must not turn up in the record, which holds the rows packed together.
    const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 99, 99, 9, 10, 11, 12, 13, 14, 15, 16, 99, 99};
    // Each hex string starts with the opcode, or with a SetColour record where the call takes a
    // colour. Floats and 32-bit integers are little-endian, so 40 is 28000000, but cell operands
    // and point counts are 16-bit big-endian, so 258 is 0102. A triangle is a polyline of 4
    // points, the first repeated to close it. A level rectangle at 0.8 with width 0.5 ends at 1.3
    // and is cut to about 0.2; a cylinder profile keeps its size. The 40000 x 40000 bitmap would
    // need 6.4 billion bytes and must be refused before its pixels are read.
    const EncoderCase cases[] = {
        {"SetColour", [](auto& l) { l.SetColour(Color(0x80102030)); }, "0510203080", false, 3},
        {"SetGradient 2 stops", [](auto& l) { l.SetGradient(Gradient(2)); },
         "0602" "00000000" "00000000" "0000803f" "0000803f" "01" "00000000ff" "32ffffff80", false, 3},
        {"SetGradient 3 stops", [](auto& l) { l.SetGradient(Gradient(3)); },
         "0603" "00000000" "00000000" "0000803f" "0000803f" "01" "00000000ff" "32ffffff80" "64ff0000ff", false, 3},
        {"SetGradient count 0 writes one stop", [](auto& l) { l.SetGradient(Gradient(0)); },
         "0601" "00000000" "00000000" "0000803f" "0000803f" "01" "00000000ff", false, 3},
        {"SetGradient count 9 writes three", [](auto& l) { l.SetGradient(Gradient(9)); },
         "0603" "00000000" "00000000" "0000803f" "0000803f" "01" "00000000ff" "32ffffff80" "64ff0000ff", false, 3},
        {"Rectangle filled", [](auto& l) { l.Rectangle(0, 0, 1, 1, 0); },
         "0b" "00000000" "00000000" "0000803f" "0000803f" "00000000", true, 3},
        {"Rectangle outline", [](auto& l) { l.Rectangle(0, 0, 1, 1, 0.01f); },
         "0b" "00000000" "00000000" "0000803f" "0000803f" "0ad7233c", true, 0},
        {"ColouredRectangle", [](auto& l) { l.ColouredRectangle(0, 0, 1, 1, 0, red); },
         "05ff0000ff" "0b" "00000000" "00000000" "0000803f" "0000803f" "00000000", true, 3},
        {"RoundedRectangle", [](auto& l) { l.ColouredRoundedRectangle(0, 0, 1, 1, 0.5f, 0, red); },
         "05ff0000ff" "10" "00000000" "00000000" "0000803f" "0000803f" "0000003f" "00000000", true, 0},
        {"Ellipse", [](auto& l) { l.ColouredEllipse(0.25f, 0.25f, 0.5f, 0.5f, 0, red); },
         "05ff0000ff" "0e" "0000803e" "0000803e" "0000003f" "0000003f" "00000000", true, 0},
        {"Line", [](auto& l) { l.ColouredLine(0, 0, 1, 1, 0.01f, red); },
         "05ff0000ff" "0d" "00000000" "00000000" "0000803f" "0000803f" "0ad7233c", true, 0},
        {"Text", [](auto& l) { l.Text("AB", 0, 0, 1, 1, 2, 1); },
         "0f" "00000000" "00000000" "0000803f" "0000803f" "02" "01" "414200", true, 0},
        {"Text empty", [](auto& l) { l.Text("", 0, 0, 1, 1, 1, 0); },
         "0f" "00000000" "00000000" "0000803f" "0000803f" "01" "00" "00", true, 0},
        {"Text null", [](auto& l) { l.Text(nullptr, 0, 0, 1, 1, 1, 0); }, "", false, 3},
        {"ColouredText", [](auto& l) { l.ColouredText("A", 0, 0, 1, 1, red); },
         "05ff0000ff" "0f" "00000000" "00000000" "0000803f" "0000803f" "01" "00" "4100", true, 0},
        {"ColouredText null", [](auto& l) { l.ColouredText(nullptr, 0, 0, 1, 1, red); }, "", false, 3},
        {"SvgPath", [](auto& l) { l.SvgPath("M0 0", 0, 0, 1, -1); },
         "11" "00000000" "00000000" "0000803f" "000080bf" "4d30203000", true, 0},
        {"Plot 1 value", [&](auto& l) { l.Plot(0, 0, 1, 1, 0, two, 1); }, "", false, 3},
        {"Plot 2 values", [&](auto& l) { l.Plot(0, 0, 1, 1, 0, two, 2); },
         "12" "00000000" "00000000" "0000803f" "0000803f" "00000000" "02000000" "0000003f" "0000803f", true, 0},
        {"PieSegment", [](auto& l) { l.PieSegment(0, 0, 1, 1, 0.5f, 1, 0.25f); },
         "13" "00000000" "00000000" "0000803f" "0000803f" "0000003f" "0000803f" "0000803e", true, 0},
        {"Polyline 2 points", [&](auto& l) { l.Polyline(pts, 2, 2, red); },
         "05ff0000ff" "1e" "0002" "00000040" "00000000" "0000803f" "0000003f" "0000803e", true, 0},
        {"Polyline empty", [](auto& l) { l.Polyline(nullptr, 0, 0, red); },
         "05ff0000ff" "1e" "0000" "00000000", true, 0},
        {"Triangle", [](auto& l) { l.Triangle(0, 0, 1, 0, 0, 1, red); },
         "05ff0000ff" "1e" "0004" "00000000" "00000000" "00000000" "0000803f" "00000000" "00000000" "0000803f"
         "00000000" "00000000", true, 0},
        {"Bitmap rows by stride", [&](auto& l) { l.Bitmap(pixels, 10, 2, 2); },
         "2b" "02000000" "02000000" "0102030405060708" "090a0b0c0d0e0f10", true, 0},
        {"Bitmap of width 0", [&](auto& l) { l.Bitmap(pixels, 10, 0, 5); }, "2b" "00000000" "00000000", true, 0},
        {"Bitmap of negative height", [&](auto& l) { l.Bitmap(pixels, 10, 3, -1); }, "2b" "00000000" "00000000", true, 0},
        {"Bitmap too large for a list", [&](auto& l) { l.Bitmap(pixels, 0, 40000, 40000); }, "", false, 3},
        {"Cell clamps", [](auto& l) { l.Cell(-5, 70000, 258, 65535); }, "01" "0000" "ffff" "0102" "ffff", false, 3},
        {"ColourWheel", [](auto& l) { l.ColourWheel(0.5f, 1, 0.25f); },
         "4c" "0000003f" "0000803f" "0000803e", true, 0},
        {"KeyboardShading", [](auto& l) { l.KeyboardShading(40, 66, 0, 1); },
         "4d" "28000000" "42000000" "00000000" "0000803f", true, 0},
        {"HeightRectangle two slopes", [](auto& l) { l.HeightRectangle(0, 0, 1, 1, 0.5f, 0.25f, 2, 0, 1); },
         "74" "00000000" "00000000" "0000803f" "0000803f" "0000003f" "0000803e" "00000040" "00000000" "0000803f",
         true, 0},
        {"HeightRectangle one slope", [](auto& l) { l.HeightRectangle(0, 0, 1, 1, 0.5f, 0.25f, 0, 1); },
         "74" "00000000" "00000000" "0000803f" "0000803f" "0000003f" "0000803e" "0000803e" "00000000" "0000803f",
         true, 0},
        {"HeightMetalBrush", [](auto& l) { l.HeightMetalBrush(0, 0, 1, 1, 0.5f, 0.25f); },
         "75" "00000000" "00000000" "0000803f" "0000803f" "0000003f" "0000803e", true, 0},
        {"HeightRamp", [](auto& l) { l.HeightRamp(0, 0, 1, 1, 0.2f, 0, 1); },
         "76" "00000000" "00000000" "0000803f" "0000803f" "cdcc4c3e" "00000000" "0000803f", true, 0},
        {"AngleRing", [](auto& l) { l.AngleRing(0.5f, 0.5f, 0.25f, 0.5f, 4); },
         "7a" "0000003f" "0000003f" "0000803e" "0000003f" "04", true, 0},
        {"LevelRectangle keeps flags", [](auto& l) { l.LevelRectangle(0, 0, 1, 1, 0.5f); },
         "7b" "00000000" "00000000" "0000803f" "0000803f" "0000003f", true, 3},
        {"LevelRectangle cut at the right and bottom", [](auto& l) { l.LevelRectangle(0.8f, 0.5f, 0.5f, 1, 1); },
         "7b" "cdcc4c3f" "0000003f" "d0cc4c3e" "0000003f" "0000803f", true, 3},
        {"LevelRectangle not cut at the left", [](auto& l) { l.LevelRectangle(-0.2f, 0, 0.5f, 1, 1); },
         "7b" "cdcc4cbe" "00000000" "0000003f" "0000803f" "0000803f", true, 3},
        {"LevelEllipse", [](auto& l) { l.LevelEllipse(0.5f, 0, 1, 2, 1); },
         "7c" "0000003f" "00000000" "0000003f" "0000803f" "0000803f", true, 0},
        {"CylinderProfile not cut", [](auto& l) { l.CylinderProfile(0.5f, 0, 1, 2, 1); },
         "7d" "0000003f" "00000000" "0000803f" "00000040" "0000803f", true, 0},
    };
    for (const EncoderCase& c : cases)
    {
        DrawCommandList list;
        c.record(list);
        EXPECT_EQ(Hex(list), c.hex) << c.name;
        EXPECT_EQ(list.changed, c.changed) << c.name;
        EXPECT_EQ(list.UniformFlags, c.flags) << c.name;
        // Every list an encoder writes can be walked to its end.
        for (const std::string& line : draw_record_dump::Lines(list))
            EXPECT_NE(line, "truncated") << c.name;
    }
}

// The order of the float operations shows in the bytes. 0.8f + 0.5f rounds to 1.29999995, so the
// width comes out as 0.200000048, three float steps above 0.2f. Computing 1 - x directly would
// give 0.199999988 and different bytes, so a simplification of the formula fails here.
TEST(DrawCommandEncoding, LevelRectangleCutIsComputedInFloat)
{
    DrawCommandList list;
    list.LevelRectangle(0.8f, 0.0f, 0.5f, 1.0f, 1.0f);
    EXPECT_EQ(draw_record_dump::Lines(list).at(0),
              "LevelRectangle 0.800000012 0 " + draw_record_dump::Float(0.5f + (1.0f - (0.8f + 0.5f))) + " 1 1");
}

TEST(DrawCommandEncoding, PolylineCountIsCappedAtSixteenBits)
{
    // Holds all 70000 points, so an encoder that forgot the cap would fail on the length instead
    // of reading past the array.
    std::vector<float> xy(2 * 70000, 0.5f);
    DrawCommandList list;
    list.Polyline(xy.data(), 70000, 0, red);
    // 5 bytes of colour, then 7 of opcode, count and thickness, then 8 for each point kept. Bytes
    // 6 and 7 are the count. Merely cutting 70000 to 16 bits would give 4464, so the count has to
    // be limited before it is written.
    EXPECT_EQ(list.GetLength(), 5 + 7 + 8 * 65535);
    EXPECT_EQ(list.GetData()[6], 0xff);
    EXPECT_EQ(list.GetData()[7], 0xff);
    list.Clear();
    list.Polyline(xy.data(), -3, 0, red);
    EXPECT_EQ(list.GetLength(), 5 + 7) << "a negative count writes no points";
}

// Mixes calls that record something with calls that must be refused, then counts the records to
// tell which were which.
TEST(DrawCommandEncoding, NaNAndHugeArgumentsDoNotCrash)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DrawCommandList list;
    list.LevelRectangle(nan, nan, nan, nan, nan);
    // Limits the operands to 0..65535 before narrowing them, so the smallest int becomes 0 and the
    // largest 65535.
    list.Cell(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, 0);
    const float one[] = {1.0f};
    // The array holds one value, so the refusal has to come from the count alone, before any value
    // is read.
    list.Plot(0, 0, 1, 1, 0, one, std::numeric_limits<int32_t>::max()); // refused: past any list
    list.Plot(0, 0, 1, 1, 0, nullptr, 4);
    const uint8_t pixel[4] = {};
    list.Bitmap(pixel, 0, 1 << 30, 1 << 30); // refused: past any list
    list.Bitmap(nullptr, 4, 3, 3);           // no pixels to read: an empty bitmap
    const auto lines = draw_record_dump::Lines(list);
    // The level rectangle, the cell and the empty bitmap remain; both plots and the huge bitmap
    // left nothing. The first line is not compared, since how a NaN prints depends on the C
    // library.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Cell 0 65535 0 0");
    EXPECT_EQ(lines[2], "Bitmap 0 0 +0 bytes");
}

// A search has to walk the list record by record, because the bytes of a text can also occur
// inside other records.
TEST(DrawCommandEncoding, FindTextMatchesWholeTextRecordsOnly)
{
    DrawCommandList abOnly;
    abOnly.Text("AB", 0, 0, 1, 1, 1, 0);
    // A prefix is no match: the comparison includes the end of the recorded text.
    EXPECT_FALSE(abOnly.FindText("A"));
    EXPECT_TRUE(abOnly.FindText("AB"));
    EXPECT_FALSE(abOnly.FindText(nullptr));
    EXPECT_FALSE(DrawCommandList().FindText(""));

    // Records of every variable size before the text are stepped over, not searched.
    DrawCommandList mixed;
    const float values[] = {0, 1, 0};
    const float xy[] = {0, 0, 1, 1};
    const uint8_t pixels[16] = {};
    // The path holds the same bytes as the text searched for, an A and its NUL, so a plain byte
    // search would wrongly succeed here.
    mixed.SvgPath("A", 0, 0, 1, 1);
    mixed.SetGradient(Gradient(3));
    mixed.Plot(0, 0, 1, 1, 0, values, 3);
    mixed.Polyline(xy, 2, 0, red);
    mixed.Bitmap(pixels, 8, 2, 2);
    // If the scan stopped at this byte, the text added below would never be found.
    mixed.bytes.AppendByte(200); // an opcode of no record: one byte
    EXPECT_FALSE(mixed.FindText("A"));
    mixed.Text("A", 0, 0, 1, 1, 1, 0);
    EXPECT_TRUE(mixed.FindText("A"));
    // Asked twice, since a search must not alter the list or what the next search finds.
    EXPECT_TRUE(mixed.FindText("A"));

    // A text that runs to the end without its NUL is no match and ends the scan.
    DrawCommandList cut;
    cut.Text("A", 0, 0, 1, 1, 1, 0);
    // Removes the NUL that closes the record, so the comparison must stop at the list's length and
    // not look for the end beyond it.
    cut.bytes.RemoveLast(1);
    EXPECT_FALSE(cut.FindText("A"));
}

// The case table checks these calls one at a time; here they follow one another on a single list,
// and still nothing counts as drawn.
TEST(DrawCommandEncoding, FillsAloneLeaveANewListUnchanged)
{
    DrawCommandList list;
    list.SetColour(red);
    list.SetGradient(Gradient(2));
    list.Cell(0, 0, 4, 4);
    EXPECT_FALSE(list.changed);
    EXPECT_EQ(list.UniformFlags, 3);
}
}
