#pragma once
// The face of a parameter that a display module shows without a value: a grey disc that glows
// white under the lights.

class Texture;

// Clears tex and covers it with the disc; null draws nothing.
void DrawPlainEllipseFace(Texture* tex);
