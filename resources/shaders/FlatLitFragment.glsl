#version 330
precision mediump float;

// Lit texels (R height, G light level, B grey, A coverage) drawn flat: the grey, glowing in the
// sprite's colour where the light level passes the meter. The atlas holds premultiplied texels, so
// the grey is already weighted by its coverage; only the glow added here is.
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
        shade += ambientColor * c.a;
    color = vec4(shade, c.a);
}
