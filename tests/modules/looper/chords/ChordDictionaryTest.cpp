// The chord dictionary: its table order, counts and end marker, lookups by name, rows that one
// hand holds with the root lowest and exactly the chord's tones, the names its rows sound, and
// the kept rows file made again by its rules byte for byte.
#include "modules/looper/chords/ChordDictionary.h"
#include "modules/looper/livetrack/FingerGrid.h"
#include "resources/tools/ChordDictionaryRules.h"
#include "support/GripText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace chord_dictionary_test
{
// These three arrays share one index, which starts at G#. The spelling here is the dictionary's
// own, with flats for Bb, Db, Eb and Gb.
const char* const kRoots[12] = { "G#", "A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G" };
// The spelling that NameOfFrets uses, needed because the dictionary's Bb comes back from it as A#.
const char* const kSharpRoots[12] = { "G#", "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G" };
// Semitones above C for each root, so G# is 8 and C, at index 4, is 0.
constexpr int kRootPitchClass[12] = { 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7 };

std::string Frets(const ChordVoicing& v) { return grip_text::FretsText(v.frets); }

// The rows of one name, in table order.
std::vector<std::string> RowsOf(const char* name)
{
    std::vector<std::string> rows;
    // The table ends at an entry whose name is null, so the name must be tested before a string is
    // made from it.
    for (const ChordVoicing* e = ChordDictionary::Entries(); e->name != nullptr; ++e)
        if (std::string(e->name) == name)
            rows.push_back(Frets(*e));
    return rows;
}

// Root index and quality of a dictionary name; -1 when it is none.
std::pair<int, int> Parse(const char* name)
{
    // Both parts must match exactly, so a root spelled A# finds nothing even though Bb is in the
    // list.
    const auto [root, suffix] = SplitChordName(name);
    for (int r = 0; r < 12; ++r)
        for (int q = 0; q < kDictionaryQualities; ++q)
            if (root == kRoots[r] && suffix == DictionaryQualitySuffix(q))
                return { r, q };
    return { -1, -1 };
}
} // namespace chord_dictionary_test

TEST(ChordDictionary, NamesInTableOrderWithTheirCountsThenTheEndMarker)
{
    using namespace chord_dictionary_test;
    std::vector<std::pair<std::string, int>> expected;
    for (const char* root : kRoots)
    {
        const std::string r = root;
        // For these three roots the seventh chord stands before the power chord. The expected list
        // swaps the two, because the comparison below depends on order.
        const bool seventhFirst = r == "Bb" || r == "Db" || r == "Eb";
        for (int q = 0; q < kDictionaryQualities; ++q)
        {
            const int quality = seventhFirst && q == kDictPower ? kDict7 : seventhFirst && q == kDict7 ? kDictPower : q;
            // Power chords have four rows and the other qualities three. With 16 qualities that is
            // 15 * 3 + 4 = 49 rows a root, or 588 for twelve.
            expected.push_back({ r + DictionaryQualitySuffix(quality), quality == kDictPower ? 4 : 3 });
        }
    }
    std::vector<std::pair<std::string, int>> found;
    const ChordVoicing* e = ChordDictionary::Entries();
    int count = 0;
    for (; e->name != nullptr && count <= ChordDictionary::kVoicings; ++e, ++count)
    {
        // A new item starts whenever the name changes, so rows of one name that were not next to
        // each other would show up as two items and fail the comparison.
        if (found.empty() || found.back().first != e->name)
            found.push_back({ e->name, 0 });
        ++found.back().second;
        EXPECT_FALSE(e->HasLabel()) << e->name;
        EXPECT_TRUE(e->label.empty()) << e->name;
        EXPECT_EQ(e->tag, 0) << e->name;
    }
    EXPECT_EQ(count, 588);
    EXPECT_EQ(found, expected);
    // After the loop e stands on the end marker, which has a null name but otherwise holds zero
    // frets, no label and a zero tag.
    EXPECT_EQ(Frets(*e), "0 0 0 0 0 0");
    EXPECT_TRUE(e->label.empty());
    EXPECT_EQ(e->tag, 0);

    // Building again changes nothing a reader holds.
    const ChordVoicing* first = ChordDictionary::Entries();
    // The pointer must stay the same as well as the contents, since Find hands out pointers into
    // this table.
    ChordDictionary::Build();
    EXPECT_EQ(ChordDictionary::Entries(), first);
    EXPECT_EQ(Frets(*first), "4 6 6 5 4 4");
}

TEST(ChordDictionary, FindAndTheTellingRows)
{
    using namespace chord_dictionary_test;
    ASSERT_NE(ChordDictionary::Find("G#"), nullptr);
    EXPECT_EQ(ChordDictionary::Find("G#"), ChordDictionary::Entries());
    EXPECT_EQ(Frets(*ChordDictionary::Find("G#")), "4 6 6 5 4 4");
    const ChordVoicing* gadd2 = ChordDictionary::Find("Gadd2");
    ASSERT_NE(gadd2, nullptr);
    // Find returns the first row of a name. Gadd2 is the last name and has three rows, so its
    // first is 588 - 3.
    EXPECT_EQ(gadd2 - ChordDictionary::Entries(), 585);
    const std::string longText(5000, 'G');
    // Lookup is by exact spelling: case, a trailing space, A# for Bb and add9 for add2 each miss.
    // Overlong text and null also give nullptr.
    for (const char* text : { "Gadd9", "", "g#", "G# ", "G#m7b5", "A#", "X", longText.c_str() })
        EXPECT_EQ(ChordDictionary::Find(text), nullptr) << text;
    EXPECT_EQ(ChordDictionary::Find(nullptr), nullptr);

    using Rows = std::vector<std::string>;
    EXPECT_EQ(RowsOf("G#"), (Rows { "4 6 6 5 4 4", "x x 6 8 9 8", "x 11 13 13 13 11" }));
    EXPECT_EQ(RowsOf("G#5"), (Rows { "4 6 x x x x", "4 6 6 x x x", "x x 6 8 9 x", "x 11 13 13 x x" }));
    EXPECT_EQ(RowsOf("A"), (Rows { "x 0 2 2 2 0", "5 7 7 6 5 5", "x x 7 9 10 9" }));
    EXPECT_EQ(RowsOf("C"), (Rows { "x 3 2 0 1 0", "x 3 5 5 5 3", "8 10 10 9 8 8" }));
    EXPECT_EQ(RowsOf("E"), (Rows { "0 2 2 1 0 0", "x 7 9 9 9 7", "x x 2 4 5 4" }));
    EXPECT_EQ(RowsOf("Gadd2"), (Rows { "3 0 0 0 0 3", "x x 5 4 3 5", "x 10 7 7 8 7" }));

    // The live track's chord map, filled from the dictionary, gives its voicings back by root
    // index and quality.
    ChordMap map;
    // Rows are appended in table order, so a voicing number in the map is the row's position
    // within its name.
    for (const ChordVoicing* e = ChordDictionary::Entries(); e->name != nullptr; ++e)
        map[e->name].push_back(*e);
    EXPECT_EQ(map.size(), 192u);
    // The root index here counts from A, not from G# as kRoots does: 3 is C and 1 is Bb. Voicing 2
    // is the third row of C.
    EXPECT_EQ(Frets(ChordMapVoicing(map, 3, kDictMajor, 2)), "8 10 10 9 8 8");
    EXPECT_STREQ(ChordMapVoicing(map, 1, kDict7, 0).name, "Bb7");
    // Gadd2 has only three voicings, so number 9 yields a shape with all strings muted.
    EXPECT_EQ(Frets(ChordMapVoicing(map, 10, kDictAdd2, 9)), "x x x x x x");
}

TEST(ChordDictionary, EveryRowIsHeldWithTheRootLowestAndExactlyTheChordsTones)
{
    using namespace chord_dictionary_test;
    const GuitarTuning tuning = GuitarTuning::Standard();
    for (const ChordVoicing* e = ChordDictionary::Entries(); e->name != nullptr; ++e)
    {
        const std::string where = std::string(e->name) + " " + Frets(*e);
        const auto [root, quality] = Parse(e->name);
        ASSERT_GE(root, 0) << where;
        // lowestPressed starts above any allowed fret and highestPressed at 0. Open strings change
        // neither, because they need no finger and must not widen the hand's span.
        int played = 0, lowestPressed = 99, highestPressed = 0;
        std::set<int> sounding, wanted;
        FingerGrid grid;
        bool held = true;
        for (int s = 0; s < 6; ++s)
        {
            const int f = e->frets[size_t(s)];
            EXPECT_TRUE(f == -1 || (f >= 0 && f <= 16)) << where;
            if (f < 0)
                continue;
            ++played;
            if (f > 0)
            {
                lowestPressed = std::min(lowestPressed, f);
                highestPressed = std::max(highestPressed, f);
            }
            sounding.insert(tuning.NoteAt(s, f) % 12);
            // TryPlace stands before held in the condition, so each played string is still placed
            // after an earlier one has failed.
            held = grid.TryPlace(s, f) && held;
        }
        // Tones are semitones above the root, folded into one octave. For G# major, 8, 12 and 15
        // become 8, 0 and 3, the same set that 4 6 6 5 4 4 sounds.
        for (int t : chord_dictionary_rules::Tones(quality))
            wanted.insert((kRootPitchClass[root] + t) % 12);
        EXPECT_GE(played, 2) << where;
        // With no pressed string the inner min turns the starting 99 into 0, so the span is 0
        // instead of negative. For x 10 7 7 8 7 it is 3.
        EXPECT_LE(highestPressed - std::min(lowestPressed, highestPressed), 4) << where;
        EXPECT_TRUE(held) << where;
        EXPECT_EQ(e->LowestNote(tuning) % 12, kRootPitchClass[root]) << where;
        // Comparing whole sets rejects a row that leaves out a chord tone as well as one that adds
        // a foreign tone.
        EXPECT_EQ(sounding, wanted) << where;
    }
}

TEST(ChordDictionary, RowsOfChordsWithOneBestReadingSoundTheirNameInSharps)
{
    using namespace chord_dictionary_test;
    // The namer's suffix of each dictionary quality that has one best reading.
    const std::pair<int, const char*> named[] = {
        { kDictMajor, "" }, { kDictMinor, "m" }, { kDict7, "7" }, { kDictMinor7, "m7" }, { kDictMaj7, "maj7" },
        { kDict9, "9" },    { kDictAdd2, "add9" }, { kDictPower, "" },
    };
    int checked = 0;
    for (const ChordVoicing* e = ChordDictionary::Entries(); e->name != nullptr; ++e)
    {
        const auto [root, quality] = Parse(e->name);
        for (const auto& [q, suffix] : named)
            if (q == quality)
            {
                // The result may be null, and building a std::string from null is undefined, hence
                // the fallback text.
                const char* name = ChordVoicing::NameOfFrets(e->frets);
                EXPECT_EQ(std::string(name != nullptr ? name : "none"), std::string(kSharpRoots[root]) + suffix)
                    << e->name << " " << Frets(*e);
                ++checked;
            }
    }
    // Seven qualities with three rows and the power chord with four give 25 rows a root, 300 in
    // all. A quality that matched nothing would lower the count.
    EXPECT_EQ(checked, 12 * (7 * 3 + 4));
}

TEST(ChordDictionary, TheRulesMakeTheKeptRowsByteForByte)
{
    using namespace chord_dictionary_test;
    std::vector<chord_dictionary_rules::Row> rows;
    std::string error;
    ASSERT_TRUE(chord_dictionary_rules::MakeRows(rows, error)) << error;
    // Binary mode keeps line endings as they are on disk, which a byte-for-byte comparison needs.
    std::ifstream kept(STRANDEL_CHORD_DICTIONARY_ROWS, std::ios::binary);
    ASSERT_TRUE(kept.good());
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(chord_dictionary_rules::RowsText(rows), text.str())
        << "make the rows again with strandel_make_chord_dictionary";
    // The sizes must agree before the loop indexes both tables. Together with the text comparison
    // above, this ties the rules, the kept file and the built table to one another.
    ASSERT_EQ(rows.size(), size_t(ChordDictionary::kVoicings));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(grip_text::FretsText(rows[i].frets), Frets(ChordDictionary::Entries()[i]));
}
