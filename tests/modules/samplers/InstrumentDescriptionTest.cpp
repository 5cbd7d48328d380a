// The instrument description's text parse: header, entries, sources, layer blocks and values.
#include "modules/samplers/formats/InstrumentDescription.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
// Wraps the body in a valid header and closing brace. The entries come back even when the parse
// fails, so a test that cares about the result passes ok.
std::vector<DescriptionEntry> ParseBody(const std::string& body, bool* ok = nullptr)
{
    std::vector<DescriptionEntry> entries;
    const bool parsed = ParseInstrumentDescription("Any name : Instrument {\n" + body + "}\n", entries);
    if (ok != nullptr)
        *ok = parsed;
    return entries;
}

// Returns a default layer after a failure, since the ASSERT macros cannot be used in a function
// that returns a value. The size is tested first, so an empty list is never indexed.
DescriptionLayer OnlyDescriptionLayer(const std::vector<DescriptionEntry>& entries)
{
    if (entries.size() != 1 || entries[0].isSource)
    {
        ADD_FAILURE() << "expected one layer, got " << entries.size() << " entries";
        return {};
    }
    return entries[0].layer;
}
} // namespace

TEST(InstrumentDescriptionText, HeaderMustNameAnInstrumentBlock)
{
    std::vector<DescriptionEntry> entries;
    EXPECT_TRUE(ParseInstrumentDescription("X : Instrument { }", entries));
    EXPECT_TRUE(ParseInstrumentDescription("X : Instrument {", entries)); // the end closes it
    // The opening brace is required, unlike the closing one, and so is a name before the colon.
    // Instrumental shows that the type is compared as a whole word.
    for (const char* bad : { "", "X Instrument { }", "X : Instrumental { }", "X : Instrument", ": Instrument {", "{ }" })
        EXPECT_FALSE(ParseInstrumentDescription(bad, entries)) << bad;
}

TEST(InstrumentDescriptionText, SourcesInOrderWithQuotesStrippedAndStrayTokensDropped)
{
    // The parenthesised text after a path is dropped like the stray word, and a key other than
    // source adds no entry. Quotes around the path are optional.
    const auto entries = ParseBody("source : \"a.sfz\" (first)\n"
                               "stray\n"
                               "source : \"b.EXS\" ()\n"
                               "other : value\n"
                               "source : c.sfz\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].sourcePath, "a.sfz");
    EXPECT_EQ(entries[1].sourcePath, "b.EXS");
    EXPECT_EQ(entries[2].sourcePath, "c.sfz");
    for (const auto& e : entries)
        EXPECT_TRUE(e.isSource);
    // The kind comes from the extension in either case; sfz without a dot has none.
    EXPECT_EQ(SourceKindOf("b.EXS"), SourceKind::exs);
    EXPECT_EQ(SourceKindOf("/x/Y.SfZ"), SourceKind::sfz);
    EXPECT_EQ(SourceKindOf("y.wav"), SourceKind::none);
    EXPECT_EQ(SourceKindOf("sfz"), SourceKind::none);
}

TEST(InstrumentDescriptionText, LayerKeys)
{
    struct Case
    {
        const char* block;
        int32_t noteLow, noteHigh, strikeLow, strikeHigh, articulation;
        const char* program;
    };
    // Spaces between the dots do not matter, so 36 . . 60 reads as 36..60. A number too large
    // stops at INT32_MAX, and a low end above the high one is kept as it is, not swapped. Keys and
    // articulation names are case-sensitive: Pitch is passed over and Legato leaves 0.
    const Case cases[] = {
        { "pitch : 36..60\nstrike : 100..128", 36, 60, 100, 128, 0, "" },
        { "pitch : 36 . . 60", 36, 60, 0, 0, 0, "" },
        { "pitch : 1.5\nstrike : 12", 0, 0, 0, 0, 0, "" }, // under four characters: 0 and 0
        { "pitch : 99999999999999..7", INT32_MAX, 7, 0, 0, 0, "" },
        { "program : A", 0, 0, 0, 0, 0, "A" },
        { "program : \"\"", 0, 0, 0, 0, 0, "" },
        { "program : \"Legato Forte\"", 0, 0, 0, 0, 0, "Legato Forte" },
        { "program : Legato Forte", 0, 0, 0, 0, 0, "Legato Forte" },
        { "articulation : legato", 0, 0, 0, 0, 2, "" },
        { "articulation : staccato", 0, 0, 0, 0, 1, "" },
        { "articulation : Legato", 0, 0, 0, 0, 0, "" },
        { "Pitch : 36..60\npitch : 40..50", 40, 50, 0, 0, 0, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.block);
        const DescriptionLayer l = OnlyDescriptionLayer(ParseBody(std::string("Soft : Layer { ") + c.block + " }\n"));
        EXPECT_EQ(l.noteLow, c.noteLow);
        EXPECT_EQ(l.noteHigh, c.noteHigh);
        EXPECT_EQ(l.strikeLow, c.strikeLow);
        EXPECT_EQ(l.strikeHigh, c.strikeHigh);
        EXPECT_EQ(l.articulation, c.articulation);
        EXPECT_EQ(l.program, c.program);
    }
    // Gain, attack and delay are kept, clamped; playback applies none of them.
    const DescriptionLayer kept = OnlyDescriptionLayer(ParseBody("L : Layer {\ngain : -6db\nattack : 20000ms\ndelay : 250ms\n}"));
    // Decibels become an amplitude factor: 10 to the power of -6 / 20 is 0.501187.
    EXPECT_NEAR(kept.gain, 0.501187f, 1e-5f);
    // 20000 ms would be 20 seconds; the limit holds it at 10.
    EXPECT_DOUBLE_EQ(kept.attackSeconds, 10.0);
    EXPECT_DOUBLE_EQ(kept.delaySeconds, 0.25);
    // -500 dB would still be about 1e-25, which a float can hold, so the exact zero shows a floor.
    // An attack without its unit reads as 0.
    const DescriptionLayer floor = OnlyDescriptionLayer(ParseBody("L : Layer {\ngain : -500db\nattack : 5\n}"));
    EXPECT_EQ(floor.gain, 0.0f);
    EXPECT_EQ(floor.attackSeconds, 0.0);
    // Quotes go only as a pair: a single one, alone or in front, stays.
    EXPECT_EQ(StripQuotes("\""), "\"");
    EXPECT_EQ(StripQuotes("\"a"), "\"a");
}

TEST(InstrumentDescriptionText, ABrokenLayerBlockAddsNoLayer)
{
    // No block after "Layer": reading goes on with the next token.
    const auto noBlock = ParseBody("A : Layer pitch\nB : Layer { pitch : 36..60 }\n");
    ASSERT_EQ(noBlock.size(), 1u);
    EXPECT_EQ(noBlock[0].layer.noteLow, 36);
    // A block that cannot be read to its end.
    const auto cut = ParseBody("B : Layer { pitch : 36..60 }\nC : Layer { pitch : 40..50 @ }\n");
    // The @ spoils the second block only. The high note of 60 shows that the layer left is the
    // first one, as the second has 50.
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].layer.noteHigh, 60);
    std::vector<DescriptionEntry> unclosed;
    // The end of the text may close the instrument but not a layer: the parse succeeds and the
    // half-read layer is left out.
    EXPECT_TRUE(ParseInstrumentDescription("X : Instrument {\nB : Layer { pitch : 36..60 }\nC : Layer { pitch : 40..50 ", unclosed));
    EXPECT_EQ(unclosed.size(), 1u);
}

TEST(InstrumentDescriptionText, LayersCopyTheLastGroupSoFarAndAFailedSourceStopsLaterOnes)
{
    bool ok = false;
    const auto entries = ParseBody("L0 : Layer { program : Dup }\n"
                               "source : \"one.sfz\"\n"
                               "L1 : Layer { program : Dup }\n"
                               "source : \"notes.txt\"\n"
                               "source : \"two.exs\"\n"
                               "L2 : Layer { program : Dup }\n"
                               "L3 : Layer { program : None }\n"
                               "source : \"missing.sfz\"\n"
                               "source : \"three.sfz\"\n"
                               "L4 : Layer { program : Dup }\n",
                               &ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> read;
    // Each path is noted before the outcome is known, so the list of reads includes the one that
    // fails.
    const auto reader = [&read](const std::string& path, SourceKind kind, std::vector<SFZGroupInfo>& groups) {
        read.push_back(path);
        if (path == "missing.sfz")
            return false;
        SFZGroupInfo g;
        g.label = "Dup";
        g.regions.resize(1);
        // The key centre marks the source a region came from: one.sfz gives 1, two.exs gives 2,
        // and three.sfz would give 4 if it were read fourth.
        g.regions[0].keyCentre = kind == SourceKind::exs ? 2 : int(read.size());
        groups.push_back(g);
        return true;
    };
    std::vector<DescriptionLayer> layers;
    // The failed source makes the result false, yet all five layers are built, the one after the
    // failure included.
    EXPECT_FALSE(BuildDescriptionLayers(entries, reader, layers));
    // notes.txt has no known kind, so it never reaches the reader and does not count as a failure.
    EXPECT_EQ(read, (std::vector<std::string> { "one.sfz", "two.exs", "missing.sfz" }));
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_TRUE(layers[0].regions.empty()); // no source read yet
    ASSERT_EQ(layers[1].regions.size(), 1u);
    EXPECT_EQ(layers[1].regions[0].keyCentre, 1);
    ASSERT_EQ(layers[2].regions.size(), 1u);
    EXPECT_EQ(layers[2].regions[0].keyCentre, 2); // the later group of the same label
    EXPECT_TRUE(layers[3].regions.empty());       // a program naming no group
    ASSERT_EQ(layers[4].regions.size(), 1u);
    EXPECT_EQ(layers[4].regions[0].keyCentre, 2); // three.sfz was not read
}

TEST(InstrumentDescriptionText, HostileTextsGiveBoundedEntries)
{
    const std::string huge(2000000, '9');
    // The last text passes its length because the constructor would otherwise stop at the zero
    // character; 40 characters end just after the layer's closing brace.
    const std::string texts[] = {
        "X : Instrument { L : Layer { pitch : " + huge + " } }",
        "X : Instrument { source : \"" + huge,
        "X : Instrument { L : Layer " + std::string(100000, '{'),
        "X : Instrument {" + std::string(100000, '}'),
        "X : Instrument { " + std::string(50000, ':'),
        std::string("X : Instrument { L : Layer { pitch : \0 } }", 40),
    };
    for (const auto& t : texts)
    {
        std::vector<DescriptionEntry> entries;
        // The result is ignored, as these texts may pass or fail; what counts is that reading
        // ends. Each text names at most one layer or source, hence the limit of one entry.
        ParseInstrumentDescription(t, entries);
        EXPECT_LE(entries.size(), 1u);
    }
    std::string many = "X : Instrument {\n";
    // 1000 of each kind has to reach both limits for the sum below to hold. Layers and sources are
    // counted apart, and the surplus is dropped without failing the parse.
    for (int i = 0; i < 1000; ++i)
        many += "L : Layer { }\nsource : a.sfz\n";
    std::vector<DescriptionEntry> entries;
    ASSERT_TRUE(ParseInstrumentDescription(many, entries));
    EXPECT_EQ(entries.size(), size_t(description::maxLayers + description::maxSources));
}
