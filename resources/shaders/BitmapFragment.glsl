#version 330
precision mediump float;

// Full-colour texels; the channels are rotated as the atlas's bitmap layer stores them.
in vec2 uv;
uniform sampler2D bitmapTex;
out vec4 color;

void main()
{
    vec4 c = texture(bitmapTex, uv);
    color = vec4(c.g, c.b, c.r, 1.0) * c.a;
}
