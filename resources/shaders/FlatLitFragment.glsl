#version 330
precision mediump float;

// Lit texels (R height, G light level, B grey, A coverage) drawn flat: the grey, glowing in the
// sprite's colour where the light level passes the meter.
in vec2 uv;
uniform sampler2D tex;
uniform float meter;
uniform vec3 ambientColor;
out vec4 color;

void main()
{
    vec4 c = texture(tex, uv);
    vec3 shade = vec3(c.b);
    if (c.g > meter)
        shade += ambientColor;
    color = vec4(shade, 1.0) * c.a;
}
