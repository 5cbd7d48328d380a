#pragma once

#include <cstddef>
#include <string>

class ByteBuffer;

// How loaded bytes become a caller's buffer.
enum DataKind
{
    dataKindRaw = 0,   // the bytes as they are
    dataKindZstd = 2,  // one zstd frame with its content size recorded
    dataKindXz = 3,    // one xz stream of LZMA2 chunks (the subset our data uses)
    dataKindAudio = 4  // audio, decoded to floats of the first channel in whole blocks of 256
};

// Decodes size bytes of the given kind into out; any other kind counts as raw. Raw, zstd and xz
// replace out's contents; audio appends. error is empty on success, else a text for the user;
// nothing throws. Sizes are trusted only as far as they fit out (a signed 32-bit length) and
// as far as the input could possibly produce them.
void DecodeFileData(std::string& error, const void* data, std::size_t size, int kind, ByteBuffer* out);

// True when the bytes start a zstd frame whose content size is recorded.
bool IsSizedZstdFrame(const void* data, std::size_t size);
