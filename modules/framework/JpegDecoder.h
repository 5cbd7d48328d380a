#pragma once
// JPEG decoding with errors that return: the image decoder of this machine's graphics library
// ends the process on a damaged JPEG, so JPEGs are decoded here with an error handler that
// unwinds instead, and any damage (a cut file, corrupt data) gives no image.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

bool IsJpegSignature(const uint8_t* bytes, size_t size) noexcept;
// An invalid image for anything damaged or larger than largestSide on a side.
juce::Image DecodeJpeg(const uint8_t* bytes, size_t size, int largestSide);
