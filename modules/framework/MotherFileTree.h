#pragma once

#include "app/ByteBuffer.h"
#include "modules/framework/FileTree.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

// A folder on disk, by default the user data folder itself. Every operation goes to the disk at
// once; Save and SaveTo have nothing to store.
class MotherFileTree : public FileTree
{
public:
    // The user data folder.
    MotherFileTree();
    // The child name of parent (an absolute name is taken as it is), made as a folder when
    // create is set and nothing exists there.
    MotherFileTree(const juce::File& parent, const std::string& name, bool create);
    ~MotherFileTree() override = default;

    MotherFileTree(const MotherFileTree&) = delete;
    MotherFileTree& operator=(const MotherFileTree&) = delete;

    bool Save(const std::string&) override { return true; }
    bool SaveTo(ByteBuffer&) override { return true; }
    std::string GetRelativePath() override;
    std::string GetFullPath() override;
    bool Exists(const std::string& name) override;
    bool IsFolder(const std::string& name) override;
    // Files and folders matching the wildcard pattern (in sub-folders too when recursive), with
    // symbolic links followed, sorted by full path ignoring case, leaving out names that start
    // with '.'; appends their paths relative to this folder.
    int ListFiles(std::vector<std::string>& list, bool recursive, const std::string& pattern) override;
    // Never null, also when nothing exists there.
    FileTree* OpenFolder(const std::string& name, bool create) override;
    FileTree* OpenFolder(const std::string& name) override;
    bool IsValid() override;
    bool WriteFile(const std::string& name, const ByteBuffer& buffer) override;
    // Replaces the file of that name. False when a folder is in the way or the write failed, in
    // which case an old file stays as it was. A size of 0 removes the file.
    bool WriteFile(const std::string& name, const void* data, int size) override;
    // Loads the file, decoding it by its extension or content.
    std::string ReadFile(const std::string& name, ByteBuffer& buffer) override;
    // The folder's own path read whole as a file, once; null when it is missing, a folder or empty.
    ByteBuffer* GetData() override;

    const juce::File& GetFolder() const { return folder; }

private:
    juce::File Child(const std::string& name) const;

    juce::File folder;
    std::unique_ptr<ByteBuffer> wholeFile;
    std::map<std::string, std::unique_ptr<MotherFileTree>> opened;
};
