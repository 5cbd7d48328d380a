#pragma once
// A name ending in " HEX" marks what takes six string lanes: the hexaphonic edition, and the
// hexaphonic tracker whichever edition hosts it.
#include <string>

inline bool IsHexaphonicName(const std::string& name)
{
    static constexpr char kSuffix[] = " HEX";
    constexpr size_t n = sizeof(kSuffix) - 1;
    return name.size() >= n && name.compare(name.size() - n, n, kSuffix) == 0;
}
