#pragma once
// Reads the whole of an instrument file (SFZ text, an EXS24 instrument, a region list), bounded.

#include <cstddef>
#include <string>

// True with the file's bytes when path names a regular file of at most maxBytes that reads in
// full; false, out empty, for a missing file, a folder, a larger file or a failed read.
bool ReadInstrumentFileBytes(const std::string& path, std::size_t maxBytes, std::string& out);

// A sample path from an instrument file as a file to open: an absolute path stays, a relative one
// is taken inside the folder of the instrument file.
std::string ResolveInstrumentSamplePath(const std::string& instrumentPath, const std::string& samplePath);
