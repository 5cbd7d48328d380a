/*
 * Turns the frame and line sprites of a batch into clip-space points for the line program.
 * AddBatch rejects batches that are not pairs, thins each line with ThinLine and appends its
 * points to one array. The running vertexCount is shared by the batches, so their ranges follow
 * one another until Clear resets it.
 */
#include "render/LinePoints.h"

#include <cmath>

namespace
{
    bool IsLine (int32_t kind) { return kind >= Sprite::pointLine && kind <= Sprite::piecewiseLine; }
}

// 1000 points at step 1 become 500 at step 2, then 250 at step 4; the last index read is 249 * 4 =
// 996, still inside the data.
ThinnedLine ThinLine (int32_t count, float initialStep)
{
    ThinnedLine t;
    t.count = count;
    const float rounded = std::floor (initialStep + 0.5f);
    // A step below one (or not a number) would read before the points or repeat the first one.
    t.step = rounded >= 1.0f && rounded < 1.0e9f ? int64_t (rounded) : 1;
    while (t.count > LinePoints::maxLinePoints)
    {
        t.count /= 2;
        t.step *= 2;
    }
    return t;
}

bool IsLinePairBatch (const SpriteBatch& batch, const Sprite* first)
{
    if (batch.count < 2 || batch.count % 2 != 0)
        return false;
    for (int32_t i = 0; i < batch.count; i += 2)
        if (IsLine (first[i].kind) || ! IsLine (first[i + 1].kind))
            return false;
    return true;
}

// Does no bounds check: AddBatch limits the points to the room left.
void LinePoints::Append (float x, float y)
{
    float* p = &points[size_t (vertexCount) * 2];
    for (int v = 0; v < verticesPerPoint; ++v)
    {
        p[2 * v] = x;
        p[2 * v + 1] = y;
    }
    vertexCount += verticesPerPoint;
}

VertexRange LinePoints::AddBatch (const SpriteBatch& batch, const Sprite* first, int width, int height)
{
    const int32_t before = vertexCount;
    if (! IsLinePairBatch (batch, first))
        return { before, 0 };
    const float w = float (width), h = float (height);
    for (int32_t j = 0; 2 * j < batch.count; ++j)
    {
        const Sprite& frame = first[2 * j];
        const Sprite& line = first[2 * j + 1];
        const float* data = line.LinePoints();
        if (data == nullptr || line.LineCount() <= 0)
            continue;
        const ThinnedLine thin = ThinLine (line.LineCount(), line.LineStep());
        // A line that exceeds the room loses its tail, and once the room is 0 later lines add
        // nothing.
        const int32_t room = pointLimit - vertexCount / verticesPerPoint;
        const int32_t n = thin.count < room ? thin.count : room;
        const float s = line.LineScale(), o = line.LineOffset();
        for (int32_t m = 0; m < n; ++m)
        {
            const int64_t at = int64_t (m) * thin.step;
            float px, py;
            if (line.kind == Sprite::pointLine)
            {
                px = thin.count > 1 ? float (m) / float (thin.count - 1) : 0.0f;  // dropped points keep the spread
                py = data[at];
            }
            else
            {
                px = data[2 * at];
                py = data[2 * at + 1];
            }
            // A point at 0.5 in a frame with xx 100 and ww 200 lies at pixel 200, which is -0.5 in
            // a width of 800. The y line also flips the axis, since pixel rows count downwards and
            // clip space upwards.
            const float x = (px * frame.ww + frame.xx) / w * 2.0f - 1.0f;
            const float y = (1.0f - ((py * s + o) * frame.hh + frame.yy) / h) * 2.0f - 1.0f;
            Append (x, y);
        }
    }
    return { before, vertexCount - before };
}
