#pragma once
// The rope drawn for one modulation cable: 30 points as fractions of the rack band, point 0 at
// the source widget and point 29 at the target. It sags and swings as a Verlet rope.

#include "render/Sprite.h"

struct ModulationCable
{
    static constexpr int numPoints = 30;

    // Points evenly spaced from source to target, at rest.
    ModulationCable (FloatPoint source, FloatPoint target);

    // One frame: inertia and gravity for the inner points, then six relaxation passes. Point 29
    // never moves; point 0 only where its end is set.
    void Simulate();

    FloatPoint points[numPoints];
    FloatPoint previous[numPoints];
    float restLength = 0.0f;
    float gravity = 1.0f;
};

static_assert (sizeof (FloatPoint) == 2 * sizeof (float), "the line sprite reads the points as x, y floats");
