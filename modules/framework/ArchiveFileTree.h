#pragma once

#include "app/ByteBuffer.h"
#include "modules/framework/FileTree.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// A tree of named byte buffers kept in memory and stored as one archive: a zstd frame holding
// the 32-bit little-endian values 704 and 514, then the root node: the entry count, and per
// entry (in byte-wise order of the names) the marker 1111, the name with a NUL, the data length,
// the data and the entry's own node. A file is an entry with data and no entries, a folder one
// with entries. Nothing reaches the disk until the tree is saved.
class ArchiveFileTree : public FileTree
{
public:
    static constexpr std::int32_t formatTag = 704;
    static constexpr std::int32_t formatVersion = 514;
    static constexpr std::int32_t entryMarker = 1111;
    // Nodes deeper than this below the root are neither written nor read: such data is corrupt.
    static constexpr int maxDepth = 64;

    ArchiveFileTree() = default;
    ~ArchiveFileTree() override = default;

    ArchiveFileTree(const ArchiveFileTree&) = delete;
    ArchiveFileTree& operator=(const ArchiveFileTree&) = delete;

    bool Save(const std::string& path) override;
    bool SaveTo(ByteBuffer& buffer) override;
    std::string GetRelativePath() override { return {}; }
    std::string GetFullPath() override { return {}; }
    bool Exists(const std::string& name) override;
    bool IsFolder(const std::string& name) override;
    // Names of this node's entries that end with pattern, ignoring case (an empty pattern
    // matches all), in name order; recursive is ignored.
    int ListFiles(std::vector<std::string>& list, bool recursive, const std::string& pattern) override;
    // The entry of that name, made when missing whatever create says.
    FileTree* OpenFolder(const std::string& name, bool create) override;
    // The entry of that name, or null.
    FileTree* OpenFolder(const std::string& name) override;
    bool IsValid() override { return ! entries.empty(); }
    // Appends to the entry's data (made when missing): writing a name twice appends.
    bool WriteFile(const std::string& name, const ByteBuffer& buffer) override;
    bool WriteFile(const std::string& name, const void* data, int size) override;
    // Appends the entry's data; a missing entry appends nothing and is no error.
    std::string ReadFile(const std::string& name, ByteBuffer& buffer) override;
    ByteBuffer* GetData() override { return &data; }

    // The stored form before compression (tag, version and root node). False when the tree
    // nests deeper than maxDepth, which no reader would accept.
    bool WriteUncompressed(ByteBuffer& out) const;

    // Appends this node: count, then each entry depth first.
    bool WriteNode(ByteBuffer& out, int depth = 0) const;

    struct Cursor
    {
        const std::uint8_t* position;
        const std::uint8_t* end;
    };
    // Reads a node's entries into this node. False when the data ends inside the node, a count
    // or length is negative or runs past the end, or the nesting is deeper than maxDepth.
    bool ReadNode(Cursor& cursor, int depth = 0);

    const std::map<std::string, std::unique_ptr<ArchiveFileTree>>& GetEntries() const { return entries; }

private:
    ArchiveFileTree& Entry(const std::string& name);

    std::map<std::string, std::unique_ptr<ArchiveFileTree>> entries;
    ByteBuffer data;
};

// The archive in bytes that are already decompressed, or null when they are none (fewer than
// 8 bytes, no tag 704, or a truncated or corrupt node tree).
std::unique_ptr<ArchiveFileTree> OpenArchiveBuffer(const void* bytes, std::size_t size);
std::unique_ptr<ArchiveFileTree> OpenArchiveBuffer(const ByteBuffer& buffer);
// The archive in a zstd frame, as it is stored; null when the bytes are no such archive.
std::unique_ptr<ArchiveFileTree> OpenCompressedArchive(const void* bytes, std::size_t size);
