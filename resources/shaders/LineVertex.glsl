#version 330
precision highp float;

// Four vertices per point (corner = index mod 4); every segment becomes a quad widened by the
// line's size on all sides, in clip space.
in float aIdx;
in vec2 aStart;
in vec2 aEnd;
uniform float uSize;
out vec4 uvl;

void main()
{
    float corner = mod(aIdx, 4.0);
    vec2 current = corner > 1.5 ? aEnd : aStart;
    float t = corner > 1.5 ? 1.0 : -1.0;
    float side = (mod(corner, 2.0) - 0.5) * 2.0;

    vec2 d = aEnd - aStart;
    float len = length(d);
    vec2 direction = len > 0.000001 ? d / len : vec2(1.0, 0.0);
    vec2 normal = vec2(-direction.y, direction.x);

    gl_Position = vec4(current + (t * direction + side * normal) * uSize, 0.0, 1.0);
    uvl = vec4(t, side, len, mod(aIdx, 8.0));
}
