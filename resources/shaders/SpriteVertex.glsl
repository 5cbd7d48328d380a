#version 330
precision mediump float;

// Textured quads in frame pixels, y downwards; pixel (0, 0) is the window's top left corner.
layout(location = 0) in vec2 vert;
layout(location = 1) in vec2 _uv;
uniform float invWidth;
uniform float invHeight;
out vec2 uv;

void main()
{
    uv = _uv;
    gl_Position = vec4(vert.x * invWidth * 2.0 - 1.0, 1.0 - vert.y * invHeight * 2.0, 0.0, 1.0);
}
