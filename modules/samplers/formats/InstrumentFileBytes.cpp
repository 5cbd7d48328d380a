/*
 * Reads a file whole or not at all, and places relative sample paths beside the instrument that
 * names them.
 */
#include "modules/samplers/formats/InstrumentFileBytes.h"

#include "platform/Paths.h"

#include <filesystem>
#include <fstream>

bool ReadInstrumentFileBytes(const std::string& path, std::size_t maxBytes, std::string& out)
{
    out.clear();
    std::error_code error;
    const std::filesystem::path file(path);
    if (path.empty() || ! std::filesystem::is_regular_file(file, error))
        return false;
    // The size is checked before the buffer is resized, so an oversized file costs no memory.
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > maxBytes)
        return false;
    std::ifstream stream(file, std::ios::binary);
    if (! stream)
        return false;
    out.resize((std::size_t) size);
    stream.read(out.data(), (std::streamsize) size);
    // A file that shrank after its size was taken gives fewer bytes and counts as failed.
    if ((std::size_t) stream.gcount() != size)
    {
        out.clear();
        return false;
    }
    return true;
}

std::string ResolveInstrumentSamplePath(const std::string& instrumentPath, const std::string& samplePath)
{
    if (strandel::paths::IsAbsolutePath(samplePath))
        return samplePath;
    const std::string_view name = strandel::paths::FileName(instrumentPath);
    // The folder keeps its trailing separator: /a/b.sfz with c.wav gives /a/c.wav.
    const std::string folder = instrumentPath.substr(0, instrumentPath.size() - name.size());
    if (folder.empty())
        return samplePath;
    return folder + samplePath;
}
