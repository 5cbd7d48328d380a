#pragma once
#include "modules/looper/chords/ChordVoicing.h"

// Common shapes of 192 chords (12 roots by the 16 dictionary qualities): three voicings a name,
// four for the power chords, 588 in all, followed by an end marker without a name. Built once
// when the program starts and only read afterwards, from any thread.
struct ChordDictionary
{
    static constexpr int kVoicings = 588;

    // Fills the table; the program's start runs it, and later calls change nothing.
    static void Build();
    // The kVoicings entries in table order, then the end marker.
    static const ChordVoicing* Entries() noexcept;
    // The first entry of that name; none for any other text.
    static const ChordVoicing* Find(const char* name) noexcept;
};
