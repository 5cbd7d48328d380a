#pragma once
// Walking the records of a draw command list. Lists may hold bytes that module libraries appended
// themselves, so every reader measures records through here: sizes are computed in 64 bits and a
// record that would pass the end of the list ends the walk.

#include <cstdint>

namespace DrawCommandRecords
{
    // The size in bytes of the record whose opcode is at `offset`, or -1 when the record would
    // pass `length` (or cannot be measured). An unknown opcode is one byte long.
    int64_t SizeAt (const uint8_t* data, int64_t length, int64_t offset);

    // As SizeAt, for replaying lists into pixels: a Plot of no values (count 0 or less) draws
    // nothing and takes its 25 fixed bytes only.
    int64_t ReplaySizeAt (const uint8_t* data, int64_t length, int64_t offset);

    // The length of the NUL-terminated text at `offset`, or -1 when no NUL comes before `length`.
    int64_t TextLengthAt (const uint8_t* data, int64_t length, int64_t offset);

    int32_t ReadInt32 (const uint8_t* p);
    float ReadFloat (const uint8_t* p);
    int ReadUInt16BE (const uint8_t* p);
}
