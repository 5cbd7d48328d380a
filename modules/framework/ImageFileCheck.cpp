/*
 * Validates a PNG held in memory and rebuilds it from the chunks that drawing needs.
 * RebuildCheckedPng walks the chunks, testing bounds, checksum and order, and copies the accepted
 * ones into a new stream while it collects the image data. Layout then works out how many bytes
 * the declared size must inflate to, and InflatesToRows compares that with the real data. The
 * output block is written only when every test has passed.
 */
#include "modules/framework/ImageFileCheck.h"

#include <cstring>

namespace
{
const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

uint32_t BigEndian32(const uint8_t* p) noexcept
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t Crc32(const uint8_t* data, size_t size) noexcept
{
    // Built once, on the first call, even if several threads arrive together. Each entry is the
    // effect of one byte value on the checksum, so the loop below handles a byte per step.
    static const auto table = [] {
        struct Table { uint32_t v[256]; } t {};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table.v[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Bytes of filtered scan lines for a pass of w × h pixels.
bool BitsPerPixel(int colourType, int bitDepth, uint64_t& bits) noexcept
{
    int channels = 0;
    bool depthOk = false;
    switch (colourType)
    {
        case 0: channels = 1; depthOk = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16; break;
        case 3: channels = 1; depthOk = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8; break;
        case 2: channels = 3; depthOk = bitDepth == 8 || bitDepth == 16; break;
        case 4: channels = 2; depthOk = bitDepth == 8 || bitDepth == 16; break;
        case 6: channels = 4; depthOk = bitDepth == 8 || bitDepth == 16; break;
        default: return false;
    }
    // For example, colour type 6 at depth 8 has 4 channels and gives 32 bits. The value counts
    // only when the result is true.
    bits = uint64_t(channels * bitDepth);
    return depthOk;
}

// The seven passes of the interlaced layout (start and step in x, then in y), or one plain pass.
const int adam7[7][4] = { { 0, 8, 0, 8 }, { 4, 8, 0, 8 }, { 0, 4, 4, 8 }, { 2, 4, 0, 4 },
                          { 0, 2, 2, 4 }, { 1, 2, 0, 2 }, { 0, 1, 1, 2 } };
const int plain[1][4] = { { 0, 1, 0, 1 } };

struct Layout
{
    uint64_t width = 0, height = 0, bitsPerPixel = 0;
    bool interlaced = false;

    // Calls row(bytes of the row with its filter byte) for every scan line, pass by pass.
    template <typename Row>
    void ForEachRow(Row&& row) const
    {
        const int (*passes)[4] = interlaced ? adam7 : plain;
        const int count = interlaced ? 7 : 1;
        for (int p = 0; p < count; ++p)
        {
            const auto& pass = passes[p];
            // Rounds up the number of pixels the pass covers. Width 5 with start 4 and step 8
            // gives (5 - 4 + 8 - 1) / 8 = 1; width 4 has none, and the test before the division
            // keeps the unsigned subtraction from wrapping.
            const uint64_t pw = width > uint64_t(pass[0]) ? (width - uint64_t(pass[0]) + uint64_t(pass[1]) - 1) / uint64_t(pass[1]) : 0;
            const uint64_t ph = height > uint64_t(pass[2]) ? (height - uint64_t(pass[2]) + uint64_t(pass[3]) - 1) / uint64_t(pass[3]) : 0;
            // A pass without columns has no rows at all, not even filter bytes. A pass without
            // lines needs no test, as the loop then doesn't run.
            if (pw == 0)
                continue;
            // Rows are padded to whole bytes: 10 pixels of 1 bit take 2 bytes, plus the filter
            // byte makes 3.
            for (uint64_t r = 0; r < ph; ++r)
                row(1 + (pw * bitsPerPixel + 7) / 8);
        }
    }

    uint64_t ImageBytes() const
    {
        uint64_t total = 0;
        ForEachRow([&](uint64_t bytes) { total += bytes; });
        return total;
    }
};

// The image data inflates to exactly the declared rows, each starting with a known filter type.
bool InflatesToRows(const juce::MemoryBlock& compressed, const Layout& layout)
{
    const uint64_t expected = layout.ImageBytes();
    juce::MemoryInputStream source(compressed, false);
    juce::GZIPDecompressorInputStream inflater(&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock rows;
    char chunk[65536];
    for (;;)
    {
        const int got = inflater.read(chunk, int(sizeof chunk));
        if (got <= 0)
            break;
        // Stops as soon as the data outgrows the declared image, so memory use is bounded by the
        // header's dimensions and not by what the stream expands to.
        if (rows.getSize() + size_t(got) > expected)
            return false;
        rows.append(chunk, size_t(got));
    }
    if (rows.getSize() != expected || ! inflater.isExhausted())
        return false;
    const auto* bytes = static_cast<const uint8_t*>(rows.getData());
    uint64_t at = 0;
    bool filtersKnown = true;
    // Steps from filter byte to filter byte. The index stays inside the block because its size was
    // just found equal to the sum of these same row lengths.
    layout.ForEachRow([&](uint64_t rowBytes) {
        filtersKnown = filtersKnown && bytes[at] <= 4;
        at += rowBytes;
    });
    return filtersKnown;
}

void AppendChunk(juce::MemoryOutputStream& out, const uint8_t* chunk, uint32_t length)
{
    out.write(chunk, size_t(length) + 12); // length, type, data, checksum
}
} // namespace

// This is looser than the full signature that RebuildCheckedPng demands, so bytes accepted here
// may still be refused there.
bool IsPngSignature(const uint8_t* bytes, size_t size) noexcept
{
    // As loosely as the decoder recognises one: "PNG" after any first byte.
    return bytes != nullptr && size >= 4 && std::memcmp(bytes + 1, "PNG", 3) == 0;
}

bool RebuildCheckedPng(const uint8_t* bytes, size_t size, int largestSide, juce::MemoryBlock& out)
{
    if (bytes == nullptr || size < 8 || std::memcmp(bytes, signature, 8) != 0)
        return false;
    juce::MemoryOutputStream rebuilt;
    rebuilt.write(signature, 8);
    juce::MemoryBlock imageData;
    Layout layout;
    bool haveHeader = false, haveEnd = false, havePalette = false;
    int colourType = 0;
    size_t at = 8;
    while (! haveEnd)
    {
        // The smallest chunk takes 12 bytes. Since at never passes size, the subtraction can't
        // wrap, and running out of data before IEND ends in refusal.
        if (size - at < 12)
            return false;
        const uint32_t length = BigEndian32(bytes + at);
        // Compares by subtracting from what is left instead of adding to at, which could overflow
        // for a huge length.
        if (length > 0x7FFFFFFFu || size - at - 12 < length)
            return false;
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = type + 4;
        // The checksum covers type and data but not the length field: 17 bytes for a header chunk
        // of 13.
        if (Crc32(type, size_t(length) + 4) != BigEndian32(data + length))
            return false;
        const bool first = at == 8;
        if (std::memcmp(type, "IHDR", 4) == 0)
        {
            // Because the header must be the first chunk, a second one is refused here too.
            if (! first || length != 13)
                return false;
            const uint32_t w = BigEndian32(data), h = BigEndian32(data + 4);
            const int bitDepth = data[8];
            colourType = data[9];
            uint64_t bits = 0;
            if (w == 0 || h == 0 || w > uint32_t(largestSide) || h > uint32_t(largestSide)
                || ! BitsPerPixel(colourType, bitDepth, bits) || data[10] != 0 || data[11] != 0 || data[12] > 1)
                return false;
            layout = Layout { w, h, bits, data[12] == 1 };
            haveHeader = true;
            AppendChunk(rebuilt, bytes + at, length);
        }
        else if (first)
            return false;
        else if (std::memcmp(type, "PLTE", 4) == 0)
        {
            // Palette entries are 3 bytes, and 256 of them make the 768 limit. The palette must
            // come once and before any image data.
            if (length == 0 || length % 3 != 0 || length > 768 || havePalette || imageData.getSize() > 0)
                return false;
            havePalette = true;
            AppendChunk(rebuilt, bytes + at, length);
        }
        else if (std::memcmp(type, "tRNS", 4) == 0)
        {
            if (imageData.getSize() > 0)
                return false;
            AppendChunk(rebuilt, bytes + at, length);
        }
        else if (std::memcmp(type, "IDAT", 4) == 0)
        {
            // The compressed stream may be split across several chunks, so the pieces are joined
            // before inflating.
            imageData.append(data, length);
            AppendChunk(rebuilt, bytes + at, length);
        }
        else if (std::memcmp(type, "IEND", 4) == 0)
        {
            if (length != 0)
                return false;
            haveEnd = true;
            AppendChunk(rebuilt, bytes + at, length);
        }
        else if ((type[0] & 0x20) == 0) // an unknown critical chunk: the image cannot be drawn
            return false;
        // Other optional chunks end up here without being copied, so they are dropped from the
        // result, as are bytes after IEND. A header chunk moves at from 8 to 33.
        at += size_t(length) + 12;
    }
    // Colour type 3 stores palette indices, so it can't be drawn without a palette.
    if (! haveHeader || imageData.getSize() == 0 || (colourType == 3 && ! havePalette))
        return false;
    if (! InflatesToRows(imageData, layout))
        return false;
    out = rebuilt.getMemoryBlock();
    return true;
}

