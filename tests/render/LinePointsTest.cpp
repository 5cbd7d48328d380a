// The line program's point table: thinning, the frame/line pairs, clip-space points, the frame's
// segment limit and the static element table.
#include "render/LineProgram.h"

#include <gtest/gtest.h>

#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace line_points_test
{

namespace
{
    // Keeps the sprites as consecutive frame and line pairs, so pair n starts at index 2 * n. The
    // point table is shared by the Add calls on one instance and grows with them, which is why a
    // test that reads points from index 0 starts with a fresh instance.
    struct Lines
    {
        std::vector<Sprite> sprites;
        LinePoints points;

        // A frame covering the window followed by its line.
        void AddLine (int32_t kind, const float* data, int32_t count, float step = 1.0f)
        {
            Sprite frame (100, 50);
            Sprite line;
            line.InitLineEx (kind, data, count, 0.01f, step, 0.0f, 1.0f);
            sprites.push_back (frame);
            sprites.push_back (line);
        }
        // The count is in sprites, so 2 means one frame with its line. The kind comes from the
        // second sprite, so first + 1 has to be a valid index. The window is fixed at 100 x 50.
        VertexRange Add (size_t first = 0, int32_t count = 2)
        {
            SpriteBatch b;
            b.kind = sprites[first + 1].kind;
            b.count = count;
            return points.AddBatch (b, &sprites[first], 100, 50);
        }
        // A point takes eight floats: four vertices of x and y, all equal. Reading the first
        // vertex is enough.
        float X (int point) const { return points.points[size_t (point) * 8]; }
        float Y (int point) const { return points.points[size_t (point) * 8 + 1]; }
    };
}

TEST (LinePoints, LongLinesAreThinnedFromTheRoundedStep)
{
    struct Case
    {
        int32_t count;
        float step;
        int32_t points;
        int64_t takenStep;
    };
    // The step is rounded and raised to at least 1: 2.6 gives 3, while 0.2 and -5 give 1. Above
    // 256 points the count is halved and the step doubled until it fits: 600, 300, 150 with step
    // 4. An odd count loses its remainder, so 257 becomes 128.
    const Case cases[] = { { 600, 1.0f, 150, 4 }, { 300, 1.0f, 150, 2 }, { 256, 1.0f, 256, 1 }, { 257, 1.0f, 128, 2 },
                           { 100, 2.6f, 100, 3 }, { 600, 0.2f, 150, 4 }, { 10, -5.0f, 10, 1 } };
    for (const Case& c : cases)
    {
        const ThinnedLine t = ThinLine (c.count, c.step);
        EXPECT_EQ (t.count, c.points) << c.count << " step " << c.step;
        EXPECT_EQ (t.step, c.takenStep) << c.count << " step " << c.step;
    }

    // The values all differ, so a point's y tells which sample it came from.
    std::vector<float> values (600);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float (i) / 1000.0f;
    Lines l;
    l.AddLine (Sprite::pointLine, values.data(), 600);
    const VertexRange r = l.Add();
    EXPECT_EQ (r.count, 150 * 4);
    for (int m = 0; m < 150; ++m)
    {
        // y = (1 - value * height / H) * 2 - 1 with the frame covering the window
        EXPECT_NEAR (l.Y (m), (1.0f - values[size_t (4 * m)]) * 2.0f - 1.0f, 1e-5f) << m;
        // x is spread over the points kept, not the samples read: point 149 lands on the right
        // edge at 1 although it holds sample 596 of 600.
        EXPECT_NEAR (l.X (m), float (m) / 149.0f * 2.0f - 1.0f, 1e-5f) << m;
    }
    EXPECT_EQ (l.points.points[1], l.points.points[7]) << "each point is four equal vertices";

    // Here a point is an x, y pair, so 600 floats are 300 points, thinned by 2. Point m takes pair
    // 2 * m, whose x is float 4 * m: point 1 reads pairs[4], which is 2 / 300.
    std::vector<float> pairs (600);
    for (size_t i = 0; i < 300; ++i)
    {
        pairs[2 * i] = float (i) / 300.0f;
        pairs[2 * i + 1] = 0.5f;
    }
    Lines p;
    p.AddLine (Sprite::line, pairs.data(), 300);
    EXPECT_EQ (p.Add().count, 150 * 4);
    for (int m = 0; m < 150; ++m)
        EXPECT_NEAR (p.X (m), pairs[size_t (4 * m)] * 2.0f - 1.0f, 1e-5f) << "pair " << 2 * m;
}

TEST (LinePoints, PairsAreMappedIntoTheirFrameInClipSpace)
{
    const float xy[] = { 0.0f, 0.0f, 1.0f, 1.0f };
    Lines l;
    Sprite frame (0, 0);
    frame.xx = 25;
    frame.yy = 10;
    frame.ww = 50;
    frame.hh = 20;
    Sprite line;
    line.InitLine (Sprite::line, xy, 2, 0.01f, 0.5f, 0.25f);  // value scale 0.25, offset 0.5
    l.sprites = { frame, line };
    EXPECT_EQ (l.Add().count, 8);
    // The frame spans x 25 to 75 of 100, giving -0.5 and 0.5. Value 0 maps to 0.5, so y is 0.5 *
    // 20 + 10 = 20 of 50, or 0.2 once flipped upwards; value 1 maps to 0.75, y 25, the middle of
    // the window.
    EXPECT_FLOAT_EQ (l.X (0), -0.5f);
    EXPECT_FLOAT_EQ (l.Y (0), (1.0f - (0.5f * 20 + 10) / 50) * 2 - 1);
    EXPECT_FLOAT_EQ (l.X (1), 0.5f);
    EXPECT_FLOAT_EQ (l.Y (1), (1.0f - (0.75f * 20 + 10) / 50) * 2 - 1);
}

TEST (LinePoints, BatchesThatAreNotFrameLinePairsAndEmptyLinesAddNothing)
{
    const float xy[] = { 0, 0, 1, 1, 0.5f, 0.5f };
    Lines l;
    l.AddLine (Sprite::line, xy, 3);
    l.AddLine (Sprite::line, nullptr, 3);
    l.AddLine (Sprite::line, xy, -4);
    l.AddLine (Sprite::line, xy, 0);
    EXPECT_EQ (l.Add (0, 1).count, 0) << "a frame without its line";
    EXPECT_EQ (l.Add (1, 2).count, 0) << "line, frame";
    EXPECT_EQ (l.Add (0, 3).count, 0) << "odd count";
    EXPECT_EQ (l.Add (2).count, 0) << "null points";
    EXPECT_EQ (l.Add (4).count, 0) << "negative count";
    EXPECT_EQ (l.Add (6).count, 0) << "no points";
    // The rejected batches come before the good one, so this and the range starting at 0 show that
    // they left no vertices behind.
    EXPECT_EQ (l.points.vertexCount, 0);
    const VertexRange r = l.Add();
    EXPECT_EQ (r.first, 0);
    EXPECT_EQ (r.count, 12);
}

TEST (LinePoints, PointsBeyondTheFramesSegmentsAreDropped)
{
    // 256 points is the longest line that isn't thinned, so the seventeen lines ask for all of 17
    // * 256 = 4352 points and the total can be compared with the limit exactly.
    std::vector<float> values (256, 0.5f);
    Lines l;
    for (int i = 0; i < 17; ++i)
        l.AddLine (Sprite::pointLine, values.data(), 256);
    int64_t total = 0;
    for (int i = 0; i < 17; ++i)
        total += l.Add (size_t (2 * i)).count;
    EXPECT_EQ (total, int64_t (LinePoints::pointLimit) * 4);
    EXPECT_EQ (l.points.vertexCount, LinePoints::pointLimit * 4);
    // The 17th line kept the one point that still has a segment in the element table.
    EXPECT_EQ (LineElementCount (4), 0);
}

TEST (LineElements, SegmentsJoinPointKToPointKPlusOne)
{
    // Six indices per segment, as two triangles over vertices 4k to 4k + 3; the second triangle
    // repeats the edge between 4k + 1 and 4k + 2.
    std::vector<uint16_t> e (18);
    FillSegmentElements (e.data(), 3);
    const std::vector<uint16_t> expected = { 0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7, 8, 10, 9, 9, 10, 11 };
    EXPECT_EQ (e, expected);
    EXPECT_EQ (LineElementCount (8), 6) << "two points: one segment";
    EXPECT_EQ (LineElementCount (20), 24) << "five points: four segments";
    EXPECT_LE (LineElementCount (0), 0);
}
} // namespace line_points_test
