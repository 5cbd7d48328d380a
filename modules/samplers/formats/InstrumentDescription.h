#pragma once
// Instrument descriptions: a small tree text that names source instruments (".sfz" and ".exs"
// files) and builds layers from their groups, each bound to a note range, a strike range and an
// articulation:
//
//   Name : Instrument {
//       source : "Soft.sfz"
//       Soft : Layer {
//           pitch : 36..60
//           strike : 0..100
//           program : "Sustain"
//           articulation : legato
//       }
//   }
//
// One entry a line: a word token runs on over blanks (an unquoted Legato Forte is one label).
//
// The text parse is plain C++ (no JUCE) and apart from the source reads, so that the sanitizer
// build can compile it alone; the reads come in through a callback.

#include "modules/samplers/formats/SFZRegionInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct DescriptionLayer
{
    enum Articulation : int32_t { any = 0, staccato = 1, legato = 2 };

    std::string program;                    // the source group label it copies
    int32_t noteLow = 0, noteHigh = 0;      // low included, high excluded
    int32_t strikeLow = 0, strikeHigh = 0;  // low included, high excluded
    int32_t articulation = any;
    // Read and kept; playback applies none of them.
    float gain = 1.0f;
    double attackSeconds = 0.0, delaySeconds = 0.0;
    std::vector<SFZRegionInfo> regions;
};

// The description in text order: sources and layer blocks interleave, as a layer takes its group
// from the sources named before it.
struct DescriptionEntry
{
    bool isSource = false;
    std::string sourcePath; // quotes removed; as written (a relative path is the caller's to place)
    DescriptionLayer layer; // program and ranges; no regions yet
};

namespace description
{
constexpr std::size_t maxTextBytes = 32u << 20; // larger descriptions read as missing
constexpr int maxLayers = 256;                  // later layer blocks are passed over
constexpr int maxSources = 256;
}

// The text without its first and last character when it is at least two characters long and
// both are double quotes; otherwise the text unchanged.
std::string StripQuotes(const std::string& text);

// "36..84": two unsigned integers separated by any run of blanks and dots (each held to the
// int32 range). A value shorter than four characters gives 0 and 0.
void ReadDescriptionRange(const std::string& value, int32_t& low, int32_t& high);

enum class SourceKind { none, sfz, exs };
// By the path's extension, ignoring case; none for any other.
SourceKind SourceKindOf(const std::string& path);

// Reads the entries after the header (a token, ":", "Instrument", "{") until a "}" or the end.
// False, out empty, for an empty text or a wrong header. Malformed entries and layer blocks that
// do not parse are passed over.
bool ParseInstrumentDescription(std::string_view text, std::vector<DescriptionEntry>& out);

// Appends the source's groups; false when it could not be read.
using DescriptionSourceReader = std::function<bool(const std::string& path, SourceKind kind,
                                                   std::vector<SFZGroupInfo>& groups)>;

// Walks the entries in order: sources are read (other extensions passed over; once one has
// failed, later ones are not read) and each layer takes a copy of the regions of the last group
// read so far whose label equals its program (none: no regions). True when every source read
// that was attempted succeeded.
bool BuildDescriptionLayers(const std::vector<DescriptionEntry>& entries, const DescriptionSourceReader& read,
                            std::vector<DescriptionLayer>& layers);
