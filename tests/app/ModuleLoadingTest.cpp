/*
 * Builds processors from names and format strings and checks which module, error text, slot record
 * or layout comes out. The first test calls CreateProcessor directly with a plugin description,
 * while the others go through the rack's Create, which returns the error text, empty on success,
 * and then read back the slot's id, name and layout. Order matters within a test, because later
 * steps rely on what earlier ones left in the slots.
 */
#include "RackFixture.h"

#include "modules/framework/ModuleHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Leaves the name empty unless one is given, so in the table below only identifier and format can
// decide what is built.
juce::PluginDescription Description(const char* identifier, const char* format, const char* name = "")
{
    juce::PluginDescription d;
    d.fileOrIdentifier = identifier;
    d.pluginFormatName = format;
    d.name = name;
    return d;
}
}

TEST(ModuleFactory, NamesAndFormatsChooseTheirRule)
{
    Rack rack;
    struct Case
    {
        const char* identifier;
        const char* format;
        const char* built;   // the processor's name, or null
        const char* error;
    };
    // The format can change the outcome for the same identifier: "/lib/Kit.sfz" builds with an
    // empty format and fails with "NHX". Built-in numbers follow the same split, since "1_7" gives
    // Cabinet while "2_3" reports that it isn't available yet.
    const Case cases[] = {
        { "Chain", "", "Chain", "" },
        { "chain", "", nullptr, "Could not load \"chain\"" },           // an exact row
        { "Chromatic", "", "Chromatic", "" },
        { "bass filter", "", "Bass Filter", "" },                       // any case
        { "Ripper", "", "Ripper", "" },
        { "Spectrum", "", "Spectrum", "" },
        { "Sax MOD", "", "Sax MOD", "" },
        { "piano mod", "", "Piano MOD", "" },                           // any case
        { "Looper", "", "Looper", "" },
        { "xy pad", "", "XY Pad", "" },                                 // any case
        { "LiveTrack", "", "LiveTrack", "" },
        { "Mixer", "Built-in", "Mixer", "" },
        { "Gain", "", "Gain", "" },
        { "test synth", "", "Test Synth", "" },                         // any case
        { "JX10 AM Synth", "", "JX10 AM Synth", "" },
        { "mda JX10", "", "JX10 AM Synth", "" },
        { "DX10 FM Synth", "Built-in", "DX10 FM Synth", "" },
        { "mda DX10", "", "DX10 FM Synth", "" },
        { "mda dx10", "", nullptr, "Could not load \"mda dx10\"" },     // an exact row
        { "2_3", "Built-in", nullptr, "The 2_3 module isn't available yet." },
        { "0_3", "Built-in", nullptr, "The 0_3 module isn't available yet." },
        { "12", "Built-in", nullptr, "The 12 module isn't available yet." },
        { "1_7", "Built-in", "Cabinet", "" },
        { "100_3", "Built-in", "Reverb", "" },
        { "Reverb", "Reverb", "Reverb", "" },
        { "Halvard Sustainer", "Built-in", nullptr, "The Halvard Sustainer module isn't available yet." },
        { "/lib/Kit.sfz", "", "/lib/Kit.sfz", "" },              // the SFZ sampler, even without the file
        { "C:\\Lib\\Kit.caf/x", "VST3", "C:\\Lib\\Kit.caf/x", "" },
        { "Velmpler", "", "Velmpler", "" },
        { "Velmpler Synth", "", "Velmpler", "" },                      // the VELMPLER patch's name
        { "/lib/Layers.instrument", "instrument", "/lib/Layers.instrument", "" }, // even without the file
        { "All Notes", "", "All Notes", "" },
        { "Kit.sfz", "", nullptr, "Could not load \"Kit.sfz\"" },       // relative: only with "SFZ"
        { "/lib/Kit.sfz", "NHX", nullptr, "Could not load \"/lib/Kit.sfz\"" },
        { "x.stereo", "ROAM", nullptr, "Could not load \"x.stereo\"" },
        { "Old.dll", "VST", nullptr, "Plugin could not be loaded" },
        { "Skins/../../etc/passwd", "Skin", nullptr, "Error loading skin file" },
        { "", "Vidodu", nullptr, "" },
    };
    for (const auto& c : cases)
    {
        std::string error;
        const auto d = Description(c.identifier, c.format);
        std::unique_ptr<VSTHostProcessor> p(CreateProcessor(&rack.api, rack.itf.GetEngine(), d, nullptr, 5, error));
        EXPECT_EQ(error, c.error) << c.identifier;
        // Stops the test on a mismatch, since the name check below needs to know that a processor
        // exists. The error text is compared first so that it is still reported.
        ASSERT_EQ(p != nullptr, c.built != nullptr) << c.identifier;
        if (p != nullptr)
        {
            EXPECT_EQ(p->GetName(), c.built);
        }
    }
}

TEST(ModuleLoading, SlotRecordsAndModuleIds)
{
    Rack rack;
    ASSERT_EQ(rack.Create(5, "Chain"), "");
    const int first = rack.Id(5);
    EXPECT_GE(first, 3333);
    EXPECT_EQ(rack.Info(5).slotIndex.load(), 5);
    EXPECT_EQ(rack.Name(5), "Chain");
    EXPECT_EQ(rack.Info(5).appearance.switchStyle, 2);
    EXPECT_EQ(rack.Info(5).active.load(), 0);

    // The part in brackets picks the module, so the message names 2_3 and not Spare. The failed
    // creation leaves slot 6 with id 0.
    EXPECT_EQ(rack.Create(6, "Spare (2_3)"), "The 2_3 module isn't available yet.");
    EXPECT_EQ(rack.Id(6), 0);
    ASSERT_EQ(rack.Create(6, "Chain"), "");
    EXPECT_EQ(rack.Id(6), first + 1); // the failure used up no id

    // 100 and -1 lie just outside the slot range, and both are refused before any name matters.
    EXPECT_EQ(rack.Create(100, "Chain"), "No host");
    EXPECT_EQ(rack.Create(-1, "Chain"), "No host");
    // Creating this name in an occupied slot succeeds without replacing the record: the id stays
    // that of the Chain. An empty name also reports no error, but it empties the slot.
    EXPECT_EQ(rack.Create(5, "MPE Guitar"), "");
    EXPECT_EQ(rack.Id(5), first); // unchanged
    EXPECT_EQ(rack.Create(5, ""), "");
    EXPECT_TRUE(rack.Player().GetPluginManager(5)->IsEmpty());

    // Slot 7 is reused from here on, so these calls also run against a slot that already holds a
    // module.
    EXPECT_EQ(rack.Create(7, "My Cab (1_7)"), "");
    EXPECT_EQ(rack.Create(7, "Backing:song.wav"), "Backing track loading with no file!");
    EXPECT_EQ(rack.Create(7, "x.stereo"), "Could not load \"x.stereo\"");
    EXPECT_EQ(rack.Create(7, "D:\\Lib\\Kit.sfz/Snares"), "");
}

// A library outside the modules folder still gets a host processor, but one with a null module.
// Create returns no error text; the refusal goes to the api's messages instead, and saving keeps
// the path so the patch does not lose its reference.
TEST(ModuleLoading, ModuleLibrariesRunOnlyFromTheModulesFolder)
{
    Rack rack;
    const std::string outside = "/tmp/elsewhere/libpatchmodule.so";
    EXPECT_EQ(rack.Create(8, outside), "");
    ASSERT_FALSE(rack.api.messages.empty());
    EXPECT_NE(rack.api.messages.back().find(outside), std::string::npos);
    const auto p = std::dynamic_pointer_cast<ModuleHostProcessor>(rack.Player().GetPluginManager(8)->GetProcessor());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetModule(), nullptr); // nothing runs
    EXPECT_EQ(rack.Name(8), outside);   // and the patch keeps naming it
    // The compared length is 9 characters for "host 8 : ", then the path, then 2 for its quotes.
    // What follows the head is not compared.
    EXPECT_EQ(rack.itf.WriteModuleBlock(8, p.get(), nullptr, 0).substr(0, 9 + outside.size() + 2),
              "host 8 : \"" + outside + "\"");

    EXPECT_FALSE(IsModuleLibraryAllowed("Modules/lib.so"));
    EXPECT_FALSE(IsModuleLibraryAllowed("/tmp/elsewhere/libpatchmodule.so"));
    // Permission is given to one path by a free function that takes no rack, so it is not tied to
    // this test's rack.
    AllowModuleLibrary("/tmp/elsewhere/picked.so");
    EXPECT_TRUE(IsModuleLibraryAllowed("/tmp/elsewhere/picked.so"));
    const auto modules = juce::File(juce::String(GetUserDataFolder("Modules")));
    EXPECT_TRUE(IsModuleLibraryAllowed(modules.getChildFile("sub/lib.so").getFullPathName()));
    // The path starts with the modules folder but climbs out of it through "..", so a plain prefix
    // comparison would wrongly accept it.
    EXPECT_FALSE(IsModuleLibraryAllowed(modules.getFullPathName() + "/../../evil.so"));
}

TEST(DefaultPatch, ResetKeepsOnlyMidiControlAndTheDefaultRackIsLaidOut)
{
    Rack rack;
    ASSERT_EQ(rack.Create(32, "Test Module"), "");
    ASSERT_EQ(rack.Create(41, "Test Module"), "");
    const int serial = rack.itf.currentPatch.patchSerial;
    // With a path given, the rack is cleared down to slot 32 and the layout stays empty. With an
    // empty path, as further down, the default rack is built as well. Either way the caller's
    // string becomes the current path.
    rack.itf.BuildDefaultPatch("/p/x.patch");
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, "/p/x.patch");
    EXPECT_EQ(rack.itf.currentPatch.patchSerial, serial + 1);
    EXPECT_NE(rack.Id(32), 0);
    EXPECT_EQ(rack.Id(41), 0);
    EXPECT_EQ(rack.Layout(), "[]");

    rack.itf.BuildDefaultPatch("");
    // The guitar tracker, the chains, Dynamics, Sustain, the mixer stand-in and the reverb stand-in.
    EXPECT_EQ(rack.Layout(), "[1,[5],[12,0,14,15],[19],[26,27,0,0,0,31]]");
    EXPECT_EQ(rack.itf.currentPatch.rackRows, 2);
}
