// The rasteriser's two interpreters over arbitrary lists, under AddressSanitizer and
// UndefinedBehaviorSanitizer: module libraries may append any bytes to a texture's list, and a
// replay must always end, stay inside its images and never crash, whatever the counts, sizes and
// texts. Every image is filled with a marker first; a whole-list replay may change only pixels
// inside the Cell rectangles it met, and per-cell images never reach past their small page.
// Usage: RUNS SEED [verbose].
#include "render/DrawCommandList.h"
#include "render/DrawCommandRecords.h"
#include "render/RasterFontCache.h"
#include "render/RasteriseList.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
// The page is larger than the image in both directions, while random cells start as far out as 71
// and are up to 89 wide or high, so records run over the edge of both targets.
constexpr int imageW = 48, imageH = 40, pageSide = 64;
// The check compares bytes, so a stray write that happens to store this same value goes unnoticed.
constexpr uint8_t marker = 0x5a;

// One draw in three takes an edge value from the table, infinity and NaN among them. The others
// are thousandths from -1.0 to 2.999; the cast to int comes before the subtraction so that the
// result can go below zero instead of wrapping.
float AnyFloat(std::mt19937& random)
{
    const float picks[] = {0.0f, 0.25f, 0.5f, 1.0f, -1.0f, 3.0f, -0.3f, 1e6f, -1e30f, 1e30f, 1e-30f,
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    if (random() % 3 == 0)
        return picks[random() % (sizeof picks / sizeof picks[0])];
    return float(int(random() % 4000) - 1000) / 1000.0f;
}

// Lists with records of every kind, in and out of range, then mutated.
Bytes ValidList(std::mt19937& random)
{
    DrawCommandList l;
    const int count = 1 + int(random() % 10);
    // C++ leaves the order of function arguments open, so calls with several f() may draw from the
    // generator in another order under another compiler. A seed repeats its lists for certain
    // within one build only.
    const auto f = [&] { return AnyFloat(random); };
    // Holds 0 to 11 floats. Polyline below takes half that number as its point count, so 11 floats
    // make 5 points and the last one is left over.
    std::vector<float> values(size_t(random() % 12));
    for (float& v : values)
        v = f();
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const char* texts[] = {"", "A", "Gain 0.75", "abcd efgh ijklmno", "line\nbreak", "\xc3\xa9\xff\xfe broken",
                           "Supercalifragilisticexpialidocious", "M0 0L1 1Z"};
    // The numbers 22 and 23 have no case of their own, so two draws in 24 append one stray byte
    // where the next record should start.
    for (int i = 0; i < count; ++i)
        switch (random() % 24)
        {
            // The origin runs from -8 to 71 and the size from 0 to 89, which gives empty cells,
            // cells partly outside and cells wholly outside the image.
            case 0: l.Cell(int(random() % 80) - 8, int(random() % 80) - 8, int(random() % 90), int(random() % 90)); break;
            case 1: l.SetColour(Color(uint32_t(random()))); break;
            case 2:
            {
                GradientFill g;
                // The count varies from 0 to 3, but all three stops are filled below, so the bytes
                // do not depend on uninitialised stops.
                g.count = uint8_t(random() % 4);
                g.x1 = f(); g.y1 = f(); g.x2 = f(); g.y2 = f();
                g.radial = uint8_t(random() % 2);
                for (int k = 0; k < 3; ++k) { g.colors[k] = Color(uint32_t(random())); g.positions[k] = uint8_t(random()); }
                l.SetGradient(g);
                break;
            }
            case 3: l.Rectangle(f(), f(), f(), f(), f()); break;
            case 4: l.Line(f(), f(), f(), f(), f()); break;
            case 5: l.Ellipse(f(), f(), random() % 2 ? -1.0f : f(), f(), f()); break;
            case 6: l.Text(texts[random() % 8], f(), f(), f(), f(), uint8_t(random()), uint8_t(random() % 4 == 0 ? random() : random() % 3)); break;
            case 7: l.RoundedRectangle(f(), f(), f(), f(), f(), f()); break;
            case 8: l.SvgPath(random() % 2 ? "M0 0 L10 0 L0 10 Z" : texts[random() % 8], f(), f(), f(), f()); break;
            case 9: l.Plot(f(), f(), f(), f(), f(), values.data(), int32_t(values.size())); break;
            case 10: l.PieSegment(f(), f(), f(), f(), f(), f(), f()); break;
            case 11: l.Polyline(values.data(), int(values.size() / 2), random() % 2 ? 0.0f : f(), Color(uint32_t(random()))); break;
            case 12: l.Bitmap(pixels, 8, int32_t(random() % 3), int32_t(random() % 3)); break;
            case 13: l.ColourWheel(f(), f(), f()); break;
            case 14: l.KeyboardShading(40, 66, f(), f()); break;
            case 15: l.HeightRectangle(f(), f(), f(), f(), f(), f(), f(), f(), f()); break;
            case 16: l.HeightMetalBrush(f(), f(), f(), f(), random() % 2 ? 0.5f : f(), f()); break;
            case 17: l.HeightRamp(f(), f(), f(), f(), f(), f(), f()); break;
            case 18: l.AngleRing(f(), f(), f(), f(), uint8_t(random() % 6)); break;
            case 19: l.LevelRectangle(f(), f(), f(), f(), f()); break;
            case 20: l.LevelEllipse(f(), f(), f(), f(), f()); break;
            case 21: l.CylinderProfile(f(), f(), f(), f(), f()); break;
            default: l.bytes.AppendByte(uint8_t(random())); break;
        }
    return Bytes(l.GetData(), l.GetData() + l.GetLength());
}

// Makes 0 to 3 edits, so about one list in four stays as it was built. The empty check in the loop
// matters because a cut can leave no bytes, and the modulo by the size would then divide by zero.
Bytes Mutated(Bytes bytes, std::mt19937& random)
{
    const int edits = int(random() % 4);
    for (int i = 0; i < edits && ! bytes.empty(); ++i)
        switch (random() % 3)
        {
            case 0: bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8)); break;
            case 1: bytes[random() % bytes.size()] = uint8_t(random()); break;
            // The new length is below the old one, so this cuts off at least one byte, often in
            // the middle of a record.
            default: bytes.resize(random() % bytes.size()); break;
        }
    return bytes;
}

// The pixels of the image that no Cell record of the list covers must keep the marker.
bool OutsideCellsUntouched(const DrawCommandList& list, const juce::Image& image)
{
    juce::RectangleList<int> cells;
    const uint8_t* data = list.GetData();
    // The step comes from the record's own size, so the loop relies on ReplaySizeAt giving at
    // least 1 for a record it accepts. A negative size ends the walk: cells behind that point do
    // not count as covered, and a replay that went on to draw there would fail the check.
    for (int64_t offset = 0; offset < list.GetLength();)
    {
        const int64_t size = DrawCommandRecords::ReplaySizeAt(data, list.GetLength(), offset);
        if (size < 0)
            break;
        // The rectangle follows the opcode as four big-endian 16-bit numbers: the bytes 0 5 0 3 0
        // 40 0 40 mean x 5, y 3, width 40, height 40.
        if (data[offset] == DrawCommandList::opCell)
            cells.add({DrawCommandRecords::ReadUInt16BE(data + offset + 1), DrawCommandRecords::ReadUInt16BE(data + offset + 3),
                       DrawCommandRecords::ReadUInt16BE(data + offset + 5), DrawCommandRecords::ReadUInt16BE(data + offset + 7)});
        offset += size;
    }
    // Each byte of a pixel is compared, as pixelStride differs between the ARGB and the
    // single-channel image.
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! cells.containsPoint({x, y}))
                for (int b = 0; b < pixels.pixelStride; ++b)
                    if (pixels.getPixelPointer(x, y)[b] != marker)
                    {
                        std::fprintf(stderr, "pixel %d,%d byte %d changed outside the cells\n", x, y, b);
                        return false;
                    }
    return true;
}

// Replays one input in both pixel formats, first as a whole list into a marked image, then cell by
// cell into small images. False means a broken bound; a memory error ends the process through the
// sanitizer instead.
bool RunOne(const Bytes& input, RasterFontCache& fonts)
{
    DrawCommandList list;
    list.bytes.AppendBytes(input.data(), int(input.size()));
    for (bool single : {false, true})
    {
        const auto format = single ? juce::Image::SingleChannel : juce::Image::ARGB;
        // The image is created uncleared, since the marker fill below sets its pixels. The
        // software type keeps them in ordinary memory, where AddressSanitizer can watch the
        // accesses.
        juce::Image image(format, imageW, imageH, false, juce::SoftwareImageType());
        {
            // The inner block closes this write access before the replay draws into the image.
            juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < imageH; ++y)
                std::memset(pixels.getLinePointer(y), marker, size_t(imageW * pixels.pixelStride));
        }
        // The marker is not renewed for the second scale. The cells are the same in both replays,
        // so the pixels outside them must still hold it after the second.
        for (float inverseScale : {1.0f, 0.5f})
        {
            RasteriseListIntoImage(list, image, inverseScale, fonts);
            if (! OutsideCellsUntouched(list, image))
                return false;
        }
        std::vector<juce::Image> images;
        std::vector<CellRect> cells;
        RasteriseListPerCell(list, images, cells, single, 1.0f, fonts, pageSide, pageSide);
        // Image i belongs to cell i, so the counts must agree before the loop below uses one index
        // for both.
        if (images.size() != cells.size())
            return false;
        // Empty images are passed over. For the others the far edges count: with a page of 64, a
        // cell at x 40 may have an image 24 wide, but not 25.
        for (size_t i = 0; i < images.size(); ++i)
            if (images[i].getWidth() > 0 && images[i].getHeight() > 0
                && (cells[i].x + images[i].getWidth() > pageSide || cells[i].y + images[i].getHeight() > pageSide))
                return false;
    }
    return true;
}
}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::mt19937 random(argc > 2 ? unsigned(std::atoi(argv[2])) : 1u);
    const bool verbose = argc > 3;
    // One cache serves all runs, so text in a later run may meet glyph data from earlier ones. To
    // repeat a failure, run the whole seed up to that number.
    RasterFontCache fonts;
    for (int i = 0; i < runs; ++i)
    {
        Bytes input;
        // One input in five is raw noise; the other four start from built records, which get
        // further into the interpreters.
        if (i % 5 == 0)
        {
            input.resize(random() % 160);
            for (auto& b : input)
                b = uint8_t(random());
            // Give the random bytes a cell to draw into.
            const uint8_t cell[9] = {1, 0, uint8_t(random() % 8), 0, uint8_t(random() % 8), 0, 40, 0, 40};
            // The cell starts at 0 to 7 and is 40 by 40. It ends at 47 at most, inside the image's
            // width of 48, but it can pass the image's height of 40.
            input.insert(input.begin(), cell, cell + 9);
        }
        else
            input = Mutated(ValidList(random), random);
        // Printed before the run, so that the last line names the run if a sanitizer stops the
        // process.
        if (verbose)
            std::fprintf(stderr, "run %d\n", i);
        if (! RunOne(input, fonts))
        {
            // Dumps the failing list as hex, so that it can be examined without the generator.
            for (uint8_t b : input)
                std::fprintf(stderr, "%02x ", b);
            std::fprintf(stderr, "run %d: a replay wrote outside its cells or its page\n", i);
            return 1;
        }
    }
    std::printf("%d lists rasterised\n", runs);
    return 0;
}
