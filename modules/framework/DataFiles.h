#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

class ArchiveFileTree;
class ByteBuffer;
class FileTree;
struct TreeTextNode;

// File access below the user data folder. Every function reports through its error text (empty
// on success) and never throws; paths in the texts are full paths.

// folder null: the user data folder itself. archiveFile: the archive stored in the file folder
// (a path below the data folder, or absolute), null when it is none. Otherwise the data
// sub-folder folder, made when create is set.
std::unique_ptr<FileTree> OpenFileTree(const char* folder, bool archiveFile, bool create);

// The archive stored in file (a zstd frame), or null.
std::unique_ptr<ArchiveFileTree> OpenArchiveFile(const juce::File& file);

juce::File GetUserDataFile();

// Reads file whole and decodes it into out by its extension (".zst", ".xz", ".wav", ".caf",
// ".aif", ".mp3", ignoring case) or, for others, as a zstd frame when it starts one with its
// size recorded, else raw. kind receives the kind chosen (0 when the file could not be read).
void LoadFile(std::string& error, const juce::File& file, ByteBuffer* out, int* kind);
// LoadFile of the data folder's child relativePath.
void LoadDataFile(std::string& error, const char* relativePath, ByteBuffer* out);
// The data folder's file relativePath parsed as tree text; null when it cannot be loaded.
std::unique_ptr<TreeTextNode> ReadTreeFile(const char* relativePath);

// Write the data folder's file relativePath. An existing file is replaced only when overwrite
// is set; a failed write leaves it as it was. An empty buffer removes the file. Text lines are
// written with CR LF endings, as plain 8-bit text.
void WriteDataFile(std::string& error, const char* relativePath, const ByteBuffer* data, bool overwrite);
void WriteTextFile(std::string& error, const char* relativePath, const std::string& text, bool overwrite);

// When path is absolute and lies inside the data sub-folder folderName (at any depth): relative
// receives its path relative to that folder and the result is true; else false, relative
// unchanged.
bool GetRelativeDataPath(const std::string& folderName, const std::string& path, std::string& relative);

// The kind LoadFile chooses by a file name alone; -1 when only the content can tell.
int DataKindForFileName(const juce::String& fileName);
