#pragma once
// Names of scanned plug-in files: the scan id a file's result is stored under, and the test
// that keeps the maker's own instruments out of every scan.

#include <string>

// The format's name, "_", then the file name without its extension, keeping only letters,
// digits and "_-+" in their order: "My Synth (x64).dll" as VST gives "VST_MySynthx64".
std::string MakeScanId(const std::string& formatName, const std::string& fileNameWithoutExtension);

// True when the text names one of the maker's own instruments anywhere (case-sensitive).
bool IsMakerProduct(const std::string& text);
