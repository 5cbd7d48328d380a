#pragma once
// Values the frame hands to the lit and bitmap programs' uniforms.

#include <algorithm>

// Texels whose light level passes this glow; a batch meter of 0.98 (the batching cap) gives 0.01.
inline float MeterUniform (float meter) { return std::max (0.0f, std::min (1.0f, 0.99f - meter)); }

// The surface relief scale: more rack rows (smaller panels) or a shorter frame flatten it.
inline float PixelSizeUniform (float rowCount, int frameHeight) { return rowCount * 800.0f / float (frameHeight); }
