#pragma once
// Whether a texture's colour list names a colour anywhere (as a fill or an inline colour).

#include "render/Texture.h"

#include <algorithm>

inline bool ColourListHolds (const Texture& t, CanvasColor c)
{
    const DrawCommandList& list = t.GetList (0);
    const uint8_t wanted[4] = { c.r, c.g, c.b, c.a };
    const uint8_t* end = list.GetData() + list.GetLength();
    return std::search (list.GetData(), end, wanted, wanted + 4) != end;
}
