#pragma once

#include <memory>

namespace juce
{
class AudioFormat;
}

// The ".mp3" format ("MP3 file"): MPEG audio layers 1 to 3 decoded by libmpg123 behind JUCE's
// reader interface, in 32-bit floats, gapless where the encoder recorded its delay and padding.
// The length comes from a scan of every frame, so a damaged or missing length header cannot make
// a reader promise samples the stream does not hold. A stream without a frame within the first
// kMp3FrameSearchBytes bytes after its tags is refused, and so is one that changes rate or channel
// count: reading past such a change fails.
std::unique_ptr<juce::AudioFormat> CreateMpg123AudioFormat();

// How far the reader searches for a frame before giving up, at the start and after damage.
constexpr long kMp3FrameSearchBytes = 65536;
