#pragma once
// This machine's PNG decoder ends the process on a malformed file instead of reporting it, so a
// PNG is checked whole before it reaches it: chunk lengths and checksums, the image data
// inflating to exactly the rows its header declares with known filter types, and only the chunks
// needed to draw it kept (no ancillary chunk can then raise a decoder warning).

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// True for whatever the decoder would take for a PNG.
bool IsPngSignature(const uint8_t* bytes, size_t size) noexcept;
// A clean copy of a well-formed PNG in out; false for anything malformed or larger than
// largestSide pixels on a side.
bool RebuildCheckedPng(const uint8_t* bytes, size_t size, int largestSide, juce::MemoryBlock& out);

