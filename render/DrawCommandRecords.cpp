/*
 * Measures and decodes the records of a draw command list, so that a reader can step from one
 * opcode to the next without reading past the end. SizeAt takes the size from a fixed table where
 * the opcode has one; otherwise it makes sure the record's head fits before the count or text
 * behind it is read. Sizes and offsets are in bytes, and -1 means that no whole record can be
 * measured there. Nothing is kept between calls, so the caller advances its own offset by the
 * returned size.
 */
#include "render/DrawCommandRecords.h"

#include "render/DrawCommandList.h"

#include <cstring>

namespace DrawCommandRecords
{
    int32_t ReadInt32 (const uint8_t* p)
    {
        // Assembled from unsigned bytes, so the shift by 24 cannot overflow a signed int and the
        // byte order of the machine does not matter: FE FF FF FF gives -2.
        const uint32_t u = uint32_t (p[0]) | (uint32_t (p[1]) << 8) | (uint32_t (p[2]) << 16) | (uint32_t (p[3]) << 24);
        int32_t v;
        std::memcpy (&v, &u, sizeof v);
        return v;
    }

    float ReadFloat (const uint8_t* p)
    {
        const int32_t bits = ReadInt32 (p);
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }

    int ReadUInt16BE (const uint8_t* p) { return (int (p[0]) << 8) | int (p[1]); }

    int64_t TextLengthAt (const uint8_t* data, int64_t length, int64_t offset)
    {
        // When a record's head ends exactly at the end of the list, the text offset equals the
        // length; this test catches that before memchr.
        if (offset < 0 || offset >= length)
            return -1;
        const void* nul = std::memchr (data + offset, 0, size_t (length - offset));
        return nul == nullptr ? -1 : static_cast<const uint8_t*> (nul) - (data + offset);
    }

    namespace
    {
        int64_t FixedSize (uint8_t op)
        {
            using L = DrawCommandList;
            switch (op)
            {
                case L::opCell: return 9;
                case L::opSetColour: return 5;
                case L::opRectangle:
                case L::opLine:
                case L::opEllipse:
                case L::opLevelRectangle:
                case L::opLevelEllipse:
                case L::opCylinderProfile: return 21;
                case L::opRoundedRectangle:
                case L::opHeightMetalBrush: return 25;
                case L::opPieSegment:
                case L::opHeightRamp: return 29;
                case L::opColourWheel: return 13;
                case L::opKeyboardShading: return 17;
                case L::opHeightRectangle: return 37;
                case L::opAngleRing: return 18;
                // 0 is not a size here: it tells SizeAt that the opcode is variable or unknown.
                default: return 0;
            }
        }

        // The bytes a record needs before its variable part can be read.
        int64_t HeadSize (uint8_t op)
        {
            using L = DrawCommandList;
            switch (op)
            {
                case L::opSetGradient: return 2;
                case L::opText: return 19;
                case L::opSvgPath: return 17;
                case L::opPlot: return 25;
                case L::opPolyline: return 3;
                case L::opBitmap: return 9;
                default: return 1;
            }
        }

        int64_t VariableSize (const uint8_t* data, int64_t length, int64_t offset)
        {
            using L = DrawCommandList;
            const uint8_t* r = data + offset;
            switch (r[0])
            {
                // Opcode, count, four floats and the radial byte make 19; each stop adds four
                // colour bytes and a position, so three stops take 34.
                case L::opSetGradient: return 19 + 5 * int64_t (r[1]);
                case L::opText:
                {
                    const int64_t n = TextLengthAt (data, length, offset + 19);
                    return n < 0 ? -1 : 20 + n;
                }
                case L::opSvgPath:
                {
                    const int64_t n = TextLengthAt (data, length, offset + 17);
                    return n < 0 ? -1 : 18 + n;
                }
                case L::opPlot:
                {
                    const int64_t n = ReadInt32 (r + 21);
                    return n < 0 ? -1 : 25 + 4 * n;
                }
                // Seven fixed bytes and two floats a point: 100 points take 807.
                case L::opPolyline: return 7 + 8 * int64_t (ReadUInt16BE (r + 1));
                case L::opBitmap:
                {
                    // A bitmap with no pixels is written as 0 by 0; treat any non-positive side alike.
                    const int64_t w = ReadInt32 (r + 1), h = ReadInt32 (r + 5);
                    if (w <= 0 || h <= 0)
                        return 9;
                    if (w > length || h > length || w * h > length)
                        return -1;  // larger than any list, and the product stays in range
                    return 9 + 4 * w * h;
                }
                default: return 1;
            }
        }
    }

    int64_t SizeAt (const uint8_t* data, int64_t length, int64_t offset)
    {
        if (data == nullptr || offset < 0 || offset >= length)
            return -1;
        const uint8_t op = data[offset];
        int64_t size = FixedSize (op);
        if (size == 0)
        {
            // VariableSize reads counts and sides from the head without checking, so a head cut
            // off by the end must be turned away first.
            if (offset + HeadSize (op) > length)
                return -1;
            size = VariableSize (data, length, offset);
        }
        // Fixed-size records get their only length check here, since the head test above is
        // skipped for them.
        return size < 0 || size > length - offset ? -1 : size;
    }

    int64_t ReplaySizeAt (const uint8_t* data, int64_t length, int64_t offset)
    {
        constexpr int64_t plotHead = 25;
        // SizeAt gives -1 for a negative count, which would end the walk; here such a Plot takes
        // 25 bytes and the records behind it are still reached.
        if (data != nullptr && offset >= 0 && offset < length && data[offset] == DrawCommandList::opPlot
            && length - offset >= plotHead && ReadInt32 (data + offset + 21) <= 0)
            return plotHead;
        return SizeAt (data, length, offset);
    }
}
