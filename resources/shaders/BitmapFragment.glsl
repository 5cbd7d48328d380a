#version 330
precision mediump float;

// Full-colour texels, premultiplied in the atlas; the channels are rotated as the atlas's bitmap
// layer stores them.
in vec2 uv;
uniform sampler2D bitmapTex;
out vec4 color;

void main()
{
    vec4 c = texture(bitmapTex, uv);
    color = vec4(c.g, c.b, c.r, c.a);
}
