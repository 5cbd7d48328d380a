#pragma once

#include <memory>
#include <string>
#include <vector>

class ByteBuffer;
struct TreeTextNode;

// A folder of named files that modules and the patch code read and write without knowing where
// the files live: a folder below the user data folder (MotherFileTree) or an in-memory tree
// stored as one compressed archive (ArchiveFileTree). Modules reach file trees through the
// module API, so the order of these operations is part of that interface.
//
// A tree returned by OpenFolder belongs to the tree it was opened from and lives as long as it;
// callers never delete it.
class FileTree
{
public:
    virtual ~FileTree() = default;

    // Stores the whole tree in the file at path; false when it could not be written (the old
    // file is then left as it was).
    virtual bool Save(const std::string& path) = 0;
    // Appends the stored form of the tree; false when there is nothing that can be stored.
    virtual bool SaveTo(ByteBuffer& buffer) = 0;
    virtual std::string GetRelativePath() = 0;
    virtual std::string GetFullPath() = 0;
    virtual bool Exists(const std::string& name) = 0;
    virtual bool IsFolder(const std::string& name) = 0;
    // Appends entry names to list; returns the list's new size.
    virtual int ListFiles(std::vector<std::string>& list, bool recursive, const std::string& pattern) = 0;
    virtual FileTree* OpenFolder(const std::string& name, bool create) = 0;
    virtual FileTree* OpenFolder(const std::string& name) = 0;
    virtual bool IsValid() = 0;
    virtual bool WriteFile(const std::string& name, const ByteBuffer& buffer) = 0;
    virtual bool WriteFile(const std::string& name, const void* data, int size) = 0;
    // The file parsed as tree text, or null when it cannot be read.
    virtual std::unique_ptr<TreeTextNode> ReadTree(const std::string& name);
    // Puts the file's bytes into buffer; returns an error text, empty on success.
    virtual std::string ReadFile(const std::string& name, ByteBuffer& buffer) = 0;
    // The bytes of the tree itself taken as a file, or null.
    virtual ByteBuffer* GetData() = 0;
};
