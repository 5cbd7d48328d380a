/*
 * Writes small XML patches to a temporary folder, imports them into a rack and checks the slots,
 * layout, parameter values and messages that result. OpatchText builds the document, ImportRack
 * saves it and hands its path to ImportOPatch, and the rack is then read back through its layout
 * and render modulations. State decoding is tested on its own, without a rack. The last two tests
 * cover unreadable input and the route through LoadPatch, where an import can succeed and still
 * carry a message.
 */
#include "RackFixture.h"

#include "app/OpatchImport.h"
#include "modules/framework/ModulationDesc.h"
#include "tests/support/UniqueTempFolder.h"

#include <filesystem>
#include <initializer_list>
#include <utility>

namespace
{
using Entries = std::initializer_list<std::pair<const char*, const char*>>;

// An older patch: one child element per entry, its value in the "value" attribute.
juce::String OpatchText(Entries entries)
{
    // Children are written in the order of the list, so a case also fixes the order in which the
    // entries stand in the document.
    juce::XmlElement root("patch");
    for (const auto& [name, value] : entries)
        root.createNewChildElement(name)->setAttribute("value", value);
    return root.toString();
}

// JUCE's own encoding puts the byte count and a dot before the characters, so "hello state" starts
// with "11.". The length taken here leaves out the terminating zero, which would otherwise make it
// 12.
juce::String Base64State(const juce::String& bytes)
{
    juce::MemoryBlock block(bytes.toRawUTF8(), bytes.getNumBytesAsUTF8());
    return block.toBase64Encoding();
}

// Owns a folder of its own for the written patches and deletes it with its contents when the rack
// goes away, so cases don't see each other's files.
struct ImportRack : Rack
{
    ImportRack() : folder(UniqueTempFolder("opatch")) { folder.createDirectory(); }
    ~ImportRack() { folder.deleteRecursively(); }

    // Calls that keep the default name overwrite the same file, which is fine because each import
    // reads it before the next write.
    std::string Write(const juce::String& text, const char* name = "old.opatch")
    {
        const auto file = folder.getChildFile(name);
        file.replaceWithText(text);
        return file.getFullPathName().toStdString();
    }
    // Hands back ImportOPatch's return value, which the tests compare; the local string passed by
    // reference is dropped.
    std::string Import(Entries entries)
    {
        std::string message;
        return itf.ImportOPatch(message, Write(OpatchText(entries)));
    }
    float Value(int slot, int parameter) { return float(Player().GetRenderModulations(slot)[parameter].Value()); }

    juce::File folder;
};

// The fixed part every import starts from: tracker, the three chains and the output column.
const std::string kChains = "[12],[19],[26,27]]";
} // namespace

TEST(OpatchImport, ModuleEntriesFillTheirSlotsAndLayout)
{
    struct Case
    {
        const char* what;
        Entries entries;
        std::string layout;   // slots per position, 0 for an empty one
        std::string message;
    };
    // Entries that need a place in the first chain take slots from 7 up to 11. With a transposer
    // in 7, sustain in 8 and three machines in 9 to 11, nothing is left for the instrument or its
    // effect. With two machines the instrument gets 11 and its effect finds no place. The fixed
    // entries go to 13, 16, 28 and 31 instead, and the zeros in the layout stand for the empty
    // slots between them.
    const Case cases[] = {
        { "no module entries", {}, "[1,[5,6]," + kChains, "" },
        { "keyboard takes no slot", { { "midimachine1", "Keyboard" }, { "midimachine2", "Test Module" } },
          "[1,[5,6,7]," + kChains, "" },
        { "sustain without transposer", { { "sustain", "40" } }, "[1,[5,6,7]," + kChains, "" },
        { "transposer then sustain", { { "pitch-shift", "14" }, { "sustain", "40" } },
          "[1,[5,6,7,8]," + kChains, "" },
        { "slots 7..11 full: no instrument",
          { { "pitch-shift", "1" }, { "sustain", "10" }, { "midimachine1", "Test Module" },
            { "midimachine2", "Test Module" }, { "midimachine3", "Test Module" }, { "instrument-64", "Test Module" },
            { "instrument-effect-64", "Test Module" } },
          "[1,[5,6,7,8,9,10,11]," + kChains, "" },
        { "instrument in slot 11 has no effect",
          { { "pitch-shift", "1" }, { "sustain", "10" }, { "midimachine1", "Test Module" },
            { "midimachine2", "Test Module" }, { "instrument-64", "Test Module" },
            { "instrument-effect-64", "Test Module" } },
          "[1,[5,6,7,8,9,10,11]," + kChains, "" },
        { "instrument and effect", { { "instrument-64", "Test Module" }, { "instrument-effect-64", "Reverb" } },
          "[1,[5,6,7,8]," + kChains, "" },
        { "fixed slots",
          { { "stomp-effect-64", "Test Module" }, { "amp-cabinet", "Reverb" }, { "master-effect-64", "Test Module" },
            { "reverb", "Reverb" } },
          "[1,[5,6],[12,13,0,0,16],[19],[26,27,28,0,0,31]]", "" },
        // A failing module reports; a later module that loads is still placed.
        { "a failed module", { { "midimachine1", "No Such Module" }, { "midimachine2", "Test Module" } },
          "[1,[5,6,7]," + kChains, "Could not load \"No Such Module\". " },
    };
    for (const auto& c : cases)
    {
        // A new rack for each case, so that slots filled by one case cannot shift the next one's.
        ImportRack rack;
        EXPECT_EQ(rack.Import(c.entries), c.message) << c.what;
        EXPECT_EQ(rack.Layout(), c.layout) << c.what;
    }
}

TEST(OpatchImport, GainsShiftAndSustainBecomeParameters)
{
    {
        ImportRack rack;
        rack.Import({ { "instrument-gain", "1" }, { "amp-gain", "1" }, { "master-mix", "0.5" } });
        // An even mix gives both sides 0.7 times the square root of one half, about 0.49497, which
        // is why the tolerance is wider here. A full mix below gives 0.7 and 0.
        EXPECT_NEAR(rack.Value(26, 0), 0.4950f, 1e-4f);
        EXPECT_NEAR(rack.Value(26, 1), 0.4950f, 1e-4f);
        // Imports into the same rack again, so the new values must replace the ones from the first
        // import.
        rack.Import({ { "instrument-gain", "1" }, { "amp-gain", "1" }, { "master-mix", "1" } });
        EXPECT_NEAR(rack.Value(26, 0), 0.7f, 1e-6f);
        EXPECT_EQ(rack.Value(26, 1), 0.0f);
    }
    struct Shift { const char* shift; float octaves, semitones; };
    // The shift splits into octaves and semitones, both rounded toward zero: 14 is one octave and
    // 2 semitones, -13 is one octave down and 1 semitone down. An octave moves its parameter by
    // 0.25 around 0.5, and a semitone moves its own by 1/24 around 0.5, giving 0.75 and about
    // 0.583 for 14.
    for (const auto& s : { Shift { "14", 0.75f, 2.0f / 24 + 0.5f }, Shift { "-13", 0.25f, -1.0f / 24 + 0.5f } })
    {
        ImportRack rack;
        rack.Import({ { "pitch-shift", s.shift }, { "sustain", "40" } });
        ASSERT_EQ(rack.Name(7), "Transposer") << s.shift;
        EXPECT_NEAR(rack.Value(7, 3), s.octaves, 1e-6f) << s.shift;
        EXPECT_NEAR(rack.Value(7, 1), s.semitones, 1e-6f) << s.shift;
        EXPECT_EQ(rack.Value(7, 7), 1.0f) << s.shift;
        // The transposer holds slot 7, so the sustainer comes after it in 8. Without a shift, as
        // below, it moves up to 7.
        EXPECT_NEAR(rack.Value(8, 0), 0.4f, 1e-6f);
    }
    ImportRack rack;
    rack.Import({ { "sustain", "40" } });
    EXPECT_EQ(rack.Name(7), "Sustainer");
    EXPECT_NEAR(rack.Value(7, 0), 0.4f, 1e-6f);
}

TEST(OpatchImport, StatesDecodeOnlyWhenWellFormed)
{
    struct Case { juce::String text; bool decoded; size_t size; };
    // Four characters carry 24 bits, so they can hold 3 bytes at most. 4294967296 is 2 to the
    // power of 32, which would turn into 0 if it were cut to 32 bits.
    const Case cases[] = {
        { Base64State("hello state"), true, 11 },
        { "", false, 0 },
        { "2.", false, 0 },          // two characters or fewer: no state
        { "-5.AAAA", false, 0 },     // negative size
        { "99999999.AAAA", false, 0 }, // more than four characters can hold
        { "4294967296.AAAA", false, 0 },
        { "x.AAAA", false, 0 },
        { "AAAAAAAA", false, 0 },    // no size at all
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock out;
        EXPECT_EQ(opatch::DecodeState(c.text, out), c.decoded) << c.text;
        // A refused state must also leave the block empty, not sized to the count it claimed.
        EXPECT_EQ(out.getSize(), c.size) << c.text;
    }
}

TEST(OpatchImport, FailuresReportAndLeaveAWholeRack)
{
    ImportRack rack;
    std::string message;
    EXPECT_EQ(rack.itf.ImportOPatch(message, rack.folder.getChildFile("missing.opatch").getFullPathName().toStdString()),
              opatch::kNotFound);
    EXPECT_EQ(rack.itf.ImportOPatch(message, rack.Write("this is not xml <")), opatch::kUnreadable);
    EXPECT_EQ(rack.itf.ImportOPatchXml(message, "x.opatch", nullptr), opatch::kNoDocument);

    // The attribute value contains "/>", so a depth check that ignores quotes would take each
    // element as closed and miss the 2000 levels.
    juce::String deep;
    for (int i = 0; i < 2000; ++i)
        deep << "<a x=\"/>\">";
    EXPECT_EQ(rack.itf.ImportOPatch(message, rack.Write(deep)), opatch::kUnreadable);
    // Removing 30 characters takes away the root's closing tag and part of the last entry, leaving
    // a document that begins correctly but never ends.
    const auto whole = OpatchText({ { "sustain", "40" }, { "midimachine1", "Test Module" } });
    EXPECT_EQ(rack.itf.ImportOPatch(message, rack.Write(whole.dropLastCharacters(30))), opatch::kUnreadable);

    const auto huge = rack.folder.getChildFile("huge.opatch");
    // The file must exist before it can be resized. Growing it to one byte past the limit tests
    // the size check without building the contents in memory.
    huge.create();
    std::filesystem::resize_file(huge.getFullPathName().toStdString(), opatch::kMaxFileBytes + 1);
    EXPECT_EQ(rack.itf.ImportOPatch(message, huge.getFullPathName().toStdString()), opatch::kUnreadable);

    // Hostile numbers and states still give the fixed rack.
    const auto text = OpatchText({ { "instrument-gain", "nan" }, { "amp-gain", "1e99" }, { "master-mix", "-1e308" },
                                   { "pitch-shift", "99999999999999999999999" }, { "sustain", "1e99" },
                                   { "midimachine1", "Test Module" }, { "midimachine1-state", "-1.AAAA" },
                                   { "midimachine2", "Test Module" }, { "midimachine2-state", "2147483647.QUJD" } });
    // Bad states and numbers do not count as failures: the shift, sustain and two machines still
    // fill 7 to 10, and the message stays empty.
    EXPECT_EQ(rack.itf.ImportOPatch(message, rack.Write(text)), "");
    EXPECT_EQ(rack.Layout(), "[1,[5,6,7,8,9,10]," + kChains);
    // Written as two comparisons because both are false for a NaN, so the check also fails if one
    // reaches the mixer.
    for (int p : { 0, 1 })
        EXPECT_TRUE(rack.Value(26, p) >= 0.0f && rack.Value(26, p) <= 1.0f);
}

TEST(OpatchImport, PatchLoadsReportThePartialImport)
{
    ImportRack rack;
    std::string error;
    EXPECT_TRUE(rack.itf.LoadPatch(rack.Write(OpatchText({ { "sustain", "40" } })), error));
    // The load returns true and still sets the text, so a caller must not take a non-empty message
    // as a failure.
    EXPECT_EQ(error, "Importing STRANDEL 2 patches is only partially working. ");
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, rack.folder.getChildFile("old.opatch").getFullPathName());
    EXPECT_EQ(rack.Name(7), "Sustainer");

    EXPECT_FALSE(rack.itf.LoadPatch(rack.Write("garbage", "bad.opatch"), error));
    // The string still held the earlier notice, so this also shows that a failed load replaces the
    // text and does not append to it.
    EXPECT_EQ(error, opatch::kUnreadable);
    EXPECT_EQ(rack.Name(26), "Mixer"); // the default rack
}
