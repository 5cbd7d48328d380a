/*
 * Walks a PNG chunk by chunk, copying what it accepts unchanged into a new stream while gathering
 * the image data for a trial inflation. RebuildCheckedPng drives it: the header gives the exact
 * byte count the pixels must inflate to, later chunks are tested against what has been seen so
 * far, and InflatesTo compares the real count at the end. The caller's block is assigned only
 * after every test has passed, so a false result leaves it as it was.
 */
#include "modules/framework/PngCheck.h"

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
uint64_t PassBytes(uint64_t w, uint64_t h, uint64_t bitsPerPixel) noexcept
{
    // An interlaced pass without pixels has no filter bytes either, so it must add nothing rather
    // than h bytes.
    if (w == 0 || h == 0)
        return 0;
    // A line is one filter byte plus its pixels rounded up to whole bytes: 10 pixels at 1 bit need
    // (10 + 7) / 8 = 2 bytes, so 3 per line.
    return h * (1 + (w * bitsPerPixel + 7) / 8);
}

// False for a depth the colour type does not allow, such as type 3 at 16 bits; bits must not be
// used then. Type 6 at 8 bits gives 4 × 8 = 32.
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
    bits = uint64_t(channels * bitDepth);
    return depthOk;
}

uint64_t ExpectedImageBytes(uint64_t w, uint64_t h, uint64_t bits, bool interlaced) noexcept
{
    if (! interlaced)
        return PassBytes(w, h, bits);
    // The seven passes of the interlaced layout: start and step in x and y.
    static const int passes[7][4] = { { 0, 8, 0, 8 }, { 4, 8, 0, 8 }, { 0, 4, 4, 8 }, { 2, 4, 0, 4 },
                                      { 0, 2, 2, 4 }, { 1, 2, 0, 2 }, { 0, 1, 1, 2 } };
    uint64_t total = 0;
    for (const auto& p : passes)
    {
        // Rounds up the columns this pass has. For w = 5 the second pass (start 4, step 8) has (5
        // - 4 + 7) / 8 = 1; for w = 4 the test gives 0 and keeps the unsigned subtraction from
        // wrapping.
        const uint64_t pw = w > uint64_t(p[0]) ? (w - uint64_t(p[0]) + uint64_t(p[1]) - 1) / uint64_t(p[1]) : 0;
        const uint64_t ph = h > uint64_t(p[2]) ? (h - uint64_t(p[2]) + uint64_t(p[3]) - 1) / uint64_t(p[3]) : 0;
        total += PassBytes(pw, ph, bits);
    }
    return total;
}

bool InflatesTo(const juce::MemoryBlock& compressed, uint64_t expected)
{
    juce::MemoryInputStream source(compressed, false);
    juce::GZIPDecompressorInputStream inflater(&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    char chunk[65536];
    uint64_t total = 0;
    for (;;)
    {
        const int got = inflater.read(chunk, int(sizeof chunk));
        if (got <= 0)
            break;
        total += uint64_t(got);
        // Stops at the first piece past the limit, so a small file that inflates enormously costs
        // little extra work and no large allocation.
        if (total > expected)
            return false;
    }
    return total == expected && inflater.isExhausted();
}

void AppendChunk(juce::MemoryOutputStream& out, const uint8_t* chunk, uint32_t length)
{
    out.write(chunk, size_t(length) + 12); // length, type, data, checksum
}
} // namespace

bool IsPngSignature(const uint8_t* bytes, size_t size) noexcept
{
    return bytes != nullptr && size >= 8 && std::memcmp(bytes, signature, 8) == 0;
}

bool RebuildCheckedPng(const uint8_t* bytes, size_t size, int largestSide, juce::MemoryBlock& out)
{
    if (! IsPngSignature(bytes, size))
        return false;
    juce::MemoryOutputStream rebuilt;
    rebuilt.write(signature, 8);
    juce::MemoryBlock imageData;
    uint64_t expected = 0;
    bool haveHeader = false, haveEnd = false, havePalette = false;
    int colourType = 0;
    size_t at = 8;
    while (! haveEnd)
    {
        // The subtraction cannot wrap: at starts at 8, within the checked size, and moves on only
        // by lengths found to fit.
        if (size - at < 12)
            return false;
        const uint32_t length = BigEndian32(bytes + at);
        // Compared by subtraction, since adding length to at could overflow where size_t has 32
        // bits.
        if (length > 0x7FFFFFFFu || size - at - 12 < length)
            return false;
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = type + 4;
        if (Crc32(type, size_t(length) + 4) != BigEndian32(data + length))
            return false;
        const bool first = at == 8;
        if (std::memcmp(type, "IHDR", 4) == 0)
        {
            if (! first || length != 13)
                return false;
            const uint32_t w = BigEndian32(data), h = BigEndian32(data + 4);
            const int bitDepth = data[8];
            colourType = data[9];
            uint64_t bits = 0;
            if (w == 0 || h == 0 || w > uint32_t(largestSide) || h > uint32_t(largestSide)
                || ! BitsPerPixel(colourType, bitDepth, bits) || data[10] != 0 || data[11] != 0 || data[12] > 1)
                return false;
            expected = ExpectedImageBytes(w, h, bits, data[12] == 1);
            haveHeader = true;
            AppendChunk(rebuilt, bytes + at, length);
        }
        else if (first)
            return false;
        else if (std::memcmp(type, "PLTE", 4) == 0)
        {
            // Three bytes per entry and at most 256 entries make 768; a second palette, or one
            // after image data, is refused.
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
            // The compressed stream may be cut between chunks at any byte, so the pieces are
            // joined before inflating.
            imageData.append(data, length);
            AppendChunk(rebuilt, bytes + at, length);
        }
        else if (std::memcmp(type, "IEND", 4) == 0)
        {
            if (length != 0)
                return false;
            // Ends the loop, so bytes after this chunk are never copied.
            haveEnd = true;
            AppendChunk(rebuilt, bytes + at, length);
        }
        else if ((type[0] & 0x20) == 0) // an unknown critical chunk: the image cannot be drawn
            return false;
        // Other ancillary chunks, whose type starts with a lower-case letter (bit 0x20 set),
        // arrive here without having been copied.
        at += size_t(length) + 12;
    }
    if (! haveHeader || imageData.getSize() == 0 || (colourType == 3 && ! havePalette))
        return false;
    if (! InflatesTo(imageData, expected))
        return false;
    out = rebuilt.getMemoryBlock();
    return true;
}
