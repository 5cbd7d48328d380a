/*
 * Turns an older patch file into an XML document and its state texts into bytes, checking sizes
 * and depth before JUCE does the costly work. ReadDocument tests the file's size, loads the text,
 * has NestingIsShallow scan it without recursion, and only then parses. DecodeState stands apart
 * and is applied to each module's state during the import. The functions share no state.
 */
#include "app/OpatchImport.h"

#include <cstring>

namespace opatch
{
bool NestingIsShallow(const juce::String& text)
{
    int depth = 0;
    auto p = text.getCharPointer();
    // When the end mark never comes, this stops at the end of the text, which also ends the scan.
    const auto skipPast = [&p](const char* end) {
        const int length = int(std::strlen(end));
        while (!p.isEmpty() && p.compareUpTo(juce::CharPointer_ASCII(end), length) != 0)
            ++p;
        if (!p.isEmpty())
            p += length;
    };
    while (!p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        ++p;
        if (p.compareUpTo(juce::CharPointer_ASCII("!--"), 3) == 0)
            skipPast("-->");
        else if (p.compareUpTo(juce::CharPointer_ASCII("![CDATA["), 8) == 0)
            skipPast("]]>");
        else if (*p == '!' || *p == '?')
            skipPast(">");
        else if (*p == '/')
        {
            --depth;
            skipPast(">");
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            juce::juce_wchar quote = 0, last = 0;
            while (!p.isEmpty())
            {
                const auto c = *p;
                ++p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                last = c;
            }
            // The character before the closing bracket tells a self-closing tag, which adds no
            // depth. The 64th open level passes, the 65th is refused.
            if (last != '/' && ++depth > kMaxNesting)
                return false;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> ReadDocument(const juce::File& file)
{
    if (file.getSize() > kMaxFileBytes)
        return nullptr;
    const auto text = file.loadFileAsString();
    if (!NestingIsShallow(text))
        return nullptr;
    return juce::parseXML(text);
}

bool DecodeState(const juce::String& text, juce::MemoryBlock& out)
{
    out.reset();
    if (text.length() <= 2)
        return false;
    const int dot = text.indexOfChar('.');
    // One to ten digits may precede the dot, so the number fits 64 bits.
    if (dot <= 0 || dot > 10)
        return false;
    const auto count = text.substring(0, dot);
    if (!count.containsOnly("0123456789"))
        return false;
    const juce::int64 declared = count.getLargeIntValue();
    // Six bits per character after the dot.
    const juce::int64 room = (juce::int64(text.length() - dot - 1) * 6) / 8;
    if (declared > room)
        return false;
    if (!out.fromBase64Encoding(text))
    {
        out.reset();
        return false;
    }
    return true;
}
} // namespace opatch
