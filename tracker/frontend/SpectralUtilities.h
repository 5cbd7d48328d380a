#pragma once

#include <utility>

// Small spectral helpers of the polyphonic recognizer.

// Peak-held copy of a spectrum: a rising bin casts a hold decaying by factor per bin to its
// right, a falling bin to its left; a local peak keeps its own value. out[0] is 0.
void PeakHold(const float* in, float* out, int n, float factor);

// 1 - cosine similarity of two spectra, clamped to 0..1; 0 when n <= 0 or either is all zero.
float SpectralDistance(const float* a, const float* b, int n);

// out[i] = a * (b / a)^(i / (n - 1)) for i = 0..n-1; nothing for n <= 0.
void GeometricSeries(float* out, int n, double a, double b);

// The vertex (x, y) of the parabola through three points.
std::pair<float, float> ParabolaVertex(double x1, double y1, double x2, double y2, double x3, double y3);
