/*
 * Turns an embedded compressed table into keygroups and samples: find the resource, decompress it,
 * check and parse the bytes, then keep the result in a function-local static. Callers share one
 * view per piano, and a failure on the way leaves that piano's tables empty.
 */
#include "modules/synths/PianoSampleTables.h"

#include "app/ByteBuffer.h"
#include "app/EmbeddedResources.h"
#include "modules/framework/DataDecoding.h"
#include "modules/synths/engines/mdaEPiano.h"

namespace
{
int32_t TableInt32(const uint8_t* b)
{
    // Widened to unsigned before shifting, so a top byte of 128 or more cannot overflow an int;
    // four bytes of 255 give -1, which the count checks refuse.
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

DecodedSampleTables Decode(const char* identifier)
{
    DecodedSampleTables tables;
    const EmbeddedResource resource = FindEmbeddedResource(identifier);
    if (resource.data == nullptr || resource.size <= 0)
        return tables;
    std::string error;
    ByteBuffer bytes;
    DecodeFileData(error, resource.data, std::size_t(resource.size), dataKindZstd, &bytes);
    if (error.empty())
        ParseSampleTables(bytes.GetData(), std::size_t(bytes.GetLength()), tables);
    return tables;
}
}

// The size must match exactly: 2 groups and 3 samples take 4 + 40 + 4 + 6 = 54 bytes, and one byte
// more or less is refused.
bool ParseSampleTables(const uint8_t* bytes, std::size_t size, DecodedSampleTables& out)
{
    if (bytes == nullptr || size < 8)
        return false;
    const int32_t numGroups = TableInt32(bytes);
    if (numGroups < 0 || numGroups > 1024 || size < 8 + std::size_t(numGroups) * 20)
        return false;
    const uint8_t* p = bytes + 4;
    std::vector<sample_engine::KeyGroup> groups(static_cast<size_t>(numGroups));
    for (auto& g : groups)
    {
        g = { TableInt32(p), TableInt32(p + 4), TableInt32(p + 8), TableInt32(p + 12), TableInt32(p + 16) };
        p += 20;
    }
    const int32_t numSamples = TableInt32(p);
    p += 4;
    if (numSamples < 0 || std::size_t(p - bytes) + std::size_t(numSamples) * 2 != size)
        return false;
    std::vector<int16_t> samples(static_cast<size_t>(numSamples));
    for (auto& s : samples)
    {
        s = int16_t(uint16_t(p[0] | p[1] << 8));
        p += 2;
    }
    // Moved out after the last check, so a refusal leaves out as it was.
    out.groups = std::move(groups);
    out.samples = std::move(samples);
    return true;
}

const sample_engine::SampleTables& BuiltInEPianoTables()
{
    static const DecodedSampleTables decoded = [] {
        DecodedSampleTables t = Decode("epiano_tbl");
        // Rewrites the samples in place, so it belongs inside the one-time initialiser, before the
        // tables become const.
        mdaEPiano::CrossFadeLoops(t.groups.data(), int(t.groups.size()), t.samples.data(), int(t.samples.size()));
        return t;
    }();
    // The view points into the vectors of decoded; both are static, so the pointers stay valid for
    // later callers.
    static const sample_engine::SampleTables view = decoded.View();
    return view;
}

const sample_engine::SampleTables& BuiltInPianoTables()
{
    static const DecodedSampleTables decoded = Decode("piano_tbl");
    static const sample_engine::SampleTables view = decoded.View();
    return view;
}
