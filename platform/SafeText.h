#pragma once
#include <juce_core/juce_core.h>

#include <string>

namespace strandel
{
// Outside bytes (patch texts, host states, file contents) as a JUCE string. JUCE reads past the
// end of malformed UTF-8, so bytes that are not valid UTF-8 become '?' first.
inline juce::String TextFromBytes(const std::string& bytes)
{
    if (juce::CharPointer_UTF8::isValidString(bytes.c_str(), int(bytes.size())))
        return juce::String::fromUTF8(bytes.data(), int(bytes.size()));
    std::string ascii = bytes;
    for (auto& c : ascii)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0')
            c = '?';
    return juce::String::fromUTF8(ascii.data(), int(ascii.size()));
}
}
