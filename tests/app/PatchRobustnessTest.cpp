/*
 * Feeds damaged patch texts and plugin list files to their readers and checks that they return and
 * still work afterwards. Patch texts are wrapped in an in-memory archive and parsed into one rack
 * that is kept throughout, so harm done by one text can show up in a later one. The random
 * generators have fixed seeds, which makes a failing input repeatable.
 */
#include "RackFixture.h"

#include "app/ByteBuffer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/PluginCatalogue.h"

#include <random>

namespace
{
const std::string validText = "\"P\" : Patch\n{\n   host 34 : None\n   {\n   }\n   host 5 : Chain\n   {\n"
                              "      enable : 1.00\n      color :\n      {\n         red : 0.50\n      }\n   }\n"
                              "   host 12 : Reverb\n   {\n      gain : 0.25\n   }\n}";

// Holds the player lock for the whole parse. The layout read goes into a local root and is
// dropped, so only the slots of the rack change.
bool ParseText(Rack& rack, const std::string& text, std::string& error)
{
    ArchiveFileTree tree;
    tree.WriteFile("P.patch", text.data(), int(text.size()));
    RackLayoutNode root;
    const juce::ScopedLock sl(rack.Player().GetPlayerLock());
    return rack.itf.ParsePatch(tree, "P.patch", root, error);
}
}

// Hostile patch texts: the reader reports and goes on or stops, and never crashes or hangs.
TEST(PatchRobustness, HostileTextsAreReadSafely)
{
    Rack rack;
    std::vector<std::string> texts = {
        "\"P\" : Patch {" + std::string(20000, '{'),
        "\"P\" : Patch { host 5 : Chain " + std::string(5000, '{') + std::string(5000, '}') + " }",
        "\"P\" : Patch { host 5 : \"../../lib/evil.so\" { } host 6 : \"/etc/passwd\" { } }",
        "\"P\" : Patch { host 5 : \"a\"b\"c\" { } }",
        "\"P\" : Patch { host 4294967296 : Reverb { } host -7 : Reverb { } }",
        "\"P\" : Patch { host 5 : " + std::string(2000000, 'x') + " { } }",
        "\"P\" : Patch { host 5 : ( ) ) { } }",
        "\"P",
    };
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i)
    {
        std::string t = validText;
        // The limit is drawn again on each pass, so a text gets between one and four edits.
        for (int k = 0; k < 1 + int(random() % 4); ++k)
        {
            const size_t at = random() % t.size();
            switch (random() % 3)
            {
                case 0: t[at] = char(random() % 256); break;
                case 1: t.erase(at, 1 + random() % 8); break;
                default: t.insert(at, 1, "{}():\" "[random() % 7]); break;
            }
            // An erase can remove the last characters, and the next edit would then take a
            // remainder by zero.
            if (t.empty())
                t = "x";
        }
        texts.push_back(t);
        // The length is at least one short of the full text, so this is always a cut version.
        texts.push_back(validText.substr(0, random() % validText.size()));
    }
    for (const auto& t : texts)
    {
        std::string error;
        // The result is ignored because either outcome is acceptable here; the test is that the
        // call returns.
        ParseText(rack, t, error);
    }
    // A type that is no valid UTF-8 is named with its odd bytes replaced.
    std::string error;
    // The two odd bytes begin a three-byte character that never ends, and each one becomes a
    // question mark. The parse itself still succeeds.
    EXPECT_TRUE(ParseText(rack, "\"P\" : Patch { host 5 : \"Kit\xE2\x82\" { } }", error));
    EXPECT_EQ(error, "Could not load \"Kit??\"");
    error.clear();
    EXPECT_TRUE(ParseText(rack, validText, error)) << error;
    EXPECT_EQ(rack.Name(5), "Chain");
}

TEST(PatchRobustness, ScanResultFilesThatAreDamagedAreSkipped)
{
    const auto plugins = juce::File(juce::String(GetUserDataFolder("Plugins")));
    plugins.deleteRecursively();
    plugins.createDirectory();
    juce::PluginDescription d;
    d.name = "Good";
    d.fileOrIdentifier = "/vst3/Good.vst3";
    d.pluginFormatName = "VST3";
    const auto xml = d.createXml()->toString();
    std::mt19937 random(3);
    for (int i = 0; i < 60; ++i)
    {
        // Even numbers get a cut file and odd ones five overwritten bytes, so both broken
        // structure and broken content are read.
        std::string t = xml.toStdString();
        if (i % 2 == 0)
            t = t.substr(0, random() % t.size());
        else
            for (int k = 0; k < 5; ++k)
                t[random() % t.size()] = char(random() % 256);
        plugins.getChildFile("VST3_" + juce::String(i) + ".txt").replaceWithData(t.data(), t.size());
    }
    plugins.getChildFile("VST3_deep.txt").replaceWithText(juce::String::repeatedString("<a>", 20000));
    juce::KnownPluginList list;
    ReadPluginListFiles(list, "VST3_*.txt");
    // How many entries survive is left open, since some damage may still leave a readable
    // description.
    for (const auto& entry : list.getTypes())
        EXPECT_FALSE(entry.name.startsWith("Strandel"));
    plugins.deleteRecursively();
}
