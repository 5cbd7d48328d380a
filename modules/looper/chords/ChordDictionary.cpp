#include "modules/looper/chords/ChordDictionary.h"

#include <array>
#include <cstring>

namespace chord_dictionary
{
struct Row
{
    const char* name;
    int8_t frets[6];
};

// Made by resources/tools/MakeChordDictionary.cpp; the names are constant text the entries share.
constexpr Row kRows[] = {
#include "modules/looper/chords/ChordDictionaryRows.inc"
};
static_assert(std::size(kRows) == ChordDictionary::kVoicings);

using Table = std::array<ChordVoicing, ChordDictionary::kVoicings + 1>;

// Made on first use under the language's guard, so a reader that comes before the program's
// start has run Build still finds the whole table.
const Table& TheTable()
{
    static const Table table = [] {
        Table t;
        for (size_t i = 0; i < std::size(kRows); ++i)
        {
            ChordVoicing::Frets frets;
            std::copy(std::begin(kRows[i].frets), std::end(kRows[i].frets), frets.begin());
            t[i] = ChordVoicing(kRows[i].name, frets);
        }
        t.back() = ChordVoicing(nullptr, ChordVoicing::Frets { 0, 0, 0, 0, 0, 0 });
        return t;
    }();
    return table;
}

// The program's start builds the dictionary before any of its threads runs.
[[maybe_unused]] const bool built = (ChordDictionary::Build(), true);
} // namespace chord_dictionary

void ChordDictionary::Build()
{
    chord_dictionary::TheTable();
}

const ChordVoicing* ChordDictionary::Entries() noexcept
{
    return chord_dictionary::TheTable().data();
}

const ChordVoicing* ChordDictionary::Find(const char* name) noexcept
{
    if (name == nullptr)
        return nullptr;
    for (const ChordVoicing* entry = Entries(); entry->name != nullptr; ++entry)
        if (std::strcmp(entry->name, name) == 0)
            return entry;
    return nullptr;
}
