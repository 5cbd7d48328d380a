#pragma once
// The effects' binary parameter record: little-endian 32-bit floats, the identifier first (rounded
// to the nearest integer, halves away from zero), then one value per parameter. Plain C++ so the
// fuzz target builds it alone.

#include <cstdint>

// Fills values[0..count) and returns true when the block is a record of exactly count values
// whose identifier rounds to id; otherwise leaves values alone and returns false.
bool ReadATKBinaryRecord(const uint8_t* bytes, int size, int id, int count, float* values);
