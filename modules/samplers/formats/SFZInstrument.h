#pragma once
// SFZ instruments by path: the six built into the program, or a file on disk.

#include "modules/samplers/formats/SFZText.h"

#include <string>
#include <vector>

// Appends the instrument's groups; always true (a caller tells a failed read by no new groups).
// "/Velmora/Cello.sfz", "/Velmora/Sax.sfz", "/Velmora/Brass.sfz", "/Velmora/Bassoon.sfz",
// "/Velmora/Flute.sfz" and "/Velmora/Clarinet.sfz", compared exactly, are the built-in texts;
// every other path is read from disk (text above 32 MB, a missing file or a folder read as empty
// text), and its relative sample paths are taken inside the file's folder.
bool ReadSFZInstrument(const std::string& path, std::vector<SFZGroupInfo>& groups, SFZReadReport* report = nullptr);

namespace sfz
{
constexpr std::size_t maxTextBytes = 32u << 20;
}
