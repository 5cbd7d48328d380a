/*
 * Builds the two caption rows by copying text one whole UTF-8 character at a time, so neither a
 * stray byte nor a cut leaves half a character in a row. Both rows pass through the same cutter,
 * which asks the length helper at each position.
 */
#include "modules/notes/TuningCaptions.h"

#include "modules/notes/Tunings.h"

namespace
{
// The length of the well-formed UTF-8 character at text[i], 0 when there is none.
size_t CharacterLength(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // Leads 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 lie past U+10FFFF.
    // The size test must come before the loop reads the following bytes.
    if (n == 0 || (n == 2 && lead < 0xC2) || (n == 4 && lead > 0xF4) || i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return n;
}
}

std::string CutCaption(const std::string& text, size_t limit)
{
    std::string shown;
    size_t characters = 0;
    for (size_t i = 0; i < text.size();)
    {
        const size_t n = CharacterLength(text, i);
        if (n == 0)
        {
            ++i;
            continue;
        }
        // Tested only once another valid character is found, so 40 characters stay whole and 41
        // become 40 plus the dots.
        if (characters == limit)
            return shown + "...";
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown.append(text, i, n);
        if (n == 1 && c < 0x20)
            shown.back() = ' '; // a control character would break the row
        ++characters;
        i += n;
    }
    return shown;
}

std::array<std::string, 2> TuningCaptionRows(const Tunings::Scale& scale, const Tunings::KeyboardMapping& mapping)
{
    std::string second = std::to_string(scale.count) + " NOTES";
    if (!mapping.name.empty())
        second += " - " + mapping.name;
    return { CutCaption(scale.description.empty() ? scale.name : scale.description), CutCaption(second) };
}
