#include "modules/framework/DataDecoding.h"

#include "app/ByteBuffer.h"
#include "modules/framework/AudioDataDecoding.h"
#include "modules/framework/XzDecoder.h"

#include <zstd.h>

#include <climits>
#include <cstring>
#include <new>

namespace
{
const char* const notEnoughMemoryToLoad = "Not enough memory to load data";
const char* const notEnoughMemory = "Not enough memory!";

// The largest content a buffer can hold: its length stays below its capacity, both 32-bit.
bool FitsBuffer(const ByteBuffer& out, unsigned long long size)
{
    return size < (unsigned long long) (INT_MAX - out.GetCapacity());
}

// Empties out and makes room for size bytes written straight into its storage.
bool PrepareStorage(ByteBuffer& out, unsigned long long size)
{
    if (! FitsBuffer(out, size))
        return false;
    try
    {
        out.Clear();
        out.Extend((int) size);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

// The decoded bytes already sit at the start of the storage: appending them onto themselves
// sets the length without another copy of the data.
void CommitStorage(ByteBuffer& out, int size)
{
    out.AppendBytes(out.GetData(), size);
}

// No zstd block (at most 128 KiB of content) takes fewer than 4 bytes, so a frame cannot
// produce more than this; a larger declared size cannot decompress and is not allocated for.
bool ZstdSizeIsPossible(const void* data, std::size_t size, unsigned long long contentSize)
{
    const size_t frameSize = ZSTD_findFrameCompressedSize(data, size);
    if (ZSTD_isError(frameSize))
        return false;
    const unsigned long long maxBlockContent = 128 * 1024;
    return contentSize <= ((unsigned long long) frameSize / 4 + 1) * maxBlockContent;
}

void DecodeRaw(std::string& error, const void* data, std::size_t size, ByteBuffer& out)
{
    if (! PrepareStorage(out, size))
    {
        error = notEnoughMemoryToLoad;
        return;
    }
    if (size > 0)
        std::memcpy(out.GetData(), data, size);
    CommitStorage(out, (int) size);
}

void DecodeZstd(std::string& error, const void* data, std::size_t size, ByteBuffer& out)
{
    const unsigned long long contentSize = ZSTD_getFrameContentSize(data, size);
    if (contentSize == ZSTD_CONTENTSIZE_UNKNOWN)
    {
        error = "Decompression size unknown.";
        return;
    }
    if (contentSize == ZSTD_CONTENTSIZE_ERROR)
    {
        error = "Unknown compression format";
        return;
    }
    if (! FitsBuffer(out, contentSize))
    {
        error = notEnoughMemory; // a size no 32-bit buffer holds, whatever the frame claims
        return;
    }
    if (! ZstdSizeIsPossible(data, size, contentSize))
    {
        error = "Impossible decompression condition";
        return;
    }
    if (! PrepareStorage(out, contentSize))
    {
        error = notEnoughMemory;
        return;
    }
    const size_t result = ZSTD_decompress(out.GetData(), (size_t) contentSize, data, size);
    if (ZSTD_isError(result) || result != contentSize)
    {
        error = "Impossible decompression condition";
        return;
    }
    CommitStorage(out, (int) contentSize);
}

void ReportXzFailure(std::string& error, unsigned long long reached)
{
    error = "Decoding failed after " + std::to_string(reached) + "bytes";
}

void DecodeXz(std::string& error, const void* data, std::size_t size, ByteBuffer& out)
{
    // Sizes are 32-bit throughout the decoder: larger inputs are not ours.
    if (size > UINT_MAX)
    {
        ReportXzFailure(error, 0);
        return;
    }
    std::uint64_t total = 0;
    if (! xzCountDecodedSize(data, (unsigned) size, total))
    {
        ReportXzFailure(error, total);
        return;
    }
    if (! PrepareStorage(out, total))
    {
        error = notEnoughMemory;
        return;
    }
    int written = (int) total;
    if (! xzDecode(data, (unsigned) size, out.GetData(), &written))
    {
        out.Clear();
        ReportXzFailure(error, (unsigned long long) written);
        return;
    }
    CommitStorage(out, written);
}
} // namespace

bool IsSizedZstdFrame(const void* data, std::size_t size)
{
    const unsigned long long contentSize = ZSTD_getFrameContentSize(data, size);
    return contentSize != ZSTD_CONTENTSIZE_UNKNOWN && contentSize != ZSTD_CONTENTSIZE_ERROR;
}

void DecodeFileData(std::string& error, const void* data, std::size_t size, int kind, ByteBuffer* out)
{
    error.clear();
    if (out == nullptr)
        return;
    if (data == nullptr)
        size = 0;
    try
    {
        switch (kind)
        {
            case dataKindZstd:
                DecodeZstd(error, data, size, *out);
                break;
            case dataKindXz:
                DecodeXz(error, data, size, *out);
                break;
            case dataKindAudio:
                DecodeAudioData(data, size, *out);
                break;
            default:
                DecodeRaw(error, data, size, *out);
                break;
        }
    }
    catch (const std::bad_alloc&)
    {
        error = kind == dataKindAudio || kind == dataKindZstd || kind == dataKindXz ? notEnoughMemory : notEnoughMemoryToLoad;
    }
}
