/*
 * Maps the file-tree interface straight onto one path on disk, which may turn out to be a folder,
 * a file or nothing. Names are resolved against that path by Child. Subfolders opened through
 * OpenFolder are kept and owned by this object, and GetData keeps the bytes it has read, while the
 * other reads and writes go to the disk on each call.
 */
#include "modules/framework/MotherFileTree.h"

#include "app/UserDataFolder.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/SafeFileWriter.h"

#include <algorithm>
#include <climits>

MotherFileTree::MotherFileTree() : folder(juce::String::fromUTF8(GetUserDataFolder().c_str()))
{
}

MotherFileTree::MotherFileTree(const juce::File& parent, const std::string& name, bool create)
    : folder(name.empty() ? parent : parent.getChildFile(juce::String::fromUTF8(name.c_str())))
{
    // A plain file already at this path is left alone, and IsValid then reports false.
    if (create && ! folder.exists())
        folder.createDirectory();
}

juce::File MotherFileTree::Child(const std::string& name) const
{
    return name.empty() ? folder : folder.getChildFile(juce::String::fromUTF8(name.c_str()));
}

std::string MotherFileTree::GetRelativePath()
{
    return folder.getRelativePathFrom(GetUserDataFile()).toStdString();
}

std::string MotherFileTree::GetFullPath()
{
    return folder.getFullPathName().toStdString();
}

bool MotherFileTree::Exists(const std::string& name)
{
    return Child(name).exists();
}

bool MotherFileTree::IsFolder(const std::string& name)
{
    // An empty name is refused here, although Exists takes it to mean this folder itself.
    return ! name.empty() && Child(name).isDirectory();
}

int MotherFileTree::ListFiles(std::vector<std::string>& list, bool recursive, const std::string& pattern)
{
    auto found = folder.findChildFiles(juce::File::findFilesAndDirectories, recursive,
                                       juce::String::fromUTF8(pattern.c_str()), juce::File::FollowSymlinks::noCycles);
    // The directory search promises no order, so sorting keeps listings repeatable.
    std::sort(found.begin(), found.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
    });
    for (const auto& file : found)
        if (! file.getFileName().startsWithChar('.'))
            list.push_back(file.getRelativePathFrom(folder).toStdString());
    // Counts the whole list, including what the caller had in it: 2 earlier entries and 3 new ones
    // return 5.
    return (int) list.size();
}

FileTree* MotherFileTree::OpenFolder(const std::string& name, bool create)
{
    // The same name gives the same object, which lives as long as this tree, so callers must not
    // delete it. A folder first opened without create can still be made by a later call that sets
    // it.
    auto& tree = opened[name];
    if (tree == nullptr)
        tree = std::make_unique<MotherFileTree>(folder, name, create);
    else if (create && ! tree->folder.exists())
        tree->folder.createDirectory();
    return tree.get();
}

FileTree* MotherFileTree::OpenFolder(const std::string& name)
{
    return OpenFolder(name, false);
}

bool MotherFileTree::IsValid()
{
    return folder.isDirectory();
}

bool MotherFileTree::WriteFile(const std::string& name, const ByteBuffer& buffer)
{
    return WriteFile(name, buffer.GetData(), buffer.GetLength());
}

bool MotherFileTree::WriteFile(const std::string& name, const void* data, int size)
{
    const auto file = Child(name);
    if (file.isDirectory())
        return false;
    // Null data or a negative size also means removal, and removing a file that does not exist
    // succeeds.
    if (size <= 0 || data == nullptr)
        return ! file.existsAsFile() || file.deleteFile();
    return ReplaceFileContents(file.getFullPathName().toStdString(), data, (size_t) size);
}

std::string MotherFileTree::ReadFile(const std::string& name, ByteBuffer& buffer)
{
    std::string error;
    int kind = 0;
    LoadFile(error, Child(name), &buffer, &kind);
    return error;
}

ByteBuffer* MotherFileTree::GetData()
{
    // Only a successful read is kept. After a failure the next call tries the disk again; after a
    // success, later changes to the file are not seen.
    if (wholeFile == nullptr)
    {
        if (! folder.existsAsFile() || folder.getSize() == 0)
            return nullptr;
        juce::MemoryBlock bytes;
        // ByteBuffer takes its length as an int, so anything above 2147483647 bytes is refused
        // before loading. The size is tested again afterwards because the file can change between
        // the two steps.
        if (folder.getSize() > (juce::int64) INT_MAX || ! folder.loadFileAsData(bytes) || bytes.getSize() == 0)
            return nullptr;
        wholeFile = std::make_unique<ByteBuffer>();
        wholeFile->AppendBytes(bytes.getData(), (int) bytes.getSize());
    }
    return wholeFile.get();
}
