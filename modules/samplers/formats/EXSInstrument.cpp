/*
 * Decodes a chunked instrument file from memory and converts its zones into regions sorted by
 * group. The tag at byte 16 fixes the byte order, and ChunkBytes then applies it to every number
 * and bounds each read. Parsing collects zones, groups and samples separately; conversion links
 * them afterwards by list index, so chunks may come in any order. A failed parse leaves the result
 * empty.
 */
#include "modules/samplers/formats/EXSInstrument.h"

#include "modules/framework/GainConversions.h"

#include <algorithm>
#include <cstring>

namespace
{
// Fields of the file, bounded by its bytes: what lies past the end reads 0 or empty text.
class ChunkBytes
{
public:
    ChunkBytes(const uint8_t* d, std::size_t n, bool big) : data(d), size(n), bigEndian(big) {}

    uint32_t U32(std::size_t at) const
    {
        // Compares by subtraction after checking at, since at + 4 could wrap for a huge offset and
        // size - at could wrap for one past the end.
        if (at > size || size - at < 4)
            return 0;
        const uint8_t* p = data + at;
        return bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                         : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }

    int32_t I32(std::size_t at) const { return (int32_t) U32(at); }
    uint8_t U8(std::size_t at) const { return at < size ? data[at] : 0; }
    // Goes through int8_t to keep the sign: byte 0xFA reads as -6, which a volume needs.
    int16_t I8(std::size_t at) const { return (int16_t) (int8_t) U8(at); }

    // Up to the first NUL of the field, trailing blanks removed; empty when the field is cut short.
    std::string Text(std::size_t at, std::size_t width) const
    {
        if (at > size || size - at < width)
            return {};
        const char* p = reinterpret_cast<const char*>(data + at);
        std::size_t n = 0;
        while (n < width && p[n] != '\0')
            ++n;
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t'))
            --n;
        return std::string(p, n);
    }

private:
    const uint8_t* data;
    std::size_t size;
    bool bigEndian;
};

// Offsets count from the chunk's start, header included. The last field ends at byte 180, within
// the 188 bytes of the shortest zone chunk that the parser accepts.
EXSZone ReadZone(const ChunkBytes& b, std::size_t c)
{
    EXSZone z;
    z.number = b.I32(c + 8);
    z.name = b.Text(c + 20, 64);
    z.options = b.U8(c + 84);
    z.key = b.I8(c + 85);
    z.volume = b.I8(c + 88);
    z.keyLow = b.I8(c + 90);
    z.keyHigh = b.I8(c + 91);
    z.velocityLow = b.I8(c + 93);
    z.velocityHigh = b.I8(c + 94);
    z.sampleStart = b.I32(c + 96);
    z.sampleEnd = b.I32(c + 100);
    z.loopStart = b.I32(c + 104);
    z.loopEnd = b.I32(c + 108);
    z.loopBits = b.U8(c + 117);
    z.groupIndex = b.I32(c + 172);
    z.sampleIndex = b.I32(c + 176);
    return z;
}

EXSSample ReadSample(const ChunkBytes& b, std::size_t c, std::size_t wholeChunk)
{
    EXSSample s;
    s.number = b.I32(c + 8);
    s.name = b.Text(c + 20, 64);
    s.folder = b.Text(c + 164, 256);
    // A chunk with 336 data bytes is 420 bytes long and ends before the file name field, so the
    // sample's name serves instead. With 592 data bytes it is 676 long, which just holds the
    // 256-byte field.
    s.fileName = wholeChunk > 420 ? b.Text(c + 420, 256) : s.name;
    return s;
}
} // namespace

bool ParseEXSInstrument(const uint8_t* data, std::size_t size, EXSInstrument& out)
{
    out = {};
    // The tag occupies bytes 16 to 19, so fewer than 20 bytes cannot be identified.
    if (data == nullptr || size < 20)
        return false;
    bool bigEndian;
    if (std::memcmp(data + 16, "SOBT", 4) == 0 || std::memcmp(data + 16, "SOBJ", 4) == 0)
        bigEndian = true;
    else if (std::memcmp(data + 16, "TBOS", 4) == 0 || std::memcmp(data + 16, "JBOS", 4) == 0)
        bigEndian = false;
    else
        return false;

    const ChunkBytes b(data, size, bigEndian);
    const uint32_t firstSize = b.U32(4);
    // Chunks are gathered here and moved to out only at the end, so a bad chunk halfway through
    // leaves out empty.
    EXSInstrument read;
    // Sizes are unsigned, so every chunk moves the position on by at least its header.
    for (std::size_t pos = 0; pos + exs::headerBytes < size;)
    {
        const uint32_t signature = b.U32(pos);
        const uint32_t s = b.U32(pos + 4);
        // The 32768 is taken off only when the first chunk's size exceeds it too: with a first
        // size of 33000, a size of 33104 becomes 336. Otherwise the size is used as it stands.
        const std::size_t dataSize = (s > 32768 && firstSize > 32768) ? s - 32768 : s;
        // The low four bits of the signature's top byte choose the kind of chunk; other kinds are
        // stepped over by their size.
        switch ((signature >> 24) & 0x0F)
        {
            case 1:
                if (dataSize < 104)
                    return false;
                read.zones.push_back(ReadZone(b, pos));
                break;
            case 2:
                read.groups.push_back({ b.I32(pos + 8), b.Text(pos + 20, 64) });
                break;
            case 3:
                if (dataSize != 336 && dataSize != 592 && dataSize != 600)
                    return false;
                read.samples.push_back(ReadSample(b, pos, exs::headerBytes + dataSize));
                break;
            default:
                break;
        }
        // Tested before the step, so pos is never moved by a size larger than the bytes left. The
        // chunk just read is kept, and parsing still succeeds.
        if (dataSize >= size - pos)
            break;
        pos += exs::headerBytes + dataSize;
    }
    out = std::move(read);
    return true;
}

void ConvertEXSInstrument(const EXSInstrument& instrument, std::vector<SFZGroupInfo>& groups)
{
    // One pass over the zones, each into its group's bucket (the order within a group kept): a
    // walk of every zone per group takes minutes on a large file.
    groups.reserve(groups.size() + instrument.groups.size());
    // Zone group indices count from this file's first group: with two groups already present,
    // index 1 goes to groups[3].
    const std::size_t first = groups.size();
    for (const auto& g : instrument.groups)
        groups.push_back({ g.name, {} });
    for (const auto& zone : instrument.zones)
    {
        if (zone.groupIndex < 0 || (std::size_t) zone.groupIndex >= instrument.groups.size())
            continue;
        // The reference stays valid because no group is added during this loop.
        SFZGroupInfo& group = groups[first + (std::size_t) zone.groupIndex];
        SFZRegionInfo r;
        const bool named = zone.sampleIndex >= 0 && (std::size_t) zone.sampleIndex < instrument.samples.size();
        // A zone with an invalid sample index still becomes a region, with "/" as its sample path.
        r.sample = named ? instrument.samples[(std::size_t) zone.sampleIndex].folder + "/"
                               + instrument.samples[(std::size_t) zone.sampleIndex].fileName
                         : "/";
        r.zoneOption = zone.options & 1;
        r.keyCentre = zone.key;
        r.keyLow = zone.keyLow;
        r.keyHigh = zone.keyHigh;
        r.velocityLow = zone.velocityLow;
        r.velocityHigh = zone.velocityHigh;
        r.start = zone.sampleStart;
        r.end = zone.sampleEnd;
        // The volume is limited to -100..32 dB before conversion, whatever the file's signed byte
        // holds.
        r.gain = DBToGain(std::clamp<float>(zone.volume, -100.0f, 32.0f), -100.0f);
        if (zone.loopBits & 1)
        {
            r.loopStart = zone.loopStart;
            // A loop may not run past the sample's end: loopEnd 5000 with sampleEnd 4800 gives
            // 4800.
            r.loopEnd = std::min(zone.loopEnd, zone.sampleEnd);
        }
        group.regions.push_back(std::move(r));
    }
}
