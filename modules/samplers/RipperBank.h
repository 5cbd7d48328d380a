#pragma once
// The Ripper's sample bank: one stereo recording per (note, strike level), written as ".stereo"
// files into the data folder "SampleBanks/RIP/Instrument/". Not thread-safe: one thread owns it
// (the Ripper's bank worker).

#include "modules/samplers/StereoSampleFile.h"

#include <cstdint>
#include <string>
#include <vector>

class RipperBank
{
public:
    static constexpr const char* kFolder = "SampleBanks/RIP/Instrument";

    RipperBank() { recordings.reserve(128); }

    // Appends count samples of each channel to the recording of (note, strike). A key other than
    // the previous append's starts its recording anew, so a note played again replaces its take.
    void Append(int32_t note, int32_t strike, const float* left, const float* right, int count);

    // Deletes the bank folder with everything in it (links are removed, never followed), makes it
    // again and writes one "<note>_<strike>.stereo" per recording. A file that cannot be written
    // is passed over. The folder's name is fixed and the file names come from integers only.
    void WriteFiles() const;

    const std::vector<StereoSample>& Recordings() const { return recordings; }

    // "<note>_<strike>.stereo" below the bank folder, relative to the data folder.
    static std::string FilePath(int32_t note, int32_t strike);

private:
    std::vector<StereoSample> recordings;
    bool hasLastKey = false;
    int32_t lastNote = 0, lastStrike = 0;
};
