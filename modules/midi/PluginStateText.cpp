/*
 * Checks plug-in state names and inline state blocks taken from patch text, and decodes a block
 * only once its count, length and characters agree.
 */
#include "modules/midi/PluginStateText.h"

#include <cstring>

namespace
{
// JUCE's six-bit alphabet for MemoryBlock::toBase64Encoding.
const char* const kAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
// Longer than any state a patch text holds inline; keeps the count's arithmetic small.
constexpr size_t kMaxDigits = 9;
}

namespace plugin_state
{
bool IsBareFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos
           && name.find("..") == std::string::npos;
}

bool DecodeInline(const std::string& text, juce::MemoryBlock& out)
{
    const size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot > kMaxDigits)
        return false;
    size_t count = 0;
    for (size_t i = 0; i < dot; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        count = count * 10 + size_t(text[i] - '0');
    }
    const size_t chars = text.size() - dot - 1;
    // Six bits per character, rounded up: 10 bytes are 80 bits, and 85 / 6 gives 14 characters.
    if (chars != (count * 8 + 5) / 6)
        return false;
    // strchr also finds the terminating zero, so a zero byte needs its own test.
    for (size_t i = dot + 1; i < text.size(); ++i)
        if (text[i] == '\0' || std::strchr(kAlphabet, text[i]) == nullptr)
            return false;
    juce::MemoryBlock decoded;
    if (!decoded.fromBase64Encoding(juce::StringRef(text.c_str())) || decoded.getSize() != count)
        return false;
    // out is replaced only here, after the last check.
    out = std::move(decoded);
    return true;
}
}
