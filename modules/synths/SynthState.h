#pragma once
// Reading the built-in synths' saved states, apart from the modules so that it builds without
// JUCE (the sanitizer and fuzz programs compile it alone). Both readers take bytes from patches:
// anything gives a refusal or values within 0..1.

#include <cstdint>
#include <string>

struct TreeTextNode;

struct SynthPresetRecord
{
    static constexpr int maxParameters = 24;
    float values[maxParameters] = {};
    char name[24] = {};
};

// A stored parameter value limited to 0..1; NaN reads as 0.
float ClampedParameter(double v);

// The state text: the preset the "program" line names (-1 when it names none) and the value of
// every parameter line, in 0..1 (the last line wins when a name repeats).
struct SynthStateText
{
    int preset = -1;
    float values[SynthPresetRecord::maxParameters] = {};
    bool present[SynthPresetRecord::maxParameters] = {};
};
SynthStateText ReadSynthStateText(const TreeTextNode& tree, const std::string* parameterNames, int numParameters,
                                  const std::string* presetNames, int numPresets);

// The binary block: the preset index (signed 32-bit, little-endian), the values as 32-bit floats
// and a 24-byte name. False, and nothing written, for any other size or an index outside the
// table. The values are stored as read (the caller clamps what it keeps); the name ends at its
// first NUL and keeps no quotes or control characters.
bool ReadSynthPresetBlock(const uint8_t* bytes, int size, int numParameters, int numPresets, int& index,
                          SynthPresetRecord& record);
