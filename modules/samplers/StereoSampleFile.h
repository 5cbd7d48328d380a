#pragma once
// The raw stereo sample file (".stereo"): one recorded note as a note number, a strike level and
// two channels of 32-bit floats, all little-endian, with no magic and no sample rate:
//   int32 note, int32 strike, int32 nL, nL floats (left), int32 nR, nR floats (right).
// Plain C++ (no JUCE) so that the sanitizer build can compile the reader alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One recorded note in memory. Playback bounds use frames (the left count); the right channel
// may be shorter, and is then played within its own length.
struct StereoSample
{
    int32_t frames = 0;
    int32_t note = 0;
    int32_t strike = 0;
    std::vector<float> left, right;
};

// Reads a whole file's bytes into out. An empty text on success; otherwise why the bytes are no
// stereo sample (a header or channel cut short, a negative count or one beyond the bytes), and
// out is left empty.
std::string ReadStereoSample(const uint8_t* data, std::size_t size, StereoSample& out);

// The file's bytes for the sample: its note, strike and both channels as they are.
std::vector<uint8_t> WriteStereoSample(const StereoSample& sample);
