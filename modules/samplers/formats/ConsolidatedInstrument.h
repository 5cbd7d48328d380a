#pragma once
// Consolidated CAF instruments: one CAF file holding all samples of an instrument one after another,
// and a region list that names each sample by the fingerprint of its first 2048 frames. The import
// finds every listed sample's position in the file and makes regions that play the file from there.

#include "modules/samplers/formats/ConsolidatedRegionList.h"

#include <atomic>
#include <string>
#include <vector>

namespace juce
{
class AudioFormatManager;
}

// Appends the groups of the CAF file's region list (found in listFolder, which ends with a
// separator; empty for none) and returns true when groups holds at least one group afterwards.
// progress receives the scan's percentage (0..100) as it goes.
bool ImportConsolidatedInstrument(const std::string& cafPath, const std::string& listFolder,
                                  std::vector<SFZGroupInfo>& groups, juce::AudioFormatManager& formats,
                                  std::atomic<float>& progress);

// The scan: the fingerprint of every 2048 frames at each 256-frame step of the file's first channel;
// where one equals a record's levels exactly, positions gets the record's two bytes and the levels.
void LocateConsolidatedRegions(const std::string& cafPath, juce::AudioFormatManager& formats,
                               const std::vector<ConsolidatedRecord>& records, ConsolidatedPositionMap& positions,
                               std::atomic<float>& progress);

// The user data folder's "Consolidated" sub-folder with a trailing separator; empty when it is missing.
std::string FindConsolidatedRegionFolder();
