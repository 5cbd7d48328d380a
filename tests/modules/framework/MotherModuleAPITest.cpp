/*
 * Checks the module API that the host side provides, from its defaults and log to cables, slot
 * records, plugin lists and queued commands. Simple tests build the API alone with a null first
 * argument; the others use a fixture with a StrandelInterface, its engine and its player, and
 * compare the API's answers with the player's own tables. Calls that start longer work, such as
 * loading a patch or a download, only put a command into one of the interface's queues, and the
 * tests take these out and inspect them instead of running them. The log ring and the queues keep
 * what earlier steps left, so tests empty them before they check.
 */
#include "app/DownloadCommand.h"
#include "app/InterfaceCommand.h"
#include "TemporaryHomeEnvironment.h"

#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/MotherModuleAPI.h"
#include "platform/WebBrowser.h"
#include "scanner/PluginScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// The folder name is a UTF-8 std::string, so it is converted explicitly to keep non-ASCII
// characters intact.
juce::File DataFolder() { return juce::File(juce::String::fromUTF8(GetUserDataFolder().c_str())); }

// ReadLog hands out one character per call and returns false when the ring is empty. Reading
// removes the text, so a second call returns only what was logged since.
std::string DrainRing(ModuleAPI& api)
{
    std::string text;
    char c = 0;
    while (api.ReadLog(&c))
        text += c;
    return text;
}

// One instance with its engine and player, as the processor makes it.
struct HostApiFixture : ::testing::Test
{
    // Has to stay the first member: the two references below are bound to objects inside it, and
    // members are initialised in order of declaration.
    std::unique_ptr<StrandelInterface> itf =
        std::make_unique<StrandelInterface>("Strandel", "3.0.50", false, 6, "", 0, "");
    MotherModuleAPI& api = itf->GetModuleAPI();
    VoderirPlayer& player = *itf->GetEngine().GetPlayer(0);

    // The edit table is one flat array, slot after slot, with kNumParameters entries each. Indices
    // are not checked here.
    ModulationDesc& Edit(int slot, int parameter)
    {
        return player.GetEditTable()[slot * VoderirPlayer::kNumParameters + parameter];
    }
};
} // namespace

TEST(MotherModuleAPI, HostRecordAndDefaults)
{
    struct Case { int wrapper; int hostKind; };
    // Wrapper numbers 1 to 6 have a kind of their own; 0 and 7 lie just outside and fall back to
    // otherHost, the kind 5 also gives.
    const Case cases[] = { { 1, HostInfo::vst }, { 2, HostInfo::vst3 }, { 3, HostInfo::audioUnit },
                           { 4, HostInfo::audioUnitV3 }, { 5, HostInfo::otherHost }, { 6, HostInfo::standalone },
                           { 0, HostInfo::otherHost }, { 7, HostInfo::otherHost } };
    for (const auto& c : cases)
    {
        MotherModuleAPI api(nullptr, "Strandel", 10, c.wrapper);
        EXPECT_EQ(api.GetHostInfo().hostKind, c.hostKind) << c.wrapper;
    }
    MotherModuleAPI api(nullptr, "Corvane", 30, 6);
    EXPECT_EQ(api.GetHostInfo().name, "Corvane");
    EXPECT_EQ(api.GetProductName(), "Corvane");
    EXPECT_EQ(api.GetHostInfo().version, "3.0.50");
    EXPECT_EQ(api.GetHostInfo().instrumentCode, 30);
    EXPECT_EQ(api.GetTrackingRange().lowestPitch, 40);
    EXPECT_EQ(api.GetTrackingRange().highestPitch, 103);
    EXPECT_FLOAT_EQ(api.GetGate(), 0.14f);
    EXPECT_EQ(api.GetInputGain(), 0.0f);
    EXPECT_FALSE(api.IsSandboxed());
    EXPECT_EQ(api.GetColor(), ColorGrey(1.0f));
    const auto& style = api.GetStyle();
    EXPECT_FALSE(style.dark);
    EXPECT_FALSE(style.flat);
    // Paired with the expected values by index, so both arrays have to keep the same order.
    const float greys[] = { style.titleColor, style.labelColor, style.backgroundColor, style.knobTextColor,
                            style.knobColor };
    const float expected[] = { 0.65f, 0.65f, 0.2f, 0.63f, 0.3f };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(greys[i], expected[i]) << i;
    EXPECT_EQ(style.font, 1);
    EXPECT_EQ(style.scale, 1.0f);
}

TEST(MotherModuleAPI, WritesTheDataFolderNoteAndRegistersImportersFromLuaFileNames)
{
    // The script files have to exist before the API is made, because the importers are collected
    // during its construction.
    const auto lua = DataFolder().getChildFile("Lua");
    ASSERT_TRUE(lua.createDirectory().wasOk());
    ASSERT_TRUE(lua.getChildFile("Import.ABC.lua").replaceWithText("-- abc"));
    ASSERT_TRUE(lua.getChildFile("import.x.lua").replaceWithText("-- x"));
    // Removed first, so that the note checked below was surely written by this construction.
    DataFolder().getChildFile("readme.txt").deleteFile();

    MotherModuleAPI api(nullptr, "Strandel", 10, 6);
    // The importer name is the middle part of the file name in lower case, so "Import.ABC.lua"
    // gives "abc". The single letter of "import.x.lua" is not registered, and "sfz" is there
    // without a script.
    EXPECT_EQ(api.GetImporters(), (std::vector<std::string> { "sfz", "abc" }));

    juce::MemoryBlock readme;
    ASSERT_TRUE(DataFolder().getChildFile("readme.txt").loadFileAsData(readme));
    EXPECT_EQ(readme.toString(), juce::String(userDataReadmeText)); // plain bytes: no byte-order mark
    EXPECT_EQ(readme.getSize(), std::strlen(userDataReadmeText));

    struct Case { const char* path; bool importable; };
    // The text after the last dot has to equal an importer name, whatever its case; a name without
    // a dot is compared whole, so "sfz" passes. In "dir.sfz/file" that text is "sfz/file", which
    // matches nothing.
    const Case cases[] = { { "a.SFZ", true },   { "tune.Abc", true }, { "tune.ab", false },
                           { "tune.x", false }, { "sfz", true },      { "dir.sfz/file", false },
                           { "abc.", false },   { "", false } };
    for (const auto& c : cases)
        EXPECT_EQ(api.CanImport(c.path), c.importable) << c.path;
    // The data folder is shared with the other tests, and an API made later would register "abc"
    // again if the scripts stayed.
    lua.deleteRecursively();
}

TEST(MotherModuleAPI, LogsOnlyWhenForcedOrVerbose)
{
    MotherModuleAPI api(nullptr, "Strandel", 10, 6);
    // Drops whatever construction may have logged, so the comparisons below see only this test's
    // lines.
    DrainRing(api);
    api.Log("quiet", false);
    EXPECT_EQ(DrainRing(api), "");
    api.SetVerbose(true);
    api.Log(std::string("loud"), false);
    // Verbose mode is switched off again before the forced line, so that one passes by its own
    // flag alone.
    api.SetVerbose(false);
    api.Log("forced", true);
    EXPECT_EQ(DrainRing(api), "loud\nforced\n");
    char c = 'z';
    // On an empty ring the character passed in is left untouched.
    EXPECT_FALSE(api.ReadLog(&c));
    EXPECT_EQ(c, 'z');

    api.ShowMessage("first");
    api.ShowMessage("second"); // replaces the one not yet taken
    EXPECT_EQ(api.TakeMessage(), "second");
    EXPECT_EQ(api.TakeMessage(), "");
    // Both messages were logged, although only the later one could still be taken. Verbose mode is
    // off, so messages do not depend on it to reach the log.
    EXPECT_EQ(DrainRing(api), "first\nsecond\n");
}

TEST_F(HostApiFixture, FrameIndexTransportAndSettings)
{
    DrainRing(api);
    // Setting the index also writes it to the log, and the play head reports the same number.
    api.SetFrameIndex(97);
    EXPECT_EQ(api.GetFrameIndex(), 97);
    EXPECT_EQ(api.GetPlayHead().frameIndex, 97);
    EXPECT_EQ(DrainRing(api), "97\n");

    api.RequestTransport(2);
    EXPECT_EQ(itf->GetEngine().transportRequest.load(), 2);
    // With the flag off the amount is ignored and the engine's drift stays at 0; the same amount
    // counts once the flag is on.
    api.SetScrub(1.5, false);
    EXPECT_EQ(itf->GetEngine().positionDrift.load(), 0.0);
    api.SetScrub(1.5, true);
    EXPECT_EQ(itf->GetEngine().positionDrift.load(), 1.5);

    EXPECT_EQ(api.GetSetting("no such key"), "");
    itf->SetSetting("threading", "multithreading");
    EXPECT_EQ(api.GetSetting("threading"), "multithreading");

    int rate = -1, block = -1;
    api.GetSampleRate(rate, block);
    EXPECT_EQ(block, 128);

    api.SetFocusParameter(7, 3);
    int host = 0, parameter = 0;
    EXPECT_TRUE(api.GetFocusParameter(host, parameter));
    EXPECT_EQ(host, 7);
    EXPECT_EQ(parameter, 3);
    float dpi = 0.0f;
    EXPECT_EQ(api.GetWindowSize(dpi).width, 1000);
    EXPECT_EQ(api.GetWindowSize().height, 700);
    EXPECT_EQ(dpi, 80.0f);
    // The window sprite has to follow the new size, going from 1000 by 700 to 1200 by 800.
    api.SetWindowSize(1200, 800, 96.0f);
    EXPECT_EQ(api.GetWindowSprite().ww, 1200.0f);
    EXPECT_EQ(api.GetWindowSprite().hh, 800.0f);
}

TEST_F(HostApiFixture, CablesAreCheckedAndFoundOverTwentyFourParameters)
{
    // Connect takes the source first and the destination second. Here the cable still ends up in
    // 3/1, the first pair, because the MIDI control slot cannot be a destination.
    ASSERT_TRUE(api.Connect(3, 1, 32, 5)); // the MIDI control slot's end is always the source
    const ModulationDesc& cable = Edit(3, 1);
    EXPECT_EQ(cable.kind, ModulationDesc::CABLE);
    EXPECT_EQ(cable.cableSource, &Edit(32, 5));
    EXPECT_EQ(cable.sourceHost, 32);
    EXPECT_EQ(cable.sourceParameter, 5);
    // Turns the pointer stored in the cable back into a slot and parameter pair.
    const CableSource found = api.FindCableSource(cable);
    EXPECT_EQ(found.host, 32);
    EXPECT_EQ(found.parameter, 5);
    EXPECT_TRUE(api.IsCableSource(&Edit(32, 5)));
    EXPECT_FALSE(api.IsCableSource(&Edit(32, 6)));

    // Refused changes leave the old descriptor in place.
    Edit(4, 2).SetValue(0.25);
    // A parameter cannot be connected to itself; 4/2 keeps the kind and value it was given just
    // before.
    EXPECT_FALSE(api.Connect(4, 2, 4, 2));
    EXPECT_EQ(Edit(4, 2).kind, ModulationDesc::ZERO);
    // Parameter 5/0 now feeds 6/0, and the descriptor of the source stays a plain one. The reverse
    // cable would make each depend on the other.
    ASSERT_TRUE(api.Connect(5, 0, 6, 0));
    EXPECT_FALSE(api.Connect(6, 0, 5, 0)); // would close a loop
    EXPECT_EQ(Edit(5, 0).kind, ModulationDesc::ZERO);
    // The index out of range is in turn the source slot, the source parameter and the destination
    // slot; 100 is already too high for either kind.
    EXPECT_FALSE(api.Connect(-1, 0, 6, 1));
    EXPECT_FALSE(api.Connect(2, 100, 6, 1));
    EXPECT_FALSE(api.Connect(2, 1, 100, 1));

    // Parameters 20..23 are found, so their cables are saved as cables; slot 0 never is.
    struct Case { int srcHost, srcParameter, dstHost, dstParameter; int host, parameter; };
    // All four connections succeed, but the search covers parameters 0 to 23 of a source. Source
    // 24 and sources in slot 0 therefore give -1 for both numbers although the cable exists.
    const Case cases[] = { { 7, 22, 8, 1, 7, 22 }, { 7, 23, 8, 2, 7, 23 }, { 7, 24, 8, 3, -1, -1 },
                           { 0, 3, 9, 1, -1, -1 } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(api.Connect(c.srcHost, c.srcParameter, c.dstHost, c.dstParameter));
        const auto s = api.FindCableSource(Edit(c.dstHost, c.dstParameter));
        EXPECT_EQ(s.host, c.host) << c.srcHost << "/" << c.srcParameter;
        EXPECT_EQ(s.parameter, c.parameter) << c.srcHost << "/" << c.srcParameter;
    }
    EXPECT_EQ(api.FindCableSource(Edit(4, 2)).host, -1); // not a cable

    // Disconnecting keeps the value the cable had; a plain descriptor is left as it is.
    Edit(40, 2).SetValue(0.75);
    // The source holds 0.75, so 41/4 reads 0.75 through the cable and must keep it as a plain
    // value once the cable is gone.
    ASSERT_TRUE(api.Connect(40, 2, 41, 4));
    api.Disconnect(41, 4, ModulationDesc::ZERO);
    EXPECT_EQ(Edit(41, 4).kind, ModulationDesc::ZERO);
    EXPECT_NEAR(Edit(41, 4).Value(), 0.75, 1e-6);
    // 4/2 holds no cable, so the kind asked for is not applied and its 0.25 remains.
    api.Disconnect(4, 2, ModulationDesc::LOW_VALUE);
    EXPECT_EQ(Edit(4, 2).kind, ModulationDesc::ZERO);
    EXPECT_NEAR(Edit(4, 2).Value(), 0.25, 1e-6);

    EXPECT_TRUE(api.CheckModulations());
    EXPECT_TRUE(api.CommitModulations());
    const ModulationDesc& committed = player.GetCommittedTable()[3 * VoderirPlayer::kNumParameters + 1];
    // The committed cable has to point to its source inside the committed table. A pointer copied
    // unchanged would still lead into the edit table and show edits that were not committed.
    EXPECT_EQ(committed.cableSource, &player.GetCommittedTable()[32 * VoderirPlayer::kNumParameters + 5]);
}

// Lookups by id walk the slots, while access by index is limited to 0 to 99 and answers outside
// that range without touching a table.
TEST_F(HostApiFixture, SlotRecordsAreSearchedOverAllHundredSlotsAndIndicesChecked)
{
    // The ids are written straight into the records, so no plugin has to be loaded for the search.
    player.GetSlotInfo(50)->hostId.store(4444);
    player.GetSlotInfo(2)->hostId.store(3333);
    EXPECT_EQ(api.FindSlotInfo(4444), player.GetSlotInfo(50));
    EXPECT_EQ(api.FindSlotInfo(0), nullptr);
    EXPECT_EQ(api.FindSlotInfo(5555), nullptr);
    std::map<int, SlotInfo*> infos;
    api.GetSlotInfos(infos);
    // Slots without an id are left out, so only the two set above appear.
    EXPECT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[4444], player.GetSlotInfo(50));
    EXPECT_EQ(infos[3333], player.GetSlotInfo(2));

    api.SetHostColor(12, 0x80ff0000);
    EXPECT_EQ(player.GetSlotInfo(12)->GetColour(), 0x80ff0000u);
    api.SetParameterFlags(12, 3, 9);
    EXPECT_EQ(api.GetParameterFlags(12, 3), 9);

    // 100 is the first index past the end. Getters answer null or 0 for such an index, and setters
    // do nothing.
    EXPECT_EQ(api.GetSlotInfo(100), nullptr);
    EXPECT_EQ(api.GetSlotInfo(-1), nullptr);
    EXPECT_EQ(api.GetRenderModulations(100), nullptr);
    EXPECT_EQ(api.GetProcessModulations(-1), nullptr);
    EXPECT_EQ(api.GetRenderModulations(5), &Edit(5, 0));
    EXPECT_EQ(api.GetParameterFlags(12, 100), 0);
    api.SetParameterFlags(100, 0, 1); // ignored
    api.SetHostColor(-3, 1);          // ignored
    // An empty slot and an index far out of range both count as switched off, so callers can ask
    // without checking first.
    EXPECT_TRUE(api.IsHostSwitchedOff(7)); // an empty slot
    EXPECT_TRUE(api.IsHostSwitchedOff(1000));
    ByteBuffer writer;
    // Slot 7 has no processor, hence no state to write, and the call reports this by returning
    // false.
    EXPECT_FALSE(api.SaveHostState(7, writer, nullptr));
    EXPECT_NE(api.GetPlayerLock(), nullptr);
    EXPECT_EQ(api.GetChainTree(), &player.GetLayout());
    EXPECT_EQ(api.GetCpuMeters(), player.GetSlotLoadMeters());
}

TEST_F(HostApiFixture, PluginListsUseDisplayNamesAndSkipNamelessEntries)
{
    // Adds to list 2, the same one GetPluginList(2) reads below.
    auto add = [&](const char* name, const char* format, const char* id) {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format;
        d.fileOrIdentifier = id;
        d.manufacturerName = "Velmora";
        d.category = "Synth";
        itf->GetEngine().GetPluginList(2).addType(d);
    };
    // Five entries go in and four come out, as this one has no name. A built-in id of the form
    // "12_3" is added to the name but "12a" is not; SFZ entries show their format, and the VST3
    // entry shows its name alone.
    add("", "Built-in", "1_1");
    add("Alpha", "Built-in", "12_3");
    add("Beta", "Built-in", "12a");
    add("Gamma", "SFZ", "gamma.sfz");
    add("Delta", "VST3", "/x/Delta.vst3");
    const auto entries = api.GetPluginList(2);
    ASSERT_EQ(entries.size(), 4u);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.displayName);
    // Sorted here so that the check does not depend on the order of the list. The fields read from
    // entries[0] are the same in every entry.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "Alpha (12_3)", "Beta", "Delta", "Gamma (SFZ)" }));
    EXPECT_EQ(entries[0].manufacturer, "Velmora");
    EXPECT_EQ(entries[0].category, "Synth");
}

TEST_F(HostApiFixture, ScanStateAndCommandsWaitingForTheirQueues)
{
    // Both start with values that cannot be right, to prove that they are overwritten even when no
    // scan is running.
    std::string text = "stale";
    int count = -1;
    itf->SetInstrumentCount(17);
    EXPECT_FALSE(api.GetScanProgress(text, count));
    EXPECT_EQ(text, "");
    EXPECT_EQ(count, 17);
    EXPECT_TRUE(api.AbortScan()); // no scanner

    auto scanner = std::make_shared<PluginScanner>();
    // The test keeps a reference of its own, so it can still ask the scanner after the interface
    // has let it go.
    itf->SetScanner(scanner);
    DrainRing(api);
    api.AbortScan();
    EXPECT_TRUE(scanner->IsAbortRequested());
    // The line has to reach both the ring that modules read and the interface's own log.
    EXPECT_EQ(DrainRing(api), "Abort plugin scanning\n");
    EXPECT_TRUE(itf->GetLog().Contains("Abort plugin scanning"));
    scanner->StartScan(false, true, {});
    while (! scanner->IsFinished())
        juce::Thread::sleep(1);
    EXPECT_FALSE(api.GetScanProgress(text, count)); // finished
    EXPECT_FALSE(itf->IsScanningPlugins());
    // Being finished does not remove the scanner; the interface holds it until this call, although
    // it no longer counts as scanning.
    itf->ServiceRealTimeRequests(); // a finished scanner is released
    EXPECT_EQ(itf->GetScanner(), nullptr);

    using Queue = StrandelInterface::Queue;
    // Empties the queue, so that the checks see only the commands added below.
    itf->TakeQueuedCommands(Queue::B);
    // None of these kinds queues anything, nor do a load without a node or a move to place 6. They
    // are dropped without an error.
    for (int kind : { 6, 7, 10, 12, -1 })
        api.RunCommand(3, kind, "x");
    api.LoadPlugin(nullptr, 5, "name");
    api.MovePlugin(4, nullptr, 6);
    EXPECT_TRUE(itf->TakeQueuedCommands(Queue::B).empty());

    api.RunCommand(3, 2, "patch.patch");
    api.RunCommand(3, 3, "patch.patch");
    api.LoadPlugin(&player.GetLayout(), 6, "");
    // Place 7 is accepted without a node, unlike the 6 refused above.
    api.MovePlugin(4, nullptr, 7);
    api.Download("https://example.org/pack.zip", "Packs", true);
    api.ScanPlugins();
    // Commands come out in the order of the calls. Six calls were made but five commands are here,
    // because the download goes to queue A.
    const auto commands = itf->TakeQueuedCommands(Queue::B);
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_NE(dynamic_cast<ClearPatchCommand*>(commands[0].get()), nullptr);
    // The casts check the concrete type of each command, and the ASSERT after them stops the test
    // before a null pointer is used.
    auto* load = dynamic_cast<LoadPatchCommand*>(commands[1].get());
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->GetPatchPath(), "patch.patch");
    auto* plugin = dynamic_cast<LoadPluginCommand*>(commands[2].get());
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(plugin->GetTarget().IsNone()) << "a node outside the chains is a place that loads nothing";
    auto* move = dynamic_cast<MovePluginCommand*>(commands[3].get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetHostId(), 4);
    EXPECT_NE(dynamic_cast<ScanForPluginsCommand*>(commands[4].get()), nullptr);
    // Every command must carry the interface it was queued on.
    for (const auto& c : commands)
        EXPECT_EQ(c->itf, itf.get());
    const auto downloads = itf->TakeQueuedCommands(Queue::A);
    ASSERT_EQ(downloads.size(), 1u);
    auto* download = dynamic_cast<StrandelInterface::DownloadCommand*>(downloads[0].get());
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->itf, itf.get());
    EXPECT_EQ(download->GetDownload().GetUrl(), "https://example.org/pack.zip");
    EXPECT_EQ(download->GetDownload().GetFolder(), "Packs");
    EXPECT_TRUE(download->GetDownload().GetOverwrite());
}

TEST_F(HostApiFixture, DraggedModuleAndBrowsedFile)
{
    int id = 0;
    Sprite sprite;
    api.SetDraggedModule(5, Sprite(10, 10)); // no texture: the drag has ended
    EXPECT_FALSE(api.GetDraggedModule(id, sprite));
    EXPECT_EQ(id, 0);
    std::unique_ptr<ModuleAPI> child(api.CreateChildAPI());
    // A child API that has not been given to a module belongs to no slot and reports 0.
    EXPECT_EQ(child->GetHost(), 0);
    Sprite dragged(20, 10);
    // The texture is what makes this a drag in progress, unlike the bare sprite used above.
    dragged.texture = child->CreateTexture(1);
    api.SetDraggedModule(5, dragged);
    EXPECT_TRUE(api.GetDraggedModule(id, sprite));
    EXPECT_EQ(id, 5);
    EXPECT_EQ(sprite.texture, dragged.texture);
    // Ends the drag before the child API that made the texture is destroyed at the end of the
    // test.
    api.SetDraggedModule(0, Sprite(1, 1));

    // Starts with a known text, to show that a failed call leaves the argument alone.
    juce::String path = "unchanged";
    EXPECT_FALSE(api.TakeBrowsedFile(path));
    EXPECT_EQ(path, "unchanged");
    api.BrowseForFile("/tmp/some file.wav");
    EXPECT_TRUE(api.TakeBrowsedFile(path));
    EXPECT_EQ(path, "/tmp/some file.wav");
    // A chosen path can be taken once; the successful call above used it up.
    EXPECT_FALSE(api.TakeBrowsedFile(path));
}

TEST(WebBrowser, OnlyPlainWebAddressesAreOpened)
{
    struct Case { const char* address; bool accepted; };
    // Accepted are http and https in any letter case, with something after the slashes. A blank or
    // a line break refuses the address, as does any other scheme or a text that could be read as a
    // command option.
    const Case cases[] = {
        { "https://example.org", true },
        { "http://example.org/a?b=c&d=e", true },
        { "HTTPS://example.org/x", true },
        { "ftp://example.org", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://example.org/; rm -rf ~", false }, // a blank
        { "https://example.org/\nnext", false },
        { "-h", false },
        { "https://", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWebAddress(c.address), c.accepted) << c.address;
    // Only an address that is refused and a folder that does not exist are passed on, so the test
    // opens no window.
    EXPECT_FALSE(OpenWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(RevealFolder(juce::File("/no/such/folder/here")));
}
