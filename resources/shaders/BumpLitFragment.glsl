#version 330
precision mediump float;

// Lit texels (R height, G light level, B grey, A coverage) drawn as a surface: normals from the
// neighbouring heights, a highlight from the movable light, and the glow of the flat style. The
// grey is premultiplied in the atlas; the highlight and the glow are weighted by coverage here.
in vec2 uv;
uniform sampler2D tex;
uniform float pixelSize;
uniform float invWidth;
uniform float invHeight;
uniform float lightIntensity;
uniform float lightDistance;
uniform float lightX;
uniform float lightY;
uniform float meter;
uniform vec3 ambientColor;
out vec4 color;

void main()
{
    vec4 c = texture(tex, uv);
    float hL = textureOffset(tex, uv, ivec2(-1, 0)).r;
    float hR = textureOffset(tex, uv, ivec2(1, 0)).r;
    float hD = textureOffset(tex, uv, ivec2(0, -1)).r;
    float hU = textureOffset(tex, uv, ivec2(0, 1)).r;

    // A larger pixel size makes the surface flatter.
    vec3 a = normalize(vec3(pixelSize, 0.0, hL - hR));
    vec3 b = normalize(vec3(0.0, pixelSize, hU - hD));
    vec3 n = cross(a, b);

    vec3 p = vec3(gl_FragCoord.x * invWidth - (lightX - 0.5), gl_FragCoord.y * invHeight + (lightY - 0.5),
                  0.1 * lightDistance);
    vec3 s = normalize(p + vec3(-0.5, -0.5, 0.0));
    vec3 r = normalize(reflect(-s, n));
    float shine = r.z;

    float light = shine * (1.0 - abs(shine) * 0.5) * c.a + c.b;
    vec3 shade = vec3(light);
    if (c.g > meter)
        shade += ambientColor * c.a;
    color = vec4(shade, c.a);
}
