#pragma once

// Hostile-input checks of the archive reader and the data decoders, shared by the regular test
// program, the sanitizer build and the libFuzzer target (plain C++, no JUCE). The first byte of
// an input chooses the reader; the rest is its data.

#include "app/ByteBuffer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/DataDecoding.h"
#include "modules/framework/XzDecoder.h"

#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace file_data_fuzz
{
using Bytes = std::vector<std::uint8_t>;

enum Reader : std::uint8_t
{
    archiveBuffer = 0,
    compressedArchive = 1,
    zstdData = 2,
    xzData = 3,
    rawData = 4,
    numReaders = 5
};

inline Bytes Plain(const ArchiveFileTree& tree)
{
    ByteBuffer out;
    tree.WriteUncompressed(out);
    return Bytes(out.GetData(), out.GetData() + out.GetLength());
}

// A tree that was read must store and read back as itself.
inline bool ArchiveRoundTrips(const ArchiveFileTree& tree)
{
    const Bytes stored = Plain(tree);
    auto again = OpenArchiveBuffer(stored.data(), stored.size());
    return again != nullptr && Plain(*again) == stored;
}

// Runs one input; false when a result breaks what the readers promise (a crash, hang or
// runaway allocation is caught by the sanitizers and the fuzzer's limits instead).
inline bool RunOne(const std::uint8_t* input, size_t size)
{
    if (size == 0)
        return true;
    const auto reader = (Reader) (input[0] % numReaders);
    const std::uint8_t* data = input + 1;
    const size_t length = size - 1;

    switch (reader)
    {
        case archiveBuffer:
        {
            auto tree = OpenArchiveBuffer(data, length);
            return tree == nullptr || ArchiveRoundTrips(*tree);
        }
        case compressedArchive:
        {
            auto tree = OpenCompressedArchive(data, length);
            return tree == nullptr || ArchiveRoundTrips(*tree);
        }
        case zstdData:
        {
            ByteBuffer out;
            std::string error;
            DecodeFileData(error, data, length, dataKindZstd, &out);
            return ! error.empty() || (unsigned long long) out.GetLength() == ZSTD_getFrameContentSize(data, length);
        }
        case xzData:
        {
            ByteBuffer out;
            std::string error;
            DecodeFileData(error, data, length, dataKindXz, &out);
            if (! error.empty())
                return error.rfind("Decoding failed after ", 0) == 0 || error == "Not enough memory!";
            int counted = 0;
            return xzDecode(data, (unsigned) length, nullptr, &counted) && counted == out.GetLength();
        }
        default:
        {
            ByteBuffer out;
            std::string error;
            DecodeFileData(error, data, length, dataKindRaw, &out);
            return error.empty() && (size_t) out.GetLength() == length && (length == 0 || std::memcmp(out.GetData(), data, length) == 0);
        }
    }
}

inline Bytes WithReader(Reader reader, const Bytes& data)
{
    Bytes input { (std::uint8_t) reader };
    input.insert(input.end(), data.begin(), data.end());
    return input;
}

inline Bytes Zstd(const Bytes& data)
{
    Bytes frame(ZSTD_compressBound(data.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), data.data(), data.size(), 3));
    return frame;
}

// Seeds of every reader: small archives (stored and compressed), zstd frames, xz streams (made
// by the given compressor, e.g. Debian's xz) and raw bytes.
inline std::vector<Bytes> MakeSeeds(const std::function<Bytes(const Bytes&)>& xz)
{
    ArchiveFileTree empty;
    ArchiveFileTree patch;
    const std::string text = "\"Song\" : Patch\n{\n   host 1 : Gain\n   {\n      gain : 0.50\n   }\n}\n";
    patch.WriteFile("song.patch", text.data(), (int) text.size());
    auto* folder = patch.OpenFolder("song", true);
    folder->WriteFile("plugin 2.bin", "\x01\x02\x03\x04\x05", 5);
    folder->OpenFolder("more", true)->WriteFile("looper 3.bin", "\x01\0\0\0", 4);

    const Bytes textBytes(text.begin(), text.end());
    Bytes mixed = textBytes;
    for (int i = 0; i < 8; ++i)
        mixed.insert(mixed.end(), textBytes.begin(), textBytes.end());
    for (int i = 0; i < 300; ++i)
        mixed.push_back((std::uint8_t) (i * 37 + (i >> 3)));

    std::vector<Bytes> seeds;
    for (const auto* tree : { &empty, &patch })
    {
        seeds.push_back(WithReader(archiveBuffer, Plain(*tree)));
        seeds.push_back(WithReader(compressedArchive, Zstd(Plain(*tree))));
    }
    seeds.push_back(WithReader(zstdData, Zstd(mixed)));
    seeds.push_back(WithReader(zstdData, Zstd({})));
    seeds.push_back(WithReader(xzData, xz(mixed)));
    seeds.push_back(WithReader(xzData, xz(textBytes)));
    seeds.push_back(WithReader(xzData, xz({})));
    seeds.push_back(WithReader(rawData, textBytes));
    return seeds;
}

// Every truncation of each seed and single-bit flips at a spread of positions; returns the
// number of inputs whose results broke a promise.
inline int RunMutations(const std::vector<Bytes>& seeds, std::uint32_t seed, int flipsPerSeed)
{
    int failed = 0;
    for (const auto& s : seeds)
    {
        for (size_t cut = 0; cut < s.size(); ++cut)
            failed += RunOne(s.data(), cut) ? 0 : 1;
        for (int i = 0; i < flipsPerSeed && s.size() > 1; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            Bytes flipped = s;
            const size_t at = 1 + (seed >> 8) % (s.size() - 1);
            flipped[at] ^= (std::uint8_t) (1u << (seed & 7));
            failed += RunOne(flipped.data(), flipped.size()) ? 0 : 1;
        }
    }
    return failed;
}
} // namespace file_data_fuzz
