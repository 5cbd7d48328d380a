/*
 * Walks the byte lists of drawing records and either measures their cells, splits them into spans
 * or draws them. Replay does the walking for all but SplitIntoCells: it checks that a record fits,
 * handles Cell records itself and passes other records on with the offset of their operands. The
 * callback must move that offset past the operands, as it decides where the next record is looked
 * for.
 */
#include "render/RasteriseList.h"

#include "render/DrawCommandRecords.h"
#include "render/RasteriseRecord.h"

#include <algorithm>
#include <memory>

namespace
{
    CellRect ReadCell (const uint8_t* record)
    {
        using DrawCommandRecords::ReadUInt16BE;
        return { ReadUInt16BE (record + 1), ReadUInt16BE (record + 3), ReadUInt16BE (record + 5), ReadUInt16BE (record + 7) };
    }

    // Walks the list: `onCell` for Cell records, `onRecord` (with the operand offset) for the rest.
    template <typename OnCell, typename OnRecord>
    void Replay (const DrawCommandList& list, OnCell onCell, OnRecord onRecord)
    {
        const uint8_t* data = list.GetData();
        const int length = list.GetLength();
        int offset = 0;
        while (offset < length)
        {
            // Checked before the opcode's operands are read, so a record cut short is never
            // decoded.
            if (DrawCommandRecords::ReplaySizeAt (data, length, offset) < 0)
                return;
            const uint8_t op = data[offset];
            if (op == DrawCommandList::opCell)
            {
                onCell (ReadCell (data + offset));
                offset += 9;
                continue;
            }
            int next = offset + 1;
            onRecord (op, data, next);
            // Guarantees progress of at least the opcode byte, so the loop ends even if a callback
            // leaves the offset alone.
            offset = std::max (next, offset + 1);
        }
    }
}

void ExtendToCells (const DrawCommandList& list, int& right, int& bottom)
{
    Replay (
        list,
        [&] (CellRect c) {
            right = std::max (right, c.x + c.w);
            bottom = std::max (bottom, c.y + c.h);
        },
        [&] (uint8_t, const uint8_t* data, int& offset) {
            // The offset is already past the opcode, hence the - 1 to get back to the record's
            // start before adding its whole size.
            offset = offset - 1 + int (DrawCommandRecords::ReplaySizeAt (data, list.GetLength(), offset - 1));
        });
}

// Expects an empty vector: with spans left from an earlier call, the last one's end would be
// overwritten with offsets of this list.
void SplitIntoCells (const DrawCommandList& list, std::vector<CellSpan>& spans)
{
    const uint8_t* data = list.GetData();
    const int length = list.GetLength();
    int offset = 0;
    while (offset < length)
    {
        const int64_t size = DrawCommandRecords::ReplaySizeAt (data, length, offset);
        if (size < 0)
            break;  // a record cut short ends the list, as it ends a replay
        if (data[offset] == DrawCommandList::opCell)
        {
            if (! spans.empty())
                spans.back().end = offset;
            spans.push_back ({ ReadCell (data + offset), offset, offset });
        }
        offset += std::max<int> (int (size), 1);
        if (! spans.empty())
            spans.back().end = offset;
    }
}

void RasteriseListIntoImage (const DrawCommandList& list, juce::Image& target, float inverseScale,
                             RasterFontCache& fonts)
{
    juce::Graphics g (target);
    g.saveState();
    // Every record draws within its cell: before the first Cell record that is no pixel at all.
    g.reduceClipRegion (juce::Rectangle<int>());
    CellRect cell;
    Replay (
        list,
        [&] (CellRect c) {
            // A clip can only be narrowed, so the saved state is brought back, and saved again for
            // the next cell, before this cell's clip is set.
            g.restoreState();
            g.saveState();
            const juce::Rectangle<int> area (c.x, c.y, c.w, c.h);
            target.clear (area);
            g.reduceClipRegion (area);
            cell = c;
        },
        [&] (uint8_t op, const uint8_t* data, int& offset) {
            RasteriseRecord (op, data, target, g, offset, cell.x, cell.y, cell.w, cell.h, inverseScale, fonts);
        });
    g.restoreState();
}

void RasteriseListPerCell (const DrawCommandList& list, std::vector<juce::Image>& images, std::vector<CellRect>& cells,
                           bool singleChannel, float inverseScale, RasterFontCache& fonts, int pageW, int pageH)
{
    const auto format = singleChannel ? juce::Image::SingleChannel : juce::Image::ARGB;
    std::unique_ptr<juce::Graphics> g;
    CellRect cell;
    Replay (
        list,
        [&] (CellRect c) {
            // The old context ends before emplace_back, which may move the images in the vector.
            g.reset();
            // Cut at the page edge and never negative: for a page 4096 wide, a cell at 4000 with
            // width 200 gets 96 pixels, one at 4200 gets 0.
            const int w = std::clamp (std::min (c.w, pageW - c.x), 0, c.w);
            const int h = std::clamp (std::min (c.h, pageH - c.y), 0, c.h);
            images.emplace_back (format, w, h, true, juce::SoftwareImageType());
            cells.push_back ({ c.x, c.y, w, h });
            g = std::make_unique<juce::Graphics> (images.back());
            // Keeps the uncut size, as records scale their fractions by it; a cut cell is cropped,
            // not shrunk.
            cell = { 0, 0, c.w, c.h };
        },
        [&] (uint8_t op, const uint8_t* data, int& offset) {
            if (g == nullptr)
            {
                // No image yet: read the record without drawing it.
                offset = offset - 1 + int (DrawCommandRecords::ReplaySizeAt (data, list.GetLength(), offset - 1));
                return;
            }
            RasteriseRecord (op, data, images.back(), *g, offset, cell.x, cell.y, cell.w, cell.h, inverseScale, fonts);
        });
}
