#pragma once
// This machine's image decoders end the process on a malformed PNG instead of reporting it, so a
// PNG is checked whole before it reaches them: chunk lengths and checksums, the image data
// inflating to exactly the size its header declares, and only the chunks needed to draw it kept
// (no ancillary chunk can then raise a decoder warning).

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

bool IsPngSignature(const uint8_t* bytes, size_t size) noexcept;
// A clean copy of a well-formed PNG in out; false for anything malformed or larger than
// largestSide pixels on a side.
bool RebuildCheckedPng(const uint8_t* bytes, size_t size, int largestSide, juce::MemoryBlock& out);
