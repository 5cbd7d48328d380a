/*
 * Builds an instrument in memory and can parse it back. Zone, Group and Sample set their fields
 * and go through Chunk, which appends a header and zeroed data to the public string; Parse hands
 * those bytes to the reader and converts the result only when reading succeeded. The indices given
 * to Zone count the Group and Sample calls from zero, and those calls may come after the zone.
 */
#pragma once
// EXS24 files written chunk by chunk, for the tests and the fuzz seeds.

#include "modules/samplers/formats/EXSInstrument.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Chunks as the format lays them out: an 84-byte header, then the data.
class EXSWriter
{
public:
    // Only the pointer is kept, so the tag must outlive the writer; four bytes of it are copied
    // whatever they hold.
    explicit EXSWriter(const char* tag = "SOBT") : bigEndian(tag[0] == 'S'), byteOrderTag(tag) {}

    // Field offsets are from the chunk's first byte, as the format's tables give them.
    struct Fields
    {
        std::vector<std::pair<size_t, uint32_t>> words;
        std::vector<std::pair<size_t, uint8_t>> bytes;
        std::vector<std::pair<size_t, std::string>> texts;
    };

    // The size written and the bytes appended are separate so that a test can make them disagree.
    // Field offsets are not checked against the end of the chunk.
    void Chunk(int kind, uint32_t sizeField, size_t dataBytes, const std::string& name, const Fields& f = {})
    {
        const size_t at = out.size();
        out.resize(at + 84 + dataBytes, '\0');
        // Kind 1 becomes the bytes 01 00 00 00 in big-endian order and 00 00 00 01 in
        // little-endian order.
        Word(at, (uint32_t) kind << 24);
        Word(at + 4, sizeField);
        std::memcpy(&out[at + 16], byteOrderTag, 4);
        std::memcpy(&out[at + 20], name.data(), std::min<size_t>(name.size(), 64));
        for (const auto& [offset, value] : f.words)
            Word(at + offset, value);
        for (const auto& [offset, value] : f.bytes)
            out[at + offset] = (char) value;
        for (const auto& [offset, text] : f.texts)
            std::memcpy(&out[at + offset], text.data(), text.size());
    }

    void Zone(int group, int sample, int8_t volume, bool loop, int32_t loopEnd, int32_t sampleEnd)
    {
        Fields f;
        f.bytes = { { 84, 0x03 }, { 85, 60 }, { 88, (uint8_t) volume }, { 90, 48 }, { 91, 72 }, { 93, 1 }, { 94, 100 },
                    { 117, (uint8_t) (loop ? 1 : 0) } };
        f.words = { { 96, 10 }, { 100, (uint32_t) sampleEnd }, { 104, 500 }, { 108, (uint32_t) loopEnd },
                    { 172, (uint32_t) group }, { 176, (uint32_t) sample } };
        Chunk(1, 108, 108, "zone", f);
    }

    void Group(const std::string& name) { Chunk(2, 100, 100, name); }

    void Sample(const std::string& folder, const std::string& file, uint32_t sizeField = 336)
    {
        Fields f;
        f.texts = { { 164, folder } };
        // 420 is 84 + 336, the first byte after the data of a plain sample chunk, so only a larger
        // chunk has room for the file name there.
        if (sizeField > 336 && sizeField < 32768)
            f.texts.push_back({ 420, file });
        // A size field of 33104 gets 33104 - 32768 = 336 bytes of data.
        Chunk(3, sizeField, sizeField > 32768 ? sizeField - 32768 : sizeField, sizeField > 336 ? "long name" : file, f);
    }

    std::vector<SFZGroupInfo> Parse(bool* ok = nullptr) const
    {
        EXSInstrument instrument;
        const bool parsed = ParseEXSInstrument(reinterpret_cast<const uint8_t*>(out.data()), out.size(), instrument);
        if (ok != nullptr)
            *ok = parsed;
        std::vector<SFZGroupInfo> groups;
        if (parsed)
            ConvertEXSInstrument(instrument, groups);
        return groups;
    }

    std::string out;

private:
    void Word(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + (size_t) i] = (char) (bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
    }

    bool bigEndian;
    const char* byteOrderTag;
};
