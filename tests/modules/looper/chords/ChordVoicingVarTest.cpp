// Voicings to and from their array form, as they come from JSON.
#include "modules/looper/chords/ChordVoicing.h"
#include "support/GripText.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>


// Parsing must accept whatever JSON holds: a bad element costs only its own string, while a value
// that is no array, or too short a one, gives an empty voicing.
TEST(ChordVoicingVar, ArraysRoundTripAndBadElementsAreUnplayed)
{
    const ChordVoicing c(ChordVoicing("C", -1, 3, 2, 0, 1, 0), "-");
    // The label is written out even though HasLabel does not count it, so dashes survive the round
    // trip.
    EXPECT_EQ(juce::JSON::toString(c.ToVar(), true), "[-1, 3, 2, 0, 1, 0, \"-\"]");
    EXPECT_FALSE(c.HasLabel());

    struct Case
    {
        const char* json;
        const char* frets;
        const char* name;
        const char* label;
    };
    // Fractions are cut, so 2.7 becomes fret 2, but a number given as text is no fret. The seventh
    // element becomes the label even when it is a number, and later ones are ignored. With six
    // elements the frets are dropped too.
    const Case cases[] = {
        { "[-1, 3, 2, 0, 1, 0, \"-\"]", "x 3 2 0 1 0", "C", "-" },
        { "[0, 2, 2, 1, 0, 0, \"open\", 9]", "0 2 2 1 0 0", "E", "open" },
        { "[300, 3, \"2\", 0, 1, 25, 7]", "x 3 x 0 1 x", "C", "7" },   // 300 and 25 are off the neck
        { "[-2, 2.7, null, true, {}, [], \"\"]", "x 2 x x x x", "B", "" },
        { "[1, 2, 3, 4, 5, 6]", "x x x x x x", "none", "" },            // six elements: no label
        { "{\"frets\": [1, 2]}", "x x x x x x", "none", "" },
        { "17", "x x x x x x", "none", "" },
    };
    for (const Case& k : cases)
    {
        const ChordVoicing v { juce::JSON::parse(k.json) };
        EXPECT_EQ(grip_text::FretsText(v.frets), k.frets) << k.json;
        EXPECT_EQ(std::string(v.name != nullptr ? v.name : "none"), k.name) << k.json;
        EXPECT_EQ(v.label, k.label) << k.json;
        EXPECT_EQ(v.tag, 0) << k.json;
        // Equality looks at the frets alone, so this does not cover the label.
        EXPECT_EQ(ChordVoicing(v.ToVar()), v) << k.json;
    }
}
