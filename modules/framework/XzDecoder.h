#pragma once

#include <cstdint>

// Decoder for the xz streams our data is stored in: one block of LZMA2 chunks with the
// properties lc 3, lp 0, pb 2. Headers, check fields and the index are not examined; the
// output is its own dictionary, so the whole result must fit in the caller's buffer.
//
// With output null only the unpacked sizes are added up into *outputSize. With output set,
// *outputSize is the capacity on entry and the number of bytes written on return (on failure:
// the bytes of the chunks completed so far). True when the stream decoded to its end.
// The decoder keeps all its state on the stack, so decodes may run on several threads at once.
bool xzDecode(const void* data, unsigned size, std::uint8_t* output, int* outputSize);

// The counting pass with a 64-bit total, so callers can refuse streams that declare more than
// their buffers can hold. A chunk whose payload runs past the end of the data fails here.
bool xzCountDecodedSize(const void* data, unsigned size, std::uint64_t& total);
