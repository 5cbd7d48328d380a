#pragma once

#include <memory>

namespace juce
{
class AudioFormat;
}

// The ".mp3" format ("MP3 file"): MPEG audio layers 1 to 3 decoded by libmpg123 behind JUCE's
// reader interface, in 32-bit floats, gapless where the encoder recorded its delay and padding.
// The length comes from a scan of every frame, so a damaged or missing length header cannot make
// a reader promise samples the stream does not hold. The frame search gives up after 64 KiB
// without a frame (past the tags at the start, or after damage): a stream that starts with more
// junk is refused, a damaged one ends there. A stream ends, too, where its rate or channel count
// changes or where its info frame says it does (files joined end to end give their first part).
std::unique_ptr<juce::AudioFormat> CreateMpg123AudioFormat();
