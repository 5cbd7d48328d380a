/*
 * Finds the pixel size of a PNG, GIF or JPEG by matching the leading bytes and reading the size
 * fields directly. PNG and GIF keep the size at fixed offsets, while a JPEG needs a walk over its
 * segments until a frame header turns up. The outputs are written only on success, so a false
 * result leaves the caller's values as they were.
 */
#include "modules/framework/ImageHeader.h"

#include <cstring>

namespace
{
int BigEndian16(const uint8_t* p) noexcept { return (p[0] << 8) | p[1]; }
int LittleEndian16(const uint8_t* p) noexcept { return p[0] | (p[1] << 8); }

bool JpegSize(const uint8_t* bytes, size_t size, int& width, int& height) noexcept
{
    size_t i = 2;
    while (i + 4 <= size)
    {
        if (bytes[i] != 0xFF)
            return false;
        const uint8_t marker = bytes[i + 1];
        if (marker == 0xFF)
        {
            ++i; // fill byte
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
        {
            i += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, so a value under 2 is malformed.
        // A length of 16 at offset 2 puts the next marker at 2 + 2 + 16 = 20.
        const int length = BigEndian16(bytes + i + 2);
        if (length < 2)
            return false;
        // C4, C8 and CC lie inside this range but are not frame headers, so their bytes must not
        // be read as a size.
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader)
        {
            if (i + 9 > size)
                return false;
            height = BigEndian16(bytes + i + 5);
            width = BigEndian16(bytes + i + 7);
            return true;
        }
        i += 2 + size_t(length);
    }
    return false;
}
} // namespace

bool ReadImageHeaderSize(const uint8_t* bytes, size_t size, int& width, int& height) noexcept
{
    static const uint8_t png[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (bytes == nullptr)
        return false;
    if (size >= 24 && std::memcmp(bytes, png, 8) == 0 && std::memcmp(bytes + 12, "IHDR", 4) == 0)
    {
        const auto word = [&](size_t at) {
            return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8)
                   | uint32_t(bytes[at + 3]);
        };
        const uint32_t w = word(16), h = word(20);
        if (w > 0x7fffffff || h > 0x7fffffff)
            return false;
        width = int(w);
        height = int(h);
        return true;
    }
    if (size >= 10 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
    {
        width = LittleEndian16(bytes + 6);
        height = LittleEndian16(bytes + 8);
        return true;
    }
    if (size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return JpegSize(bytes, size, width, height);
    return false;
}
