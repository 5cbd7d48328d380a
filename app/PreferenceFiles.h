#pragma once
// The four preference files of an instance, read from their parsed trees, and the text of the
// main one as it is written back. Plain C++ (no JUCE) so that the sanitizer build can compile the
// readers alone and feed them hostile files.

#include "render/Canvas2Style.h"

#include <map>
#include <string>

struct TreeTextNode;

struct MainPreferences
{
    float inputGain = 0.0f; // 0..1
    float gate = 0.14f;
    std::string threading;  // empty: no setting
    bool hasThreading = false;
};

// "strandel 3.txt": input gain (the stored integer / 20, limited to 0..1), gate and threading.
void ReadMainPreferences(const TreeTextNode& root, MainPreferences& preferences);
// "directories.txt": every child of a root named or typed "Directories" becomes a setting, one
// pair of surrounding quotes taken off its value.
void ReadDirectoryPreferences(const TreeTextNode& root, std::map<std::string, std::string>& settings);
// "style.txt": depth presets and the scale of a root named or typed "Style", applied in file order.
void ReadStylePreferences(const TreeTextNode& root, Canvas2::Style& style);
// "network.txt": true when a "Server" root names a server and the product is no remote edition.
bool ReadNetworkPreferences(const TreeTextNode& root, const std::string& productName);

// The text of "strandel 3.txt" (LF line ends; the writer turns them into CR LF).
std::string MainPreferencesText(float inputGain, float gate, const std::string& threading);

// Leading decimal integer or floating-point number of text; 0 when it starts with none (or, for
// the float, when a float cannot hold it).
int ParseLeadingInt(const std::string& text);
double ParseLeadingDouble(const std::string& text);
