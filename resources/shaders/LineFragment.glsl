#version 330
precision highp float;

// The coverage of a segment blurred by a Gaussian (sigma = size / 4): smooth without
// multisampling. In piecewise mode the odd segments are left out.
in vec4 uvl;
uniform float uSize;
uniform float pieceWise;
uniform vec4 uColor;
out vec4 fragColor;

float erfApprox(float x)
{
    float a = abs(x);
    float q = 1.0 + 0.278393 * a + 0.230389 * a * a + 0.000972 * a * a * a + 0.078108 * a * a * a * a;
    return sign(x) * (1.0 - 1.0 / (q * q * q * q));
}

void main()
{
    if (pieceWise > 0.5 && uvl.w > 3.9)
        discard;
    float len = uvl.z;
    float along = (len / 2.0 + uSize) * uvl.x + len / 2.0;
    float across = uSize * uvl.y;
    float sigma = uSize / 4.0;
    float alpha;
    if (len < 0.000001)
        alpha = exp(-(along * along + across * across) / (2.0 * sigma * sigma)) / 2.0 / sqrt(uSize);
    else
        alpha = (erfApprox((len - along) / sqrt(2.0) / sigma) + erfApprox(along / sqrt(2.0) / sigma))
              * exp(-across * across / (2.0 * sigma * sigma)) / 2.0;
    fragColor = vec4(uColor.rgb, uColor.a * alpha);
}
