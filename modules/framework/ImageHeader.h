#pragma once
// The pixel size an image file declares, read from its header before anything is decoded, so that
// a hostile file cannot make the decoder allocate without bound. PNG, GIF and baseline or
// progressive JPEG.

#include <cstddef>
#include <cstdint>

// False when the bytes are none of those formats or end before the size.
bool ReadImageHeaderSize(const uint8_t* bytes, size_t size, int& width, int& height) noexcept;
