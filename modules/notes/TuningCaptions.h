#pragma once
// The two caption rows of the microtonal panel: the scale's description (its name when it has
// none) and its note count with the keyboard mapping's name. Texts read from files can be of any
// length and any bytes: a row keeps whole UTF-8 characters only and ends in "..." when cut.

#include <array>
#include <cstddef>
#include <string>

namespace Tunings
{
struct Scale;
struct KeyboardMapping;
}

constexpr size_t kTuningCaptionChars = 40;

// At most `limit` characters of text; bytes that are no UTF-8 character are left out.
std::string CutCaption(const std::string& text, size_t limit = kTuningCaptionChars);
std::array<std::string, 2> TuningCaptionRows(const Tunings::Scale& scale, const Tunings::KeyboardMapping& mapping);
