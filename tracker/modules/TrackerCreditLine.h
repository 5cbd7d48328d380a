#pragma once
// The credit line that the tracker panels write into their header texture.
#include "render/Canvas2Style.h"

class Texture;

// Records "BY  VELMORA" in the label grey on the header's colour list; a null header is skipped.
void PaintCreditLine(Texture* header, const Canvas2::Style& style);
