/*
 * Loads an instrument file from disk and appends its groups. Reading and parsing must both succeed
 * before groups is touched, and sample folders are repaired before conversion because that step
 * fixes the regions' paths.
 */
#include "modules/samplers/formats/EXSInstrument.h"

#include "modules/samplers/formats/InstrumentFileBytes.h"

#include <filesystem>

namespace
{
// The library moved; a sample not found in its stored folder is looked for at the new place.
void RepairFolder(EXSSample& sample)
{
    // The error code overload reports an inaccessible path as "not a regular file" instead of
    // throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::path(sample.folder + "/" + sample.fileName), error))
        return;
    static const std::string oldPlace = "/Library/GarageBand/";
    static const std::string newPlace = "/Library/Application Support/GarageBand/";
    // The search resumes behind the inserted text, so replaced parts are not scanned again. The
    // new folder is not checked for existence.
    for (std::size_t at = sample.folder.find(oldPlace); at != std::string::npos;
         at = sample.folder.find(oldPlace, at + newPlace.size()))
        sample.folder.replace(at, oldPlace.size(), newPlace);
}
} // namespace

bool ReadEXSInstrument(const std::string& path, std::vector<SFZGroupInfo>& groups)
{
    std::string bytes;
    if (! ReadInstrumentFileBytes(path, exs::maxFileBytes, bytes))
        return false;
    EXSInstrument instrument;
    if (! ParseEXSInstrument(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), instrument))
        return false;
    for (auto& sample : instrument.samples)
        RepairFolder(sample);
    ConvertEXSInstrument(instrument, groups);
    return true;
}

bool ListEXSGroups(const std::string&, std::vector<SFZGroupInfo>&)
{
    return false;
}
