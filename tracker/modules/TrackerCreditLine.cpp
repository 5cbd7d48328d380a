/*
 * Records one fixed line of text in a texture's command list, with the colour set first so that it
 * applies to the text.
 */
#include "tracker/modules/TrackerCreditLine.h"

#include "render/Texture.h"

void PaintCreditLine(Texture* header, const Canvas2::Style& style)
{
    if (header == nullptr)
        return;
    DrawCommandList& colour = header->GetList(0);
    colour.SetColour(ColorGrey(style.labelColor));
    colour.Text("BY  VELMORA", 0.0f, 0.44f, 1.0f, 0.25f, 1, 1);
}
