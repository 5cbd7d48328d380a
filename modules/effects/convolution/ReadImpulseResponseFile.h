#pragma once
// Reads an audio file (any format of the program's list: WAV, AIFF, FLAC, Ogg Vorbis, MP3) as an
// impulse response: under 30 seconds at its own rate, at most 384000 Hz, and no more channels or
// samples than its bytes can hold. On failure the response and rate are left as they were.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

bool ReadImpulseResponseFile(const juce::File& file, juce::AudioBuffer<float>& response, int& rate);
// The same checks on bytes in memory (for the fuzz target and tests).
bool ReadImpulseResponseData(const void* data, size_t size, juce::AudioBuffer<float>& response, int& rate);

enum class ImpulseResponseRead
{
    read,      // the response and rate hold the file
    notOpened, // no format reader opens it (or the file is missing)
    refused,   // opened, but its header is implausible or reading failed
};
// The same checks, with the outcome told apart. A positive cutSeconds keeps that many seconds of
// a longer file instead of refusing it for its length.
ImpulseResponseRead ReadImpulseResponse(const juce::File& file, juce::AudioBuffer<float>& response, int& rate,
                                        double cutSeconds);
ImpulseResponseRead ReadImpulseResponse(const void* data, size_t size, juce::AudioBuffer<float>& response, int& rate,
                                        double cutSeconds);
