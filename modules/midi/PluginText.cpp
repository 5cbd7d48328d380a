/*
 * Makes text from a plug-in fit to draw or store: Displayable walks the bytes, copying sequences
 * that SequenceLength accepts and replacing the rest, while StorableLabel leaves the work to
 * ByteBuffer.
 */
#include "modules/midi/PluginText.h"

#include "app/ByteBuffer.h"

namespace plugin_text
{
namespace
{
// The length of the valid UTF-8 sequence at s (shortest form, no surrogates), 0 if none.
int SequenceLength(const unsigned char* s, size_t left)
{
    const unsigned char c = s[0];
    int n = 0;
    uint32_t code = 0, lowest = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        n = 2, code = c & 0x1F, lowest = 0x80;
    else if ((c & 0xF0) == 0xE0)
        n = 3, code = c & 0x0F, lowest = 0x800;
    else if ((c & 0xF8) == 0xF0)
        n = 4, code = c & 0x07, lowest = 0x10000;
    else
        return 0;
    // Checked before the loop, so a sequence cut off at the end of the text is not read past its
    // last byte.
    if (size_t(n) > left)
        return 0;
    for (int i = 1; i < n; ++i)
    {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (s[i] & 0x3F);
    }
    // The bytes C0 AF would give 0x2F, below the 0x80 that two bytes must reach, so they count as
    // invalid.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}
}

std::string StorableLabel(const std::string& label)
{
    return ByteBuffer::QuotableText(label);
}

std::string Displayable(const juce::String& text, int maxCharacters)
{
    const std::string raw = text.toStdString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    std::string out;
    int characters = 0;
    for (size_t i = 0; i < raw.size() && characters < maxCharacters; ++characters)
    {
        const int n = SequenceLength(bytes + i, raw.size() - i);
        if (n == 0)
        {
            out += '?';
            // One byte is skipped, and the loop header counts the '?' as a character.
            ++i;
            continue;
        }
        if (n == 1 && (bytes[i] < 0x20 || bytes[i] == 0x7F))
            out += ' ';
        else
            out.append(raw, i, size_t(n));
        i += size_t(n);
    }
    return out;
}
}
