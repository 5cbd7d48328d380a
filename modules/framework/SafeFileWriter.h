#pragma once

#include <cstddef>
#include <string>

// Replaces the file at path with the bytes: they go to a hidden temporary file in the same
// folder first, which is then renamed over the target, so a failed write (disk full, a folder
// that cannot be written) leaves the old file as it was. False on any failure.
bool ReplaceFileContents(const std::string& path, const void* data, std::size_t size);
