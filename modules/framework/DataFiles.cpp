/*
 * Reads and writes whole files below the user data folder. Reads go through LoadFile, which picks
 * a data kind by name, then by content, and passes the raw bytes to DecodeFileData; tree text and
 * archives are then parsed from the decoded buffer. Both writers end in WriteReplacing, which
 * applies the overwrite rule before it touches the disk. LoadFile and WriteReplacing clear the
 * error text on entry, so an empty text afterwards means success.
 */
#include "modules/framework/DataFiles.h"
#include "platform/Paths.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "app/UserDataFolder.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/DataDecoding.h"
#include "modules/framework/MotherFileTree.h"
#include "modules/framework/SafeFileWriter.h"

#include <climits>
#include <new>
#include <vector>

namespace
{
std::string FullPath(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// A null path stands for the data folder itself. getChildFile returns an absolute path unchanged,
// so such a path is not confined to the data folder.
juce::File DataFile(const char* relativePath)
{
    return GetUserDataFile().getChildFile(juce::String::fromUTF8(relativePath != nullptr ? relativePath : ""));
}

// Reads the whole file; false with the error text set when it cannot.
bool ReadWholeFile(std::string& error, const juce::File& file, std::vector<std::uint8_t>& bytes)
{
    const juce::int64 size = file.getSize();
    // The read below takes an int count and the decoded buffers have int lengths, so a larger file
    // is refused before anything is allocated.
    if (size > (juce::int64) INT_MAX)
    {
        error = "Not enough memory to load data";
        return false;
    }
    juce::FileInputStream in(file);
    if (! in.openedOk())
    {
        error = "Could not load file: " + FullPath(file);
        return false;
    }
    try
    {
        bytes.resize((size_t) size);
    }
    catch (const std::bad_alloc&)
    {
        error = "Not enough memory to load data";
        return false;
    }
    // An empty file succeeds without a read. A file that shrank after its size was taken gives a
    // short read, which counts as a failure.
    if (size > 0 && in.read(bytes.data(), (size_t) size) != (int) size)
    {
        error = "Could not load file: " + FullPath(file);
        return false;
    }
    return true;
}

// The data folder's file is replaced only when allowed, and never by a partial write.
void WriteReplacing(std::string& error, const char* relativePath, const void* bytes, std::size_t size, bool overwrite, bool emptyRemoves)
{
    error.clear();
    const auto file = DataFile(relativePath);
    // A directory is refused even when overwrite is set.
    if (file.isDirectory() || (file.existsAsFile() && ! overwrite))
    {
        error = "File: " + FullPath(file) + " already exists!";
        return;
    }
    // This comes after the overwrite check, so an empty buffer cannot delete an existing file
    // unless overwrite is set. When there is no file to remove, the call succeeds and does
    // nothing.
    if (size == 0 && emptyRemoves)
    {
        if (file.existsAsFile() && ! file.deleteFile())
            error = "Could not write file: " + FullPath(file);
        return;
    }
    if (! ReplaceFileContents(FullPath(file), bytes, size))
        error = "Could not write file: " + FullPath(file);
}

std::string WithCrLfLineEndings(const std::string& text)
{
    std::string result;
    // Room for one line break in 16 characters; more breaks only cost a reallocation.
    result.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // Pairs stay pairs: in "a\r\nb" the '\r' is dropped here and the '\n' writes both
        // characters. A lone '\n' becomes a pair, while a lone '\r' is copied as it is.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the line feed that follows writes the pair
        if (c == '\n')
            result += "\r\n";
        else
            result += c;
    }
    return result;
}
} // namespace

juce::File GetUserDataFile()
{
    return juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str()));
}

int DataKindForFileName(const juce::String& fileName)
{
    // Only the end of the name counts, so "kick.wav.zst" is zstd and its content is not decoded as
    // audio.
    if (fileName.endsWithIgnoreCase(".zst"))
        return dataKindZstd;
    if (fileName.endsWithIgnoreCase(".xz"))
        return dataKindXz;
    for (const char* extension : { ".wav", ".caf", ".aif", ".mp3" })
        if (fileName.endsWithIgnoreCase(extension))
            return dataKindAudio;
    return -1;
}

void LoadFile(std::string& error, const juce::File& file, ByteBuffer* out, int* kind)
{
    error.clear();
    if (kind != nullptr)
        *kind = dataKindRaw;
    if (! file.existsAsFile())
    {
        error = "File does not exist: " + FullPath(file);
        return;
    }
    std::vector<std::uint8_t> bytes;
    if (! ReadWholeFile(error, file, bytes))
        return;

    // The name wins over the content: a zstd frame in a file named ".xz" is still decoded as xz.
    // Only names without a known extension are probed.
    int chosen = DataKindForFileName(file.getFileName());
    if (chosen < 0)
        chosen = IsSizedZstdFrame(bytes.data(), bytes.size()) ? dataKindZstd : dataKindRaw;
    // Set before decoding, so the caller learns the kind even when decoding then fails. With a
    // null out, DecodeFileData returns without an error and the call only reports the kind.
    if (kind != nullptr)
        *kind = chosen;
    DecodeFileData(error, bytes.data(), bytes.size(), chosen, out);
}

void LoadDataFile(std::string& error, const char* relativePath, ByteBuffer* out)
{
    int kind = 0;
    LoadFile(error, DataFile(relativePath), out, &kind);
}

std::unique_ptr<TreeTextNode> ReadTreeFile(const char* relativePath)
{
    ByteBuffer bytes;
    std::string error;
    LoadDataFile(error, relativePath, &bytes);
    if (! error.empty())
        return nullptr;
    return TreeTextReader::ParseText(reinterpret_cast<const char*>(bytes.GetData()), (size_t) bytes.GetLength());
}

void WriteDataFile(std::string& error, const char* relativePath, const ByteBuffer* data, bool overwrite)
{
    const bool empty = data == nullptr || data->GetLength() == 0;
    WriteReplacing(error, relativePath, empty ? nullptr : data->GetData(), empty ? 0 : (size_t) data->GetLength(), overwrite, true);
}

void WriteTextFile(std::string& error, const char* relativePath, const std::string& text, bool overwrite)
{
    const auto bytes = WithCrLfLineEndings(text);
    // The last argument keeps an empty text from removing the file; it is written with zero length
    // instead.
    WriteReplacing(error, relativePath, bytes.data(), bytes.size(), overwrite, false);
}

bool GetRelativeDataPath(const std::string& folderName, const std::string& path, std::string& relative)
{
    // Only a path rooted here can lie below the data folder ("~/..." and Windows forms cannot).
    if (! strandel::paths::IsLocalAbsolutePath(path))
        return false;
    const auto fullPath = juce::String::fromUTF8(path.c_str());
    const juce::File root(juce::String::fromUTF8(GetUserDataFolder(folderName).c_str()));
    const juce::File file(fullPath);
    // The root is not a child of itself, so a path equal to the folder gives false.
    if (! file.isAChildOf(root))
        return false;
    relative = file.getRelativePathFrom(root).toStdString();
    return true;
}

std::unique_ptr<ArchiveFileTree> OpenArchiveFile(const juce::File& file)
{
    ByteBuffer plain;
    std::string error;
    int kind = 0;
    LoadFile(error, file, &plain, &kind);
    // The archive must have come out of a zstd frame; a file that decodes without error as raw, xz
    // or audio is still refused.
    if (! error.empty() || kind != dataKindZstd)
        return nullptr;
    return OpenArchiveBuffer(plain);
}

std::unique_ptr<FileTree> OpenFileTree(const char* folder, bool archiveFile, bool create)
{
    // A null folder is handled first, so archiveFile and create have no effect with it.
    if (folder == nullptr)
        return std::make_unique<MotherFileTree>();
    if (archiveFile)
        return OpenArchiveFile(DataFile(folder));
    return std::make_unique<MotherFileTree>(GetUserDataFile(), folder, create);
}
