#pragma once
// Grips and voicings in the tests' own short form: six frets from the lowest string, "x" for a
// string not played ("x 3 2 0 1 0").
#include "modules/looper/Grip.h"

#include <initializer_list>
#include <string>

namespace grip_text
{
inline Grip MakeGrip(std::initializer_list<int> frets)
{
    Grip g;
    int s = 0;
    for (int f : frets)
        if (s < Grip::kStrings)
            g[s++] = uint8_t(f);
    return g;
}

// Any six frets that index from 0: a negative fret or 255 is a string not played.
template <typename Frets>
std::string FretsText(const Frets& frets)
{
    std::string s;
    for (int i = 0; i < Grip::kStrings; ++i)
    {
        const int f = int(frets[i]);
        s += (i > 0 ? " " : "") + (f < 0 || f == Grip::kNotPlayed ? std::string("x") : std::to_string(f));
    }
    return s;
}
}
