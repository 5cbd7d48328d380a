// Chord voicings: their names, position codes, distances and lowest positions, the nearest
// fingering of the same notes, chord-name splitting and voicings out of a chord map.
#include "modules/looper/chords/ChordVoicing.h"
#include "modules/looper/track/TrackEvent.h"
#include "support/GripText.h"

#include <gtest/gtest.h>

#include <string>

namespace chord_voicing_test
{
constexpr int8_t o = -1; // a string not played

// Both sides are compared as text, lowest string first and x for a string not played, so a failure
// prints the two grips.
std::string Frets(const ChordVoicing& v) { return grip_text::FretsText(v.frets); }

// Building a std::string from a null pointer is undefined, so a voicing without a name has to
// become a text of its own before it is compared.
std::string Name(const char* name) { return name != nullptr ? name : "none"; }
} // namespace chord_voicing_test

using namespace chord_voicing_test;

TEST(ChordVoicing, NamesOfFrets)
{
    struct Case
    {
        ChordVoicing::Frets frets;
        const char* name;
    };
    // The last two rows are the edges: no string played gives no name at all, while one open
    // string is enough to be named after its note.
    const Case cases[] = {
        { { o, 3, 2, 0, 1, 0 }, "C" },  { { 0, 2, 2, 1, 0, 0 }, "E" }, { { o, 0, 2, 0, 2, 0 }, "A7" },
        { ChordVoicing::kUnplayed, "none" }, { { o, o, o, o, o, 0 }, "E" },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Name(ChordVoicing::NameOfFrets(c.frets)), c.name);
        // An empty label must not stand in for the name: this constructor takes the name from the
        // frets, as NameOfFrets does.
        EXPECT_EQ(Name(ChordVoicing(c.frets, "").name), c.name);
    }
}

TEST(ChordVoicing, CodesDistancesAndLowestPositions)
{
    const ChordVoicing c("C", o, 3, 2, 0, 1, 0), barre("C", o, 3, 5, 5, 5, 3), e(ChordVoicing::Frets { 0, 2, 2, 1, 0, 0 }, "");
    // The distance sums the fret differences string by string: 0 + 0 + 3 + 5 + 4 + 3 = 15.
    EXPECT_EQ(c.DistanceTo(barre), 15);
    EXPECT_EQ(c.DistanceTo(c), 0);
    // An unplayed string counts as fret -1, one away from an open string, so six of them make 6.
    EXPECT_EQ(ChordVoicing().DistanceTo(ChordVoicing(nullptr, 0, 0, 0, 0, 0, 0)), 6);
    // Each string has 22 codes, the first for unplayed, so a played one is 22 * string + fret + 2:
    // string 3 at fret 1 gives 66 + 1 + 2 = 69. Each code takes one byte, string 0 in the lowest.
    EXPECT_EQ(e.PositionCodes(), 2ull | 26ull << 8 | 48ull << 16 | 69ull << 24 | 90ull << 32 | 112ull << 40);
    EXPECT_EQ(ChordVoicing().PositionCodes(), 1ull | 23ull << 8 | 45ull << 16 | 67ull << 24 | 89ull << 32 | 111ull << 40);
    EXPECT_EQ(ChordVoicing(nullptr, o, o, o, 5, o, o).SinglePositionCode(), 73);
    EXPECT_TRUE(ChordVoicing(nullptr, o, o, o, 5, o, o).IsSingleNote());
    // Codes start at 1, which leaves 0 free to say that the grip is not a single note.
    EXPECT_EQ(e.SinglePositionCode(), 0);
    EXPECT_FALSE(ChordVoicing().IsSingleNote());
    EXPECT_EQ(ChordVoicing::PositionCode(5, 20), 132);
    // Open strings count as fret 0 here, and unplayed ones are passed over rather than winning
    // with their -1.
    EXPECT_EQ(c.LowestFret(), 0);
    EXPECT_EQ(barre.LowestFret(), 3);
    EXPECT_EQ(ChordVoicing().LowestFret(), -1);
    // String 1 is tuned to 45, and its fret 3 makes 48.
    EXPECT_EQ(c.LowestNote(GuitarTuning::Standard()), 48);
    EXPECT_EQ(ChordVoicing().LowestNote(GuitarTuning::Standard()), -1);
    EXPECT_TRUE(c.IsPlayed());
    EXPECT_FALSE(ChordVoicing().IsPlayed());
    // Only the frets count in a comparison.
    EXPECT_EQ(ChordVoicing("Am", o, 3, 2, 0, 1, 0), c);
    EXPECT_NE(barre, c);
    // Labels of dashes only count as none.
    EXPECT_FALSE(ChordVoicing(c, "-").HasLabel());
    EXPECT_FALSE(ChordVoicing(c, "").HasLabel());
    EXPECT_TRUE(ChordVoicing(c, "-a").HasLabel());
    EXPECT_EQ(ChordVoicing(c, "lbl").tag, 0);
    EXPECT_EQ(Frets(ChordVoicing(nullptr, 300, 3, 2, 0, 1, 0)), "44 3 2 0 1 0"); // the low byte

    TrackEvent event;
    event.AddNote(TrackNote(1, 3));
    event.AddNote(TrackNote(2, 2));
    event.AddNote(TrackNote(1, 5)); // a second note on string 1: the first one counts
    EXPECT_EQ(Frets(ChordVoicing(&event)), "x 3 2 x x x");
    // The cast gives the null pointer the event type, so the event constructor is the one tested;
    // no event means no string played.
    EXPECT_EQ(Frets(ChordVoicing(static_cast<const TrackEvent*>(nullptr))), "x x x x x x");
}

TEST(ChordVoicing, NearestFingeringOfTheSameNotes)
{
    const ChordVoicing c("C", o, 3, 2, 0, 1, 0);
    const ChordVoicing nearest = c.NearestFingering(ChordVoicing("C", 8, 10, 10, 9, 8, 8));
    // The same five pitches 48, 52, 55, 60 and 64, moved from the open position to frets 5 to 8.
    // The target only steers the choice, so its own notes do not appear.
    EXPECT_EQ(Frets(nearest), "8 7 5 5 5 x");
    EXPECT_STREQ(nearest.name, "C");
    EXPECT_EQ(Frets(ChordVoicing().NearestFingering(c)), "x x x x x x");
}

TEST(ChordVoicing, AlternativeVoicingsPlayTheSameNotesElsewhere)
{
    std::vector<std::string> alternatives;
    for (const ChordVoicing& v : ChordVoicing("C", o, 3, 2, 0, 1, 0).AlternativeVoicings())
    {
        alternatives.push_back(Frets(v));
        EXPECT_STREQ(v.name, "C");
        EXPECT_FALSE(v.HasLabel());
    }
    // The order is part of the expectation, and the original grip comes first. In the last grip
    // string 2 sounds 60 and string 3 sounds 55, so pitches need not rise with the strings.
    EXPECT_EQ(alternatives, (std::vector<std::string> { "x 3 2 0 1 0", "8 7 5 5 5 x", "8 7 5 5 x 0", "8 7 10 0 x 0" }));
    EXPECT_EQ(ChordVoicing().AlternativeVoicings().size(), 1u); // nothing played: the one empty grip
}

TEST(ChordVoicing, SplittingNames)
{
    struct Case
    {
        const char* name;
        const char* root;
        const char* suffix;
    };
    // Only a sign right after the first letter belongs to the root, so the b of C7b5 stays in the
    // suffix. A null or empty name gives the placeholders X and Y.
    const Case cases[] = {
        { "Ebm7", "Eb", "m7" }, { "G#", "G#", "" }, { "Am", "A", "m" }, { "", "X", "Y" }, { nullptr, "X", "Y" },
        { "C7b5", "C", "7b5" }, { "B", "B", "" },   { "b", "b", "" },
    };
    for (const Case& c : cases)
    {
        const auto [root, suffix] = SplitChordName(c.name);
        EXPECT_EQ(root, c.root) << Name(c.name);
        EXPECT_EQ(suffix, c.suffix) << Name(c.name);
    }
}

TEST(ChordVoicing, VoicingsOutOfAChordMap)
{
    ChordMap map;
    // The keys must match the root's spelling plus the quality suffix, here with a flat for root 1
    // and a sharp for root 11.
    map["Bbm7"] = { ChordVoicing("Bbm7", o, 1, 3, 1, 2, 1), ChordVoicing("Bbm7", 6, 8, 6, 6, 6, 6) };
    map["G#"] = { ChordVoicing("G#", 4, 6, 6, 5, 4, 4) };
    struct Case
    {
        int root, quality, number;
        const char* frets;
        const char* name;
    };
    // Roots count semitones up from A, so 3 is C and 11 is G#. Quality -1 asks for the root as a
    // single note and needs no map entry. Otherwise the number picks the voicing from 0: a
    // negative one gives the first, one past the end an empty grip.
    const Case cases[] = {
        { 5, -1, 0, "x x 0 x x x", "D" },   { 11, -1, 0, "4 x x x x x", "G#" }, { 0, -1, 3, "x 0 x x x x", "A" },
        { 3, -1, 0, "x 3 x x x x", "C" },   { 12, -1, 0, "x x x x x x", "none" },
        { 1, kDictMinor7, 1, "6 8 6 6 6 6", "Bbm7" }, { 1, kDictMinor7, -4, "x 1 3 1 2 1", "Bbm7" },
        { 1, kDictMinor7, 2, "x x x x x x", "none" }, { 11, kDictMajor, 0, "4 6 6 5 4 4", "G#" },
        { 2, kDictMajor, 0, "x x x x x x", "none" },  { 1, 16, 0, "x x x x x x", "none" },
        { 99, kDictMajor, 0, "x x x x x x", "none" }, // an unknown root reads as A, which the map lacks
    };
    for (const Case& c : cases)
    {
        const ChordVoicing v = ChordMapVoicing(map, c.root, c.quality, c.number);
        EXPECT_EQ(Frets(v), c.frets) << c.root << " " << c.quality << " " << c.number;
        EXPECT_EQ(Name(v.name), c.name) << c.root << " " << c.quality << " " << c.number;
    }
    EXPECT_STREQ(DictionaryQualitySuffix(kDictAdd2), "add2");
    // A quality outside the table gives an empty text, not null.
    EXPECT_STREQ(DictionaryQualitySuffix(16), "");
}
