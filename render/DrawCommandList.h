#pragma once
// The recorded drawing of one texture layer: one-byte opcodes with their operands in a ByteBuffer.
// Drawing calls append records here; pixels are made only when the atlas places the texture.

#include "app/ByteBuffer.h"

#include <cstdint>

struct DrawCommandList
{
    // UniformFlags bits: the layer does not vary along x (each row one colour) or along y.
    static constexpr int32_t uniformAlongX = 1;
    static constexpr int32_t uniformAlongY = 2;

    ByteBuffer bytes;
    bool changed = false;                                 // the texture must be rasterised again
    int32_t UniformFlags = uniformAlongX | uniformAlongY;  // nothing drawn yet: uniform both ways

    // Empties the list, keeping its storage; a cleared list counts as changed.
    void Clear()
    {
        bytes.Clear();
        changed = true;
        UniformFlags = uniformAlongX | uniformAlongY;
    }

    int GetLength() const { return bytes.GetLength(); }
    const uint8_t* GetData() const { return bytes.GetData(); }
};
