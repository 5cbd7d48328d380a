#pragma once
// What a module is constructed from: its section of the patch text and/or its binary state.
// Either may be missing; a module restores itself from the tree first, else from the bytes.

#include <cstdint>

class FileTree;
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
    // The patch's module folder: the binary entries modules wrote there when the patch was saved
    // (null when the state does not come from a patch archive).
    FileTree* folder = nullptr;

    bool HasTree() const { return tree != nullptr; }
    bool HasBytes() const { return bytes != nullptr && bytes->begin != nullptr; }
};
