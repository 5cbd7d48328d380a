#pragma once
// A display module's notice: its text in the colour layer and in the light layer too, so that the
// sprite colour the panel draws it with makes it glow.

#include "render/Canvas2Style.h"

class Texture;

// Replaces what tex holds with text across the whole texture; null draws nothing.
void WriteGlowingNotice(Texture* tex, const char* text, const Canvas2::Style& style);
