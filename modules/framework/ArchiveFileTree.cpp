/*
 * Builds a tree of named buffers in memory and turns it into archive bytes and back. Saving runs
 * from Save through SaveTo and WriteUncompressed to the recursive WriteNode, and the plain bytes
 * are compressed only once the whole tree is written. Loading starts in OpenArchiveBuffer, which
 * checks the tag and lets ReadNode rebuild the nodes with one cursor shared by all levels.
 * WriteFile, SaveTo and OpenArchiveBuffer turn a failed allocation into a false or null result.
 */
#include "modules/framework/ArchiveFileTree.h"

#include "modules/framework/SafeFileWriter.h"

#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace
{
bool ReadInt32(ArchiveFileTree::Cursor& cursor, std::int32_t& value)
{
    // On failure neither the cursor nor the value changes.
    if (cursor.end - cursor.position < 4)
        return false;
    const std::uint8_t* p = cursor.position;
    // Put together byte by byte, so the result does not depend on the host's byte order: C0 02 00
    // 00 is 704.
    value = (std::int32_t) ((std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24));
    cursor.position += 4;
    return true;
}

std::string ReadName(ArchiveFileTree::Cursor& cursor)
{
    // Without a NUL the name takes all remaining bytes and leaves the cursor at the end, so the
    // length read that follows in ReadNode fails and the archive is refused.
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(cursor.position, 0, (size_t) (cursor.end - cursor.position)));
    const std::uint8_t* stop = nul != nullptr ? nul : cursor.end;
    std::string name(reinterpret_cast<const char*>(cursor.position), (size_t) (stop - cursor.position));
    cursor.position = nul != nullptr ? nul + 1 : cursor.end;
    return name;
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending)
{
    // The comparison below reads as many characters of text as ending has, so a shorter text must
    // be turned away first.
    if (ending.size() > text.size())
        return false;
    return std::equal(ending.rbegin(), ending.rend(), text.rbegin(), [](char a, char b) {
        // Folds ASCII letters only, whatever the locale; other bytes must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

int CompressionLevel()
{
    // This is the library's highest level as long as that is below 100.
    return std::min(100, ZSTD_maxCLevel());
}
} // namespace

// Finds or creates the node. Nodes are held by pointer, so a reference stays good while more
// entries are added.
ArchiveFileTree& ArchiveFileTree::Entry(const std::string& name)
{
    auto& slot = entries[name];
    if (slot == nullptr)
        slot = std::make_unique<ArchiveFileTree>();
    return *slot;
}

bool ArchiveFileTree::Exists(const std::string& name)
{
    return entries.count(name) != 0;
}

bool ArchiveFileTree::IsFolder(const std::string& name)
{
    if (name.empty())
        return false;
    const auto it = entries.find(name);
    // A folder that has just been opened and holds nothing yet is not reported as one until it
    // gains an entry.
    return it != entries.end() && ! it->second->entries.empty();
}

int ArchiveFileTree::ListFiles(std::vector<std::string>& list, bool, const std::string& pattern)
{
    for (const auto& entry : entries)
        if (EndsWithIgnoringCase(entry.first, pattern))
            list.push_back(entry.first);
    // Counts everything in the list, including names it held before the call: 2 old and 3 new give
    // 5.
    return (int) list.size();
}

FileTree* ArchiveFileTree::OpenFolder(const std::string& name, bool)
{
    return &Entry(name);
}

FileTree* ArchiveFileTree::OpenFolder(const std::string& name)
{
    const auto it = entries.find(name);
    return it != entries.end() ? it->second.get() : nullptr;
}

bool ArchiveFileTree::WriteFile(const std::string& name, const ByteBuffer& buffer)
{
    return WriteFile(name, buffer.GetData(), buffer.GetLength());
}

bool ArchiveFileTree::WriteFile(const std::string& name, const void* bytes, int size)
{
    try
    {
        auto& entry = Entry(name);
        // Null or empty data still leaves an empty entry behind and counts as success.
        if (bytes != nullptr && size > 0)
            entry.data.AppendBytes(bytes, size);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

std::string ArchiveFileTree::ReadFile(const std::string& name, ByteBuffer& buffer)
{
    const auto it = entries.find(name);
    if (it != entries.end() && it->second->data.GetLength() > 0)
        buffer.AppendBytes(it->second->data.GetData(), it->second->data.GetLength());
    // The result is empty for a missing entry too; Exists tells that apart from an entry without
    // data.
    return {};
}

bool ArchiveFileTree::WriteNode(ByteBuffer& out, int depth) const
{
    // The root has depth 0, so 64 levels below it are written and a 65th fails. What was appended
    // before that stays in out.
    if (depth > maxDepth)
        return false;
    out.AppendInt32((std::int32_t) entries.size());
    // The map's order makes equal trees give equal bytes, however they were filled. An entry "a"
    // with 3 bytes and no children takes 4 + 2 + 4 + 3 + 4 = 17 bytes.
    for (const auto& entry : entries)
    {
        out.AppendInt32(entryMarker);
        out.AppendString(entry.first.c_str());
        out.AppendInt32(entry.second->data.GetLength());
        out.AppendBytes(entry.second->data.GetData(), entry.second->data.GetLength());
        if (! entry.second->WriteNode(out, depth + 1))
            return false;
    }
    return true;
}

bool ArchiveFileTree::WriteUncompressed(ByteBuffer& out) const
{
    out.AppendInt32(formatTag);
    out.AppendInt32(formatVersion);
    return WriteNode(out);
}

bool ArchiveFileTree::ReadNode(Cursor& cursor, int depth)
{
    if (depth > maxDepth)
        return false;
    std::int32_t count = 0;
    if (! ReadInt32(cursor, count) || count < 0)
        return false;
    // Nothing is reserved from the count, so an absurd one simply ends in a failed read when the
    // data runs out.
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::int32_t marker = 0; // not checked: older writers may differ
        if (! ReadInt32(cursor, marker))
            return false;
        auto& entry = Entry(ReadName(cursor));
        std::int32_t length = 0;
        // The bound is checked before any byte is copied, and the negative test has to come ahead
        // of it because a negative length would pass.
        if (! ReadInt32(cursor, length) || length < 0 || length > cursor.end - cursor.position)
            return false;
        if (length > 0)
        {
            // A name repeated many times adds to one entry: grow geometrically, or a small
            // hostile archive costs a copy of the whole entry per repetition.
            if (! entry.data.HasRoom(length))
                entry.data.Extend(std::max(length, entry.data.GetCapacity()));
            entry.data.AppendBytes(cursor.position, length);
        }
        cursor.position += length;
        // The child reads on from the same cursor and leaves it at this node's next entry. The
        // depth limit also bounds the recursion.
        if (! entry.ReadNode(cursor, depth + 1))
            return false;
    }
    return true;
}

bool ArchiveFileTree::SaveTo(ByteBuffer& buffer)
{
    try
    {
        ByteBuffer plain;
        if (! WriteUncompressed(plain))
            return false;
        // The worst-case size, so that compression cannot fail for lack of room.
        const size_t bound = ZSTD_compressBound((size_t) plain.GetLength());
        std::vector<std::uint8_t> packed(bound);
        const size_t packedSize = ZSTD_compress(packed.data(), bound, plain.GetData(), (size_t) plain.GetLength(), CompressionLevel());
        // ByteBuffer lengths are ints, so a larger result could not be appended. Until this point
        // the caller's buffer is untouched.
        if (ZSTD_isError(packedSize) || packedSize > (size_t) INT_MAX)
            return false;
        buffer.AppendBytes(packed.data(), (int) packedSize);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool ArchiveFileTree::Save(const std::string& path)
{
    ByteBuffer packed;
    // Packing comes first, so a tree that cannot be stored leaves the file on disk as it was.
    if (! SaveTo(packed))
        return false;
    return ReplaceFileContents(path, packed.GetData(), (size_t) packed.GetLength());
}

std::unique_ptr<ArchiveFileTree> OpenArchiveBuffer(const void* bytes, std::size_t size)
{
    // Eight bytes cover the tag and version, which is why the two reads below need no check.
    if (bytes == nullptr || size < 8)
        return nullptr;
    ArchiveFileTree::Cursor cursor { static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size };
    std::int32_t tag = 0, version = 0;
    ReadInt32(cursor, tag);
    ReadInt32(cursor, version); // written as 514, never examined
    if (tag != ArchiveFileTree::formatTag)
        return nullptr;
    try
    {
        auto tree = std::make_unique<ArchiveFileTree>();
        // A partly read tree is dropped here, so callers get a whole tree or null. Bytes after the
        // root node are ignored.
        if (! tree->ReadNode(cursor))
            return nullptr;
        return tree;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::unique_ptr<ArchiveFileTree> OpenArchiveBuffer(const ByteBuffer& buffer)
{
    return OpenArchiveBuffer(buffer.GetData(), (size_t) buffer.GetLength());
}
