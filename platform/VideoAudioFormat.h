#pragma once
// The audio of video files (MP4, M4V, MOV, AVI): libavformat finds the first audio track of a file
// that also holds a picture track, libavcodec decodes it and libswresample makes it 32-bit float,
// at most two channels (more are mixed down), at the track's own rate. The reader decodes the whole
// track, up to a longest duration, when it is made, so its length is what the track really holds
// and reading it later touches no file. Files without pictures (plain audio files) are refused:
// their formats have readers of their own.

#include <memory>

namespace juce
{
class AudioFormat;
}

std::unique_ptr<juce::AudioFormat> CreateVideoAudioFormat(double longestSeconds);
