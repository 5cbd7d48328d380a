// Voicings from outside under the sanitizers: mutated JSON arrays parsed into voicings, named,
// turned back into arrays and asked for their alternatives; random texts split as chord names and
// looked up in the chord dictionary, and random arguments to the chord-map lookup. Every answer
// stays inside its six strings.
#include "app/sanitize/TextMutation.h"
#include "modules/looper/chords/ChordDictionary.h"
#include "modules/looper/chords/ChordVoicing.h"
#include "support/FuzzRun.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <random>
#include <string>

namespace
{
using fuzz_run::Check;

const char* const seeds[] = {
    "[-1, 3, 2, 0, 1, 0, \"-\"]",
    "[0, 2, 2, 1, 0, 0, \"open E\"]",
    "[8, 10, 10, 9, 8, 8, \"barre\", 1, 2]",
    "[1e300, -1e300, 2.5, null, true, {\"a\": 1}, [1, 2]]",
};

void RunOne(std::mt19937& random, int run)
{
    const std::string text = MutateText(seeds[run % 4], random, "[],-0123456789.\"e{}: ");
    const ChordVoicing v { juce::JSON::parse(juce::String(text)) };
    for (int8_t fret : v.frets)
        Check(fret >= -1 && fret <= 24, "a fret on the neck or unplayed");
    Check(ChordVoicing(v.ToVar()) == v, "the array form gives the same frets");
    Check(v.name == ChordVoicing::NameOfFrets(v.frets), "the name is that of the frets");
    for (const ChordVoicing& other : v.AlternativeVoicings())
        Check(other.LowestNote(GuitarTuning::Standard()) == v.LowestNote(GuitarTuning::Standard()),
              "an alternative plays the same lowest note");
    const auto [root, suffix] = SplitChordName(text.c_str());
    const size_t length = std::strlen(text.c_str()); // the name ends at its first zero byte
    Check(length == 0 ? root == "X" && suffix == "Y" : root.size() + suffix.size() == length, "the name is split, not cut");
    const ChordVoicing* entry = ChordDictionary::Find(text.c_str());
    Check(entry == nullptr || std::strcmp(entry->name, text.c_str()) == 0, "a dictionary entry of that name or none");
    ChordMap map;
    map[text] = { v };
    ChordMapVoicing(map, int(random() % 20) - 4, int(random() % 20) - 2, int(random() % 6) - 2);
}
} // namespace

int main(int argc, char** argv)
{
    return fuzz_run::TextMain(argc, argv, "voicings", RunOne);
}
