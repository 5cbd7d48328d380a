#pragma once
// What a module is constructed from: its section of the patch text and/or its binary state.
// Either may be missing; a module restores itself from the tree first, else from the bytes.

#include <cstdint>

struct TreeTextNode;

struct ByteRange
{
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;

    int Size() const { return begin != nullptr && end > begin ? int(end - begin) : 0; }
};

struct LoadData
{
    const TreeTextNode* tree = nullptr;
    const ByteRange* bytes = nullptr;

    bool HasTree() const { return tree != nullptr; }
    bool HasBytes() const { return bytes != nullptr && bytes->begin != nullptr; }
};
