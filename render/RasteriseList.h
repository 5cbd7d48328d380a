#pragma once
// The two interpreters of page lists: a whole list into one image (the full rebuild), or one new
// image per Cell record (the per-cell update). Both stop at a record that would pass the end.

#include "render/DrawCommandList.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

class RasterFontCache;

struct CellRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

// Raises right and bottom to the far edges of the list's Cell records (x + w, y + h).
void ExtendToCells (const DrawCommandList& list, int& right, int& bottom);

// One Cell record and the records after it, up to the next Cell record: byte offsets in the list.
struct CellSpan
{
    CellRect cell;
    int begin = 0;  // the Cell record
    int end = 0;    // one past the cell's last record
};

// The list's cells in order; records before the first Cell record belong to none.
void SplitIntoCells (const DrawCommandList& list, std::vector<CellSpan>& spans);

// Each Cell record resets the fill to opaque black, the transform to the identity and the clip to
// the cell, whose pixels it clears first. Records before the first Cell draw nothing.
void RasteriseListIntoImage (const DrawCommandList& list, juce::Image& target, float inverseScale,
                             RasterFontCache& fonts);

// Appends one cleared image (single-channel or ARGB) and its rectangle per Cell record, in list
// order, and draws the cell's records into it at (0, 0). Images never reach past `pageW` x
// `pageH` (a cell beyond the page is cut there); records before the first Cell draw nothing.
void RasteriseListPerCell (const DrawCommandList& list, std::vector<juce::Image>& images, std::vector<CellRect>& cells,
                           bool singleChannel, float inverseScale, RasterFontCache& fonts, int pageW = 4096,
                           int pageH = 4096);
