#pragma once
// Draw command lists as text, one record a line: the opcode's name and its operands (floats with
// nine significant digits, colours as RRGGBBAA, texts quoted), so that recipe tests can compare
// and print what a texture recorded.

#include "render/DrawCommandList.h"
#include "render/DrawCommandRecords.h"

#include <cstdio>
#include <string>
#include <vector>

namespace draw_record_dump
{
struct Layout
{
    int op;
    const char* name;
    const char* operands;  // f float, i int32, b byte, u uint16 BE, c colour, s text
};

inline const Layout* Find(int op)
{
    static const Layout layouts[] = {
        {1, "Cell", "uuuu"}, {5, "SetColour", "c"}, {6, "SetGradient", "bffffb"},
        {11, "Rectangle", "fffff"}, {13, "Line", "fffff"}, {14, "Ellipse", "fffff"},
        {15, "Text", "ffffbbs"}, {16, "RoundedRectangle", "ffffff"}, {17, "SvgPath", "ffffs"},
        {18, "Plot", "fffffi"}, {19, "PieSegment", "fffffff"}, {30, "Polyline", "uf"}, {43, "Bitmap", "ii"},
        {76, "ColourWheel", "fff"}, {77, "KeyboardShading", "iiff"}, {116, "HeightRectangle", "fffffffff"},
        {117, "HeightMetalBrush", "ffffff"}, {118, "HeightRamp", "fffffff"}, {122, "AngleRing", "ffffb"},
        {123, "LevelRectangle", "fffff"}, {124, "LevelEllipse", "fffff"}, {125, "CylinderProfile", "fffff"},
    };
    for (const Layout& l : layouts)
        if (l.op == op)
            return &l;
    return nullptr;
}

inline std::string Float(float f)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(f));
    return text;
}

// One line per record; the counted tails (gradient stops, plot values, points, pixels) follow
// their count. A record that would pass the end is shown as "truncated" and ends the dump.
inline std::vector<std::string> Lines(const DrawCommandList& list)
{
    using namespace DrawCommandRecords;
    std::vector<std::string> lines;
    const uint8_t* data = list.GetData();
    const int64_t length = list.GetLength();
    for (int64_t offset = 0; offset < length;)
    {
        const int64_t size = SizeAt(data, length, offset);
        if (size < 0)
        {
            lines.push_back("truncated");
            break;
        }
        const uint8_t* r = data + offset;
        const Layout* layout = Find(r[0]);
        if (layout == nullptr)
        {
            lines.push_back("byte " + std::to_string(r[0]));
            offset += 1;
            continue;
        }
        std::string line = layout->name;
        const uint8_t* p = r + 1;
        int32_t lastCount = 0;
        for (const char* o = layout->operands; *o != 0; ++o)
        {
            line += ' ';
            char hex[16];
            switch (*o)
            {
                case 'f': line += Float(ReadFloat(p)); p += 4; break;
                case 'i': lastCount = ReadInt32(p); line += std::to_string(lastCount); p += 4; break;
                case 'b': lastCount = *p; line += std::to_string(*p); p += 1; break;
                case 'u': lastCount = ReadUInt16BE(p); line += std::to_string(lastCount); p += 2; break;
                case 'c':
                    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
                    line += hex;
                    p += 4;
                    break;
                case 's':
                    line += '"' + std::string(reinterpret_cast<const char*>(p)) + '"';
                    p += std::string(reinterpret_cast<const char*>(p)).size() + 1;
                    break;
            }
        }
        if (r[0] == DrawCommandList::opSetGradient)
            for (int i = 0; i < r[1]; ++i, p += 5)
            {
                char stop[32];
                std::snprintf(stop, sizeof stop, " %d%%:%02x%02x%02x%02x", p[0], p[1], p[2], p[3], p[4]);
                line += stop;
            }
        if (r[0] == DrawCommandList::opPlot || r[0] == DrawCommandList::opPolyline)
        {
            const int values = r[0] == DrawCommandList::opPlot ? lastCount : 2 * ReadUInt16BE(r + 1);
            for (int i = 0; i < values; ++i, p += 4)
                line += ' ' + Float(ReadFloat(p));
        }
        if (r[0] == DrawCommandList::opBitmap)
            line += " +" + std::to_string(size - 9) + " bytes";
        lines.push_back(line);
        offset += size;
    }
    return lines;
}

inline std::string Text(const DrawCommandList& list)
{
    std::string text;
    for (const std::string& line : Lines(list))
        text += line + '\n';
    return text;
}

// FNV-1a, for short snapshots of long dumps.
inline uint64_t Hash(const std::string& text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}
}
