#include "ui/rack/ModulationCable.h"

#include <cmath>

namespace
{
    constexpr int relaxationPasses = 6;
    constexpr float stiffness = 0.7f;
    constexpr float frameTime = 0.016f;

    // Moves a toward b (a segment too long) or away from it (too short) by the stiffness share of
    // the length error, along the segment; a segment of no length gives no direction.
    void Pull (FloatPoint& a, const FloatPoint& b, float restLength)
    {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::sqrt (dx * dx + dy * dy);
        if (length == 0.0f)
            return;
        const float step = stiffness * (length - restLength) / length;
        a.x += dx * step;
        a.y += dy * step;
    }
}

ModulationCable::ModulationCable (FloatPoint source, FloatPoint target)
{
    for (int i = 0; i < numPoints; ++i)
    {
        const float t = (float) i / (float) (numPoints - 1);
        points[i] = { source.x + (target.x - source.x) * t, source.y + (target.y - source.y) * t };
        previous[i] = points[i];
    }
    const float dx = target.x - source.x, dy = target.y - source.y;
    restLength = std::sqrt (dx * dx + dy * dy) / (float) numPoints / 20000.0f;
}

void ModulationCable::Simulate()
{
    for (int i = 0; i < numPoints; ++i)
    {
        const FloatPoint current = points[i];
        if (i > 0 && i < numPoints - 1)
        {
            points[i].x += current.x - previous[i].x;
            points[i].y += current.y - previous[i].y + gravity * frameTime;
        }
        previous[i] = current;
    }
    for (int pass = 0; pass < relaxationPasses; ++pass)
    {
        Pull (points[1], points[0], restLength);
        for (int i = 1; i < numPoints - 1; ++i)
        {
            // Both ends measure the same segment before either moves.
            const FloatPoint a = points[i], b = points[i + 1];
            Pull (points[i], b, restLength);
            if (i + 1 < numPoints - 1)
                Pull (points[i + 1], a, restLength);
        }
    }
}
