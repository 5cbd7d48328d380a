#pragma once
// How the chord dictionary's rows are made from the standard tuning and the chord formulas. The
// tool that writes modules/looper/chords/ChordDictionaryRows.inc and the test that checks the
// kept file both compile these rules, so the file can always be made again from them.
#include <array>
#include <string>
#include <vector>

namespace chord_dictionary_rules
{
constexpr int kStrings = 6;
constexpr int kHighestFret = 16;
constexpr int kQualities = 16;

struct Row
{
    std::string name;
    std::array<int, kStrings> frets {}; // -1 for a string not played
};

// Semitones over the root of each dictionary quality, in the dictionary's quality order.
const std::vector<int>& Tones(int quality);

// Pitch class (C = 0) of the dictionary's root r, in table order from "G#".
int RootPitchClass(int root);

// Whether the frets make a candidate of the chord: 2 to 6 strings at frets 0..16 with at most
// one muted string between played ones, the lowest note the root, the pitch classes exactly the
// tones, and one hand holding the notes placed in string order.
bool IsCandidate(const std::array<int, kStrings>& frets, int rootPitchClass, const std::vector<int>& tones);

// Every row in table order. False with the name in error when a chord lacks candidates.
bool MakeRows(std::vector<Row>& rows, std::string& error);

// The text of the rows file: a first line naming the tool, then a row a line.
std::string RowsText(const std::vector<Row>& rows);
} // namespace chord_dictionary_rules
