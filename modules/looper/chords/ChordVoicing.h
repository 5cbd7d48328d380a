#pragma once
#include "modules/looper/GuitarTuning.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct TrackEvent;
namespace juce
{
class var;
}

// One way to play a chord on six strings: a name (constant text, not owned), the fret of each
// string from the lowest (-1 for a string not played) and a label that travels with it.
struct ChordVoicing
{
    using Frets = std::array<int8_t, 6>;
    static constexpr Frets kUnplayed { -1, -1, -1, -1, -1, -1 };

    const char* name = nullptr;
    Frets frets = kUnplayed;
    std::string label;
    int32_t tag = 0;

    ChordVoicing() = default;
    ChordVoicing(const char* chordName, const Frets& f) : name(chordName), frets(f) {}
    ChordVoicing(const ChordVoicing& other, std::string text) : name(other.name), frets(other.frets), label(std::move(text)) {}
    explicit ChordVoicing(std::string text) : label(std::move(text)) {}
    ChordVoicing(const Frets& f, std::string text) : name(NameOfFrets(f)), frets(f), label(std::move(text)) {}
    ChordVoicing(const char* chordName, const Frets& f, std::string text) : name(chordName), frets(f), label(std::move(text)) {}
    ChordVoicing(const char* chordName, int a, int b, int c, int d, int e, int f)
        : name(chordName), frets { int8_t(a), int8_t(b), int8_t(c), int8_t(d), int8_t(e), int8_t(f) }
    {
    }
    // The frets of the event's notes; no string played without an event.
    explicit ChordVoicing(const TrackEvent* event);
    // An array of six frets and a label, named by its frets. Anything but an array of at least
    // seven elements gives an unplayed voicing; a fret that is no number or lies outside -1..24
    // is -1.
    explicit ChordVoicing(const juce::var& array);
    // The six frets (-1 for a string not played) and the label.
    juce::var ToVar() const;

    // The chord the played strings sound in the standard tuning; none when no string is played.
    static const char* NameOfFrets(const Frets& frets) noexcept;
    // 22 x string + fret + 2: one byte for a string and a fret from -1 to 20.
    static uint8_t PositionCode(int string, int fret) noexcept { return uint8_t(22 * string + fret + 2); }
    // Byte s (from the least significant) holds string s's position code.
    uint64_t PositionCodes() const noexcept;
    // The code of the only played string; 0 when none or several are played.
    uint8_t SinglePositionCode() const noexcept;
    bool IsSingleNote() const noexcept { return SinglePositionCode() != 0; }
    bool IsPlayed() const noexcept;
    bool HasLabel() const noexcept { return label.find_first_not_of('-') != std::string::npos; }
    int LowestFret() const noexcept;
    int LowestNote(const GuitarTuning& tuning) const noexcept;
    // Per string: 0 when neither plays, 1 when one does, else the fret difference.
    int DistanceTo(const ChordVoicing& other) const noexcept;
    // Every held way to play the same notes, cheapest first, under this voicing's name.
    std::vector<ChordVoicing> AlternativeVoicings() const;
    // The same notes held nearest to the reference's frets (its unplayed strings wanted anywhere).
    ChordVoicing NearestFingering(ChordVoicing reference) const;

    // Only the frets count.
    bool operator==(const ChordVoicing& other) const noexcept { return frets == other.frets; }
    bool operator!=(const ChordVoicing& other) const noexcept { return !(*this == other); }
};

// The suffixes of chord-dictionary names, by index.
enum DictionaryQuality : int
{
    kDictMajor = 0, kDictMinor, kDictDim, kDictAug, kDictPower, kDict7, kDictMinor7, kDictMaj7, kDictDim7,
    kDictAug7, kDict9, kDictMinor9, kDictMaj9, kDictSus2, kDictSus4, kDictAdd2,
};
constexpr int kDictionaryQualities = 16;
const char* DictionaryQualitySuffix(int quality) noexcept;

// Root and suffix of a chord name: the root is two characters when the second is '#' or 'b'.
// ("X", "Y") for a missing or empty name.
std::pair<std::string, std::string> SplitChordName(const char* name);

// Chord names with their voicings, as the live track keeps them.
using ChordMap = std::map<std::string, std::vector<ChordVoicing>>;

// Root index 0..11 from A (flats written for A#, C#, D#, F#); quality -1 for the single note of
// the root in first position, or a dictionary quality whose name is looked up in the map and
// voicing number (negative as 0) copied. Anything the map does not hold gives an unplayed
// voicing without a name.
ChordVoicing ChordMapVoicing(const ChordMap& map, int root, int quality, int number);
