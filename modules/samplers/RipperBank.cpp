/*
 * Gathers stereo takes in memory, one per note and strike, and replaces the bank folder on disk
 * with them. Append grows a take block by block for as long as the key stays the same. WriteFiles
 * empties the folder first, so files of an earlier bank do not mix with the new ones.
 */
#include "modules/samplers/RipperBank.h"

#include "app/ByteBuffer.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"

#include <filesystem>
#include <system_error>

void RipperBank::Append(int32_t note, int32_t strike, const float* left, const float* right, int count)
{
    StereoSample* recording = nullptr;
    for (auto& r : recordings)
        if (r.note == note && r.strike == strike)
            recording = &r;
    if (recording == nullptr)
    {
        // push_back can move the elements, so the pointer is taken from the vector afterwards.
        recordings.push_back(StereoSample {});
        recording = &recordings.back();
        recording->note = note;
        recording->strike = strike;
    }
    // The same key as last time continues its take; playing 60, 62, 60 clears the first take of
    // 60.
    if (!hasLastKey || note != lastNote || strike != lastStrike)
    {
        recording->left.clear();
        recording->right.clear();
    }
    if (count > 0)
    {
        recording->left.insert(recording->left.end(), left, left + count);
        recording->right.insert(recording->right.end(), right, right + count);
    }
    recording->frames = int32_t(recording->left.size());
    hasLastKey = true;
    lastNote = note;
    lastStrike = strike;
}

std::string RipperBank::FilePath(int32_t note, int32_t strike)
{
    // Note 60 at strike 100 gives SampleBanks/RIP/Instrument/60_100.stereo.
    return std::string(kFolder) + "/" + std::to_string(note) + "_" + std::to_string(strike) + ".stereo";
}

void RipperBank::WriteFiles() const
{
    {
        const auto tree = OpenFileTree(kFolder, false, true);
        const std::string full = tree != nullptr ? tree->GetFullPath() : std::string();
        const juce::File folder(juce::String::fromUTF8(full.c_str()));
        // Only ever the bank folder below the data folder.
        if (full.empty() || !folder.isAChildOf(GetUserDataFile()))
            return;
        // A linked SampleBanks or RIP folder that leads out of the data folder is not emptied.
        std::error_code ec;
        const auto real = std::filesystem::weakly_canonical(std::filesystem::path(full), ec).string();
        const auto data = std::filesystem::weakly_canonical(GetUserDataFile().getFullPathName().toStdString(), ec).string();
        // The separator is part of the comparison: with the data folder /a/data, a path /a/data2/x
        // differs at that character and is refused.
        if (ec || real.compare(0, data.size() + 1, data + "/") != 0)
            return;
        std::filesystem::remove_all(std::filesystem::path(full), ec);
    }
    if (OpenFileTree(kFolder, false, true) == nullptr)
        return;
    for (const auto& r : recordings)
    {
        const std::vector<uint8_t> bytes = WriteStereoSample(r);
        ByteBuffer buffer;
        buffer.AppendBytes(bytes.data(), int(bytes.size()));
        std::string error;
        WriteDataFile(error, FilePath(r.note, r.strike).c_str(), &buffer, true);
    }
}
