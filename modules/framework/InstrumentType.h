#pragma once
// The instrument a tracker panel draws its beams for (the numbers are the editions' instrument codes).

#include <cstdint>

enum InstrumentType : int32_t
{
    GUITAR = 10,
    TESSALY = 30,
    VIOLIN = 100,
};
