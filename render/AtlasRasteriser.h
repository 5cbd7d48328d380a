#pragma once
// Turns a page's pending lists into texels and hands them to the page texture. Runs on the render
// thread inside the frame; the upload seam keeps it free of OpenGL.

#include "render/AtlasPage.h"
#include "render/PageTextureUpload.h"
#include "render/TextureAtlas.h"

// Answers false when the page's colour and bitmap lists are both empty (nothing is bound or
// uploaded). After true the caller empties the page's lists and clears its rebuild flag.
// A lit texture's texel is R height, G light, B the colour's blue (its grey), A alpha; with
// flat the height layer is not drawn.
bool RasteriseAtlasPage (TextureAtlas& atlas, PendingPageLists& page, int pageIndex, float inverseScale,
                         bool flat, PageTextureUpload& upload);

// The atlas's font cache and its kept cell texels are made on first use; whoever destroys the
// atlas releases both here.
void ReleaseRasterFontCache (TextureAtlas& atlas);
