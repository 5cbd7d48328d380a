/*
 * Reads a chord name as text: the root comes from its first two characters, the quality from its
 * ending. The two functions work independently and share no state, so a name without a valid root
 * still gets a quality.
 */
#include "modules/looper/livetrack/LiveTrackChordNames.h"
#include "modules/looper/chords/ChordVoicing.h"

#include <cstring>

int ChordRootOfName(const char* name) noexcept
{
    if (name == nullptr)
        return -1;
    int root = -1;
    switch (name[0])
    {
        case 'C': root = 0; break;
        case 'D': root = 2; break;
        case 'E': root = 4; break;
        case 'F': root = 5; break;
        case 'G': root = 7; break;
        case 'A': root = 9; break;
        case 'B': root = 11; break;
        default: return -1;
    }
    // Adding 11 lowers by a semitone without going negative: "Cb" gives (0 + 11) % 12 = 11.
    if (name[1] == 'b')
        root = (root + 11) % 12;
    else if (name[1] == '#')
        root = (root + 1) % 12;
    return root;
}

int ChordQualityOfName(const char* name) noexcept
{
    // The first match wins, so longer endings stand before those they contain: "Cdim" also ends in
    // "m", and "Am7" in "7".
    static constexpr struct
    {
        const char* suffix;
        int quality;
    } kSuffixes[] = {
        { "add2", kDictAdd2 }, { "sus4", kDictSus4 }, { "sus2", kDictSus2 }, { "maj9", kDictMaj9 },
        { "m9", kDictMinor9 }, { "9", kDict9 },       { "aug7", kDictAug7 }, { "dim7", kDictDim7 },
        { "maj7", kDictMaj7 }, { "m7", kDictMinor7 }, { "7", kDict7 },       { "5", kDictPower },
        { "aug", kDictAug },   { "dim", kDictDim },   { "m", kDictMinor },
    };
    if (name == nullptr)
        return kDictMajor;
    const size_t length = std::strlen(name);
    for (const auto& s : kSuffixes)
    {
        const size_t n = std::strlen(s.suffix);
        if (length >= n && std::strcmp(name + length - n, s.suffix) == 0)
            return s.quality;
    }
    return kDictMajor;
}
