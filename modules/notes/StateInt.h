#pragma once
// An int setting of a note module's state text: the single value of a node read as a decimal
// integer (leading white space skipped, a sign accepted, characters after the number ignored).
// A value that is missing, a list, no number or beyond the int range reads as 0.

#include "app/TreeTextNode.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace notes
{
inline int ParseStateInt(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    return int(v);
}

inline int StateInt(const TreeTextNode& node)
{
    return node.GetNumChildren() == 1 ? ParseStateInt(node.GetChild(0)->GetText(false)) : 0;
}
}
