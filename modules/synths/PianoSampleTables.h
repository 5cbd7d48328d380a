#pragma once
// The keygroup and sample tables of the two built-in pianos, compiled into the program as one zstd
// frame each ("epiano.tbl", "piano.tbl": the entry count, the entries as five 32-bit ints, the
// sample count, the 16-bit samples, all little-endian). Each is decoded once per process, at the
// first engine made (off the audio thread); the electric piano's loop cross-fade is applied then.

#include "modules/synths/engines/SampleEngineParts.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct DecodedSampleTables
{
    std::vector<sample_engine::KeyGroup> groups;
    std::vector<int16_t> samples;

    sample_engine::SampleTables View() const
    {
        return { groups.data(), int(groups.size()), samples.data(), int(samples.size()) };
    }
};

// Reads the decoded bytes of a table file; false (out untouched) when they do not hold exactly
// the entries and samples they announce.
bool ParseSampleTables(const uint8_t* bytes, std::size_t size, DecodedSampleTables& out);

// Empty tables (a silent engine) when the compiled-in file is missing or damaged.
const sample_engine::SampleTables& BuiltInEPianoTables();
const sample_engine::SampleTables& BuiltInPianoTables();
