// What the sanitizer build leaves out: the JUCE-based audio decoding and file replacement, which
// the fuzzed readers never reach.
#include "modules/framework/AudioDataDecoding.h"
#include "modules/framework/SafeFileWriter.h"

void DecodeAudioData(const void*, std::size_t, ByteBuffer&)
{
}

bool ReplaceFileContents(const std::string&, const void*, std::size_t)
{
    return false;
}
