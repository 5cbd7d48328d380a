#pragma once
// The points of a frame's lines for the line program, kept on the CPU and sent once a frame:
// every point in clip space, four equal vertices each. Long lines are thinned to at most 256
// points. The program's index buffers cover 4,096 segments a frame; points beyond them are dropped.

#include "render/SpriteBatch.h"
#include "render/SpriteDrawCall.h"

#include <cstdint>
#include <vector>

// The points a line is drawn with: halved (and the step doubled) while above 256.
struct ThinnedLine
{
    int32_t count = 0;
    int64_t step = 1;
};
ThinnedLine ThinLine (int32_t count, float initialStep);

// A line batch must be frame sprite, line sprite, frame sprite, line sprite...; other batches
// (a line sprite appended on its own) are not drawn.
bool IsLinePairBatch (const SpriteBatch& batch, const Sprite* first);

class LinePoints
{
public:
    static constexpr int32_t verticesPerPoint = 4;
    static constexpr int32_t segmentLimit = 4096;
    static constexpr int32_t pointLimit = segmentLimit + 1;
    static constexpr int32_t maxLinePoints = 256;

    LinePoints() : points (size_t (pointLimit) * verticesPerPoint * 2) {}

    // Appends the points of each frame/line pair of the batch; answers the vertices added.
    VertexRange AddBatch (const SpriteBatch& batch, const Sprite* first, int width, int height);
    void Clear() { vertexCount = 0; }

    int32_t vertexCount = 0;
    std::vector<float> points;  // x, y in clip space

private:
    void Append (float x, float y);
};
