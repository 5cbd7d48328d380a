#pragma once

#include <cstdint>

constexpr int kGuitarStrings = 6;

// Places sounding notes on the six strings of a guitar in standard tuning (open notes 40 45 50
// 55 59 64, lowest first): every way to put the notes, ascending, on distinct ascending strings
// is tried, and the one of least cost wins. A note costs the square of its fret, and a note
// below its string's open note six frets more. notes: ascending, each once; only the six lowest
// take part. strings: per string the note placed on it or -1. Returns the least cost.
float AssignStrings(const int32_t* notes, int count, int32_t* strings);
