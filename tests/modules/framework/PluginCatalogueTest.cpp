/*
 * Builds the plugin lists from a user data folder filled by each test, and checks their content,
 * order and field values. WriteResult plays the part of a finished plugin scan, while skins and
 * sample banks are just empty files in the right folders. BuildPluginList reads all of it and
 * fills the engine's numbered lists. The folders outlive a single test, so each test deletes what
 * it depends on before writing its own.
 */
#include "FakeModuleAPI.h"
#include "TemporaryHomeEnvironment.h"

#include "app/UserDataFolder.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/PluginCatalogue.h"

namespace
{
juce::File Data(const char* sub) { return juce::File(juce::String(GetUserDataFolder())).getChildFile(sub); }

std::vector<juce::String> Names(juce::KnownPluginList& list)
{
    std::vector<juce::String> names;
    for (const auto& d : list.getTypes())
        names.push_back(d.name);
    return names;
}

// Stores one description as XML, the form in which a scan leaves its result. The file name may
// contain a subfolder, which is created first. The format field is VST3 for each file written
// here, so only the file name tells a VST result from a VST3 one.
void WriteResult(const char* file, const char* name, const char* maker, bool instrument)
{
    juce::PluginDescription d;
    d.name = name;
    d.manufacturerName = maker;
    d.fileOrIdentifier = juce::String("/vst3/") + name + ".vst3";
    d.pluginFormatName = "VST3";
    d.isInstrument = instrument;
    const auto target = Data("Plugins").getChildFile(file);
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE(target.replaceWithText(d.createXml()->toString()));
}
}

TEST(PluginCatalogue, ListsHoldBuiltInsSkinsScannedPluginsAndBanks)
{
    Data("Plugins").deleteRecursively();
    Data("Instruments").deleteRecursively();
    // The instrument flag decides the list: Zeta ends up in list 0 with the instruments, the
    // others in list 1 with the effects.
    WriteResult("VST3_zeta.txt", "Zeta", "maker", true);
    WriteResult("VST3_alpha.txt", "Alpha", "", false);
    WriteResult("Sub/VST3_beta.txt", "Beta", "Acme", false);
    WriteResult("VST_alpha.txt", "Alpha", "old", false);         // a VST3 of that name is already listed
    WriteResult("VST3_own.txt", "Strandel 3", "Velmora", false); // the system's own editions never are
    Data("Plugins").getChildFile("VST3_probing.txt").create();   // an empty result: a probe that crashed
    Data("Plugins").getChildFile("VST3_junk.txt").replaceWithText("<<<not xml");
    ASSERT_TRUE(Data("Skins/Pedals").createDirectory());
    Data("Skins/Pedals/Fuzz.skin").create();
    Data("Instruments/Keys").createDirectory();
    // Three banks more than the limit, so the size check below fails if the cap is not applied.
    for (int i = 0; i < kMaxSfzBanks + 3; ++i)
        Data("Instruments/Keys").getChildFile("Bank" + juce::String(i) + ".sfz").create();

    FakeModuleAPI api;
    VoderirEngine engine(nullptr);
    // A leftover entry shows that a build empties the lists first; list 4 has no types afterwards.
    engine.GetPluginList(4).addType(juce::PluginDescription()); // emptied by the rebuild
    BuildPluginList(api, engine);

    const auto notes = Names(engine.GetPluginList(2));
    ASSERT_EQ(notes.size(), 23u);
    EXPECT_EQ(notes.front(), "Dynamics");
    // Only the last four names are compared, which pins the end of the list without repeating all
    // 23.
    EXPECT_EQ(std::vector<juce::String>(notes.end() - 4, notes.end()),
              (std::vector<juce::String> { "Poly Tuner", "XY Pad", "Chord Wheel", "MIDI Troubleshooter" }));
    EXPECT_EQ(engine.GetPluginList(2).getTypes()[6].descriptiveName, "");          // Gain
    EXPECT_EQ(engine.GetPluginList(2).getTypes()[12].descriptiveName, "Vibrato");  // its own name
    EXPECT_EQ(engine.GetPluginList(2).getTypes()[0].pluginFormatName, "");
    EXPECT_EQ(Names(engine.GetPluginList(9)), (std::vector<juce::String> { "BEHRINGER FCB1010", "AKAI PRO FIRE" }));
    EXPECT_EQ(engine.GetPluginList(3).getNumTypes(), 10);
    EXPECT_EQ(engine.GetPluginList(6).getNumTypes(), 6);
    EXPECT_EQ(engine.GetPluginList(4).getNumTypes(), 0);

    const auto instrument = engine.GetPluginList(0).getTypes();
    EXPECT_EQ(instrument[0].name, "Test Synth");
    EXPECT_EQ(instrument[0].category, "VELMORA/Test Synth");
    // juce::Time counts months from 0, so the first 1 after the year means February.
    EXPECT_EQ(instrument[0].lastFileModTime, juce::Time(2021, 1, 1, 1, 1, 0, 0, true));
    EXPECT_EQ(instrument[5].name, "Zeta");
    // Category is the maker in capitals, a slash and the result file's path below Plugins.
    EXPECT_EQ(instrument[5].category, "MAKER/VST3_zeta.txt");
    EXPECT_EQ(instrument[5].descriptiveName, "MAKER");
    // Five built-in instruments and Zeta come first, then as many banks as the limit allows.
    EXPECT_EQ(instrument.size(), size_t(6 + kMaxSfzBanks));
    EXPECT_TRUE(instrument[6].name.endsWith(".sfz"));
    EXPECT_EQ(instrument[6].name, instrument[6].fileOrIdentifier);

    const auto effects = Names(engine.GetPluginList(1));
    // Thirteen built-in effects, then the skin, then the scanned plugins. Alpha appears once
    // although two files name it, and the excluded, empty and unreadable results leave no entry.
    const std::vector<juce::String> expected = { "Halvard Expressor", "DoridArav", "Cabinet", "Reverb", "Delay",
                                                 "Clean Drive", "Tube Amp", "Flanger", "Chorus", "VA Ladder",
                                                 "ZAVE Filter", "Backing Track", "...", "Pedals/Fuzz", "Alpha", "Beta" };
    EXPECT_EQ(effects, expected);
    const auto e = engine.GetPluginList(1).getTypes();
    EXPECT_EQ(e[3].pluginFormatName, "Reverb");
    EXPECT_EQ(e[0].lastFileModTime, juce::Time(2015, 1, 1, 1, 1, 0, 0, true));
    for (int i = 5; i <= 10; ++i)
    {
        EXPECT_EQ(e[i].category, "VELMORA/" + e[i].name);
        EXPECT_EQ(e[i].fileOrIdentifier, e[i].name);
        EXPECT_EQ(e[i].pluginFormatName, "Built-in");
    }
    // A skin is identified by its path below the user data folder; its name drops the Skins folder
    // and the extension.
    EXPECT_EQ(e[13].fileOrIdentifier, "Skins/Pedals/Fuzz.skin");
    EXPECT_EQ(e[13].pluginFormatName, "Skin");
    EXPECT_EQ(e[14].category, "VST3_alpha.txt");
    // Beta has a maker, yet this category is the path alone, unlike Zeta's in the instrument list.
    EXPECT_EQ(e[15].category, "Sub/VST3_beta.txt");

    // Each line only has to be present somewhere in the log; order and other lines do not matter.
    for (const char* line : { "Reading Skins", "Reading plugins List", "  - SFZ samplebanks" })
        EXPECT_NE(std::find(api.logs.begin(), api.logs.end(), line), api.logs.end()) << line;

    // A rebuild gives the same lists; without the folders nothing is added and "Skins" is made.
    Data("Plugins").deleteRecursively();
    Data("Instruments").deleteRecursively();
    Data("Skins").deleteRecursively();
    BuildPluginList(api, engine);
    // The skin, Alpha and Beta are gone, which leaves 16 - 3 = 13. A build that added to the old
    // lists would give more.
    EXPECT_EQ(engine.GetPluginList(1).getNumTypes(), 13);
    EXPECT_EQ(engine.GetPluginList(3).getNumTypes(), 10);
    EXPECT_TRUE(Data("Skins").isDirectory());
}

// Link cycles and dangling links in the user's folders end their branch; a result file nested
// deeper than the XML parser's recursion can take is skipped.
TEST(PluginCatalogue, LinkCyclesAndDeeplyNestedResultsAreSkipped)
{
    Data("Plugins").deleteRecursively();
    Data("Instruments").deleteRecursively();
    WriteResult("VST3_zeta.txt", "Zeta", "maker", true);
    // Made whole: appending 200,000 times reallocates the growing text each time.
    const auto deep = juce::String::repeatedString("<a>", 200000);
    ASSERT_TRUE(Data("Plugins").getChildFile("VST3_deep.txt").replaceWithText(deep));
    // WriteResult has already made the Plugins folder, but nothing has made this one, and the bank
    // and links below need it.
    ASSERT_TRUE(Data("Instruments").createDirectory());
    Data("Instruments").getChildFile("Keys.sfz").create();
    for (const char* folder : { "Plugins", "Instruments" })
    {
        // Both a and b lead back to the folder that holds them, so a search that followed them
        // blindly would double its paths at every level. The third link has no target at all.
        for (const auto& [link, target] : { std::pair { "a", "." }, { "b", "." }, { "gone", "/nowhere/gone" } })
            ASSERT_TRUE(juce::File::createSymbolicLink(Data(folder).getChildFile(link), target, true));
    }

    FakeModuleAPI api;
    VoderirEngine engine(nullptr);
    BuildPluginList(api, engine);
    // Exactly one of each is expected: zero would mean that the links or the deep file stopped the
    // search, and more that a file was found again through a link.
    int zeta = 0, keys = 0;
    for (const auto& d : engine.GetPluginList(0).getTypes())
    {
        zeta += d.name == "Zeta";
        keys += d.name == "Keys.sfz";
    }
    EXPECT_EQ(zeta, 1);
    EXPECT_EQ(keys, 1);
}
