// The selector pages on a recording host: pane 0 of both pages, the resource categories with the
// first page's lister running and after it, plug-in categories, instruments with groups, folder
// rows, the amp-extension modules' slot rule and the rows that close without a load.
#include "SelectorHost.h"

#include "engine/RackLayoutNode.h"
#include "app/UserDataFolder.h"
#include "scanner/PluginSelectorView.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<std::string> Texts (const std::vector<SelectorItem>& rows)
    {
        std::vector<std::string> t;
        for (const auto& r : rows)
            t.push_back (r.text);
        return t;
    }

    // Gives the first row with exactly this text, or -1. Blank rows can occur several times in a
    // pane, so those are addressed by index instead.
    int IndexOf (const std::vector<SelectorItem>& rows, const std::string& text)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text == text)
                return (int) i;
        return -1;
    }

    // The maker is the same for every entry; tests vary only the name, the id that gets loaded and
    // the category.
    PluginListEntry Entry (std::string name, std::string id, std::string category = {})
    {
        return { std::move (name), std::move (id), "maker", std::move (category) };
    }

    // The variant a future pane 0 may offer: the categories no page lists yet.
    struct VariantPage : PluginSelectorView
    {
        using PluginSelectorView::PluginSelectorView;
        VariantPage (ModuleAPI& api, RenderComponent& owner, RackLayoutNode* node, int slot)
            : PluginSelectorView (api, owner, node, slot)
        {
            // Replaces the rows the base constructor put in, so that choosing a row here reaches
            // the base class's handling of these categories.
            panes[0] = { { "LOOPS" }, { "MODS" }, { "CONTROLLERS" } };
        }
        // Fills pane 1 directly, so a test can choose a row that no category or lister produced.
        void SetPaneOne (std::vector<SelectorItem> rows) { panes[1] = std::move (rows); }
    };

    // Holds the recording host, the render loop, the chain and the scratch files that pages work
    // on. Pages opened by a test refer to these members and are local to it, so they are gone
    // before the fixture is.
    struct SelectorFixture : ::testing::Test
    {
        // Declared before the render loop, which is constructed from it.
        SelectorHostAPI host;
        TestRenderLoop pages { host };
        RackLayoutNode chain;
        Scratch scratch;

        // The flag is static and survives from test to test. Clearing it makes pages show what the
        // lister has already found; the test about the first page sets it again itself.
        SelectorFixture() { PluginSelectorView::FirstSelector() = false; }

        template <typename Page = HeaderPluginSelectorView>
        std::unique_ptr<Page> Open (int slot = 1)
        {
            return std::make_unique<Page> (host, pages, &chain, slot);
        }
        // Chooses a row by its text. The result is true when the page stays open and false when it
        // closes. A missing row is recorded as a failure and passed on as -1, which the page
        // treats as a row without meaning.
        bool Choose (PluginSelectorView& page, int pane, const std::string& text)
        {
            const int i = IndexOf (page.Pane (pane), text);
            EXPECT_GE (i, 0) << text;
            return page.ItemChosen (i, pane);
        }
        // Returns the names loaded so far and checks the arguments of each load on the way. It
        // expects the node of slot 1, so it suits only pages opened with the default slot.
        std::vector<std::string> LoadedNames() const
        {
            std::vector<std::string> names;
            for (const auto& l : host.loads)
            {
                EXPECT_EQ (l.check, ModuleAPI::loadPluginCheck);
                EXPECT_EQ (l.node, chain.GetChild (1));
                names.push_back (l.name);
            }
            return names;
        }
    };
}

TEST_F (SelectorFixture, PaneZeroOfBothPagesRowByRow)
{
    host.lists[2] = { Entry ("Gain", "Gain") };
    host.lists[3] = { Entry ("Halvard Expressor", "Halvard Expressor") };
    // A script must exist and the lister must have run before the page opens, because the LUA row
    // appears only when there is something to list.
    juce::File (juce::String (GetUserDataFolder ("Lua"))).getChildFile ("a.lua").replaceWithText ("--");
    ASSERT_TRUE (RunLister (host));
    auto header = Open();
    EXPECT_EQ (Texts (header->Pane (0)),
               (std::vector<std::string> { "REMOVE PLUGIN", "", "MIDI MACHINES", "LUA", "INSTRUMENTS", "SAMPLER", "EFFECTS",
                                           "CABINET IR", "REVERBS", "BACKING TRACKS", "TUNINGS", "", "Gain", "" }));
    // Row 12 is the module "Gain" and row 2 the category "MIDI MACHINES"; modules and categories
    // differ in font.
    EXPECT_EQ (header->Pane (0)[12].font, 0);
    EXPECT_EQ (header->Pane (0)[2].font, 1);
    // The chain starts without children, so this node can only come from opening the page.
    ASSERT_NE (chain.GetChild (1), nullptr) << "the slot's node is created";

    auto tonal = Open<TonalPluginSelectorView>();
    EXPECT_EQ (Texts (tonal->Pane (0)),
               (std::vector<std::string> { "", "REMOVE PLUGIN", "", "HALVARD AMP", "EFFECTS", "",
                                           "HALVARD AMP will be an extension to STRANDEL 3. It's not yet available.", "",
                                           "Halvard Expressor", "" }));
    // The script lies in the shared temporary home and not in the scratch folder, so it has to be
    // removed by hand or later tests would find it.
    juce::File (juce::String (GetUserDataFolder ("Lua"))).getChildFile ("a.lua").deleteFile();
}

TEST_F (SelectorFixture, TheFirstPageOfARunShowsNoScriptsOrFilesWhileItsListerRuns)
{
    juce::File (juce::String (GetUserDataFolder ("Lua"))).getChildFile ("b.lua").replaceWithText ("--");
    // The folder is never created, so even a finished lister has no banks to show.
    host.settings = { { "samplebanks", scratch.Path ("nobanks") } };
    ASSERT_TRUE (RunLister (host));

    juce::WaitableEvent gate;
    // The gate holds the lister at its start, which keeps the page busy for as long as the checks
    // need. It must be in place before the page opens.
    DiscoverResourcesThread::StartGate() = &gate;
    PluginSelectorView::FirstSelector() = true;
    auto first = Open();
    // Opening the page uses the flag up, so only one page per run counts as the first.
    EXPECT_FALSE (PluginSelectorView::FirstSelector());
    // The script was found by the run above, yet this page leaves the row out.
    EXPECT_EQ (IndexOf (first->Pane (0), "LUA"), -1);
    // Waits up to 30 s (6000 times 5 ms) for the lister's thread to get going.
    for (int i = 0; i < 6000 && ! first->IsBusy(); ++i)
        juce::Thread::sleep (5);
    ASSERT_TRUE (first->IsBusy());
    EXPECT_TRUE (Choose (*first, 0, "SAMPLER"));
    EXPECT_EQ (Texts (first->Pane (1)), (std::vector<std::string> { "", "!!SCAN FOR SAMPLEBANKS:",
                                                                    "Still scanning... reduce the amount of files in scanned folders" }));
    EXPECT_EQ (first->CurrentCategory(), "SAMPLER");
    // The lister has to be released before its page is destroyed, and the static pointer cleared
    // before the local gate goes out of scope.
    gate.signal();
    DiscoverResourcesThread::StartGate() = nullptr;
    first.reset();

    auto next = Open();
    EXPECT_NE (IndexOf (next->Pane (0), "LUA"), -1);
    EXPECT_TRUE (next->UpdateCategory (IndexOf (next->Pane (0), "SAMPLER"), 0)) << "a highlight chooses it at once";
    // With the lister finished, the same empty result now reads as nothing found instead of still
    // scanning.
    EXPECT_EQ (Texts (next->Pane (1)), (std::vector<std::string> { "", "!!SCAN FOR SAMPLEBANKS:",
                                                                   "No samplebanks found. Set your samplebank folder in preferences." }));
    EXPECT_FALSE (Choose (*next, 1, "No samplebanks found. Set your samplebank folder in preferences."));
    EXPECT_FALSE (Choose (*next, 1, "!!SCAN FOR SAMPLEBANKS:"));
    EXPECT_FALSE (Choose (*next, 1, ""));
    EXPECT_TRUE (host.loads.empty()) << "scan, blank and message rows load nothing";
    juce::File (juce::String (GetUserDataFolder ("Lua"))).getChildFile ("b.lua").deleteFile();
}

// For each category, a file in the configured folder becomes a row with its file name and loads as
// prefix plus full path: one.wav gives "Cabinet:" followed by the path to cabinets/one.wav.
TEST_F (SelectorFixture, EachResourceCategoryLoadsItsFileWithItsPrefix)
{
    struct Case
    {
        const char* category;
        const char* setting;
        const char* file;
        const char* scanRow;
        const char* prefix;
    };
    const Case cases[] = {
        { "CABINET IR", "cabinets", "one.wav", "!!SCAN FOR CABINETS:", "Cabinet:" },
        { "REVERBS", "reverbs", "hall.wav", "!!SCAN FOR REVERBS:", "Reverb:" },
        { "BACKING TRACKS", "backingtracks", "song.mp3", "!!SCAN FOR BACKING TRACKS:", "Backing:" },
        { "TUNINGS", "tunings", "just.scl", "!!SCAN FOR TUNING FILES:", "Tuning:" },
    };
    for (const auto& c : cases)
    {
        const juce::File f = scratch.Write (juce::String (c.setting) + "/" + c.file);
        // The hidden file must not appear among the rows, although it sits in the same folder and
        // has an audio extension.
        scratch.Write (juce::String (c.setting) + "/.hidden.wav");
        // Assigning the whole map drops the previous case's folder, so each round has a single
        // configured category.
        host.settings = { { c.setting, f.getParentDirectory().getFullPathName().toStdString() } };
        ASSERT_TRUE (RunLister (host));
        // Loads add up in the host, and LoadedNames() returns all of them, so the earlier rounds
        // are cleared first.
        host.loads.clear();
        auto page = Open();
        EXPECT_TRUE (Choose (*page, 0, c.category));
        EXPECT_EQ (Texts (page->Pane (1)), (std::vector<std::string> { c.scanRow, c.file })) << "no message with a file";
        EXPECT_FALSE (Choose (*page, 1, c.file));
        EXPECT_EQ (LoadedNames(), std::vector<std::string> { c.prefix + f.getFullPathName().toStdString() });
    }
    // A configured folder that does not exist gives the message row in place of files.
    host.settings = { { "cabinets", scratch.Path ("none") } };
    ASSERT_TRUE (RunLister (host));
    auto page = Open();
    EXPECT_TRUE (Choose (*page, 0, "CABINET IR"));
    EXPECT_EQ (Texts (page->Pane (1)), (std::vector<std::string> { "!!SCAN FOR CABINETS:",
                                                                   "No cabinets found. Set your cabinet folder in preferences." }));
}

TEST (SelectorRows, SortByBytesAndDrawWithoutLeadingMarks)
{
    std::vector<SelectorItem> rows { { "a" }, { "A" }, { "0" }, { "!-" }, { "!!SCAN FOR X:" }, { " a" }, { "" } };
    PluginSelectorView::SortByText (rows);
    // The order follows the byte values: space (0x20), "!" (0x21), "0" (0x30), "A" (0x41), "a"
    // (0x61). "!!" precedes "!-" because "-" is 0x2D. This is what keeps the marked scan rows
    // above ordinary names.
    EXPECT_EQ (Texts (rows), (std::vector<std::string> { "", " a", "!!SCAN FOR X:", "!-", "0", "A", "a" }));

    SelectorHostAPI host;
    TestRenderLoop pages { host };
    // This test does not use the fixture, so it has to clear the static flag itself.
    PluginSelectorView::FirstSelector() = false;
    HeaderPluginSelectorView page (host, pages, nullptr, 1);
    // Choosing the category fills pane 1, whose row 0 is the marked scan row drawn below.
    ASSERT_TRUE (page.ItemChosen (IndexOf (page.Pane (0), "CABINET IR"), 0));
    Texture* row = page.GetCanvas()->CreateTexture (1);
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (page.DrawItem (row, 0, 1));
    EXPECT_TRUE (row->ContainsText ("SCAN FOR CABINETS:"));
    // The first check could also be met by a text that still carries the marks, so their absence
    // is checked separately.
    EXPECT_FALSE (row->ContainsText ("!!SCAN FOR CABINETS:"));
}

// The second row carries the scan hint while a list is short and is blank once it is long enough.
// The cases sit on both sides of each limit: 5 and 6 instruments, 16 and 17 effects.
TEST_F (SelectorFixture, PluginCategoriesShowTheScanHintBelowTheirLeastAndListSubCategories)
{
    struct Case
    {
        const char* category;
        int list;
        size_t entries;
        const char* second;
    };
    const Case cases[] = {
        { "INSTRUMENTS", 0, 5, "SCAN FOR PLUGINS IN SETTINGS!" }, { "INSTRUMENTS", 0, 6, "" },
        { "EFFECTS", 1, 16, "SCAN FOR PLUGINS IN SETTINGS!" },    { "EFFECTS", 1, 17, "" },
    };
    for (const auto& c : cases)
    {
        host.lists.clear();
        for (size_t i = 0; i < c.entries; ++i)
            host.lists[c.list].push_back (Entry ("P" + std::to_string (i), "id" + std::to_string (i), "Other"));
        auto page = Open();
        EXPECT_TRUE (Choose (*page, 0, c.category));
        ASSERT_GE (page->Pane (1).size(), 2u);
        EXPECT_EQ (page->Pane (1)[0].text, c.category);
        EXPECT_EQ (page->Pane (1)[1].text, c.second) << c.entries;
    }

    host.lists.clear();
    // The part of the category before the slash becomes a row of its own, and the part after it
    // holds the plug-in back for pane 2. "Delay/Tape" gives the row "Delay" with "Tape Echo"
    // behind it, while plain "Delay" puts "Digital" straight into pane 1.
    host.lists[1] = { Entry ("Tape Echo", "/p/Tape.vst3", "Delay/Tape"), Entry ("Digital", "/p/Digital.vst3", "Delay") };
    auto page = Open();
    EXPECT_TRUE (Choose (*page, 0, "EFFECTS"));
    ASSERT_EQ (Texts (page->Pane (1)), (std::vector<std::string> { "EFFECTS", "SCAN FOR PLUGINS IN SETTINGS!", "Delay", "Digital" }));
    // The sub-category row has the category font and the plug-in row the plain one, as in pane 0.
    EXPECT_EQ (page->Pane (1)[2].font, 1);
    EXPECT_EQ (page->Pane (1)[3].font, 0);
    // Highlighting the sub-category is enough to fill pane 2; it need not be chosen.
    EXPECT_TRUE (page->UpdateCategory (2, 1));
    EXPECT_EQ (Texts (page->Pane (2)), std::vector<std::string> { "Tape Echo" });
    EXPECT_FALSE (Choose (*page, 2, "Tape Echo"));
    EXPECT_FALSE (Choose (*page, 1, "Digital"));
    // Plug-ins are loaded by id, here a path, and not by the name shown in the row.
    EXPECT_EQ (LoadedNames(), (std::vector<std::string> { "/p/Tape.vst3", "/p/Digital.vst3" }));
}

TEST_F (SelectorFixture, ABankListsItsGroupsAndAGroupLoadsTheBankPathAndItsLabel)
{
    const juce::File bank = scratch.Write ("Banks/Piano.sfz", "<group> group_label=Soft\n<region> sample=s.wav\n"
                                                              "<group> group_label=Hard\n<region> sample=h.wav\n");
    const juce::File gone = scratch.Write ("Banks/Gone.sfz", "<group> group_label=Lost\n<region> sample=l.wav\n");
    host.settings = { { "samplebanks", scratch.Path ("Banks") } };
    ASSERT_TRUE (RunLister (host));
    auto page = Open();
    EXPECT_TRUE (Choose (*page, 0, "SAMPLER"));
    // Banks are shown without their extension, below the blank and the scan row.
    EXPECT_EQ (Texts (page->Pane (1)), (std::vector<std::string> { "", "!!SCAN FOR SAMPLEBANKS:", "Gone", "Piano" }));
    EXPECT_TRUE (Choose (*page, 1, "Piano"));
    // The groups keep the order of the file; sorting would have put "Hard" first.
    EXPECT_EQ (Texts (page->Pane (2)), (std::vector<std::string> { "Soft", "Hard" }));
    EXPECT_FALSE (Choose (*page, 2, "Soft"));
    // The name to load is the bank's full path, a slash and the group label, so it ends in
    // "Piano.sfz/Soft".
    EXPECT_EQ (LoadedNames(), std::vector<std::string> { bank.getFullPathName().toStdString() + "/Soft" });

    // The page still holds the row from the lister's run, so the file can vanish between listing
    // and choosing.
    gone.deleteFile();
    EXPECT_TRUE (Choose (*page, 1, "Gone")) << "a bank that cannot be read lists nothing and keeps the page";
    EXPECT_TRUE (page->Pane (2).empty());

    auto variant = Open<VariantPage>();
    variant->SetPaneOne ({ { "Logic", scratch.Path ("Banks/Logic.EXS"), 1, 0 } });
    EXPECT_TRUE (variant->ItemChosen (0, 1));
    EXPECT_TRUE (variant->Pane (2).empty()) << "no groups are read from such instruments";
    // Still the one load from "Soft": neither the vanished bank nor the EXS row has loaded
    // anything.
    EXPECT_EQ (host.loads.size(), 1u);
}

TEST_F (SelectorFixture, TheAmpModulesLoadOnlyInTheFirstSlotAndRowsWithoutMeaningClose)
{
    host.lists[2] = { Entry ("Halvard Expressor", "Halvard Expressor"), Entry ("Halvard Harmonic EQ", "Halvard Harmonic EQ") };
    for (const char* name : { "Halvard Expressor", "Halvard Harmonic EQ" })
    {
        // In slot 2 both modules are refused with a message. The page closes all the same, and no
        // load reaches the host.
        auto second = Open (2);
        EXPECT_FALSE (Choose (*second, 0, name));
        ASSERT_FALSE (host.messages.empty());
        EXPECT_EQ (host.messages.back(), std::string (name) + " can only be loaded in the first slot of a chain");
        EXPECT_TRUE (host.loads.empty());
    }
    auto first = Open (1);
    EXPECT_FALSE (Choose (*first, 0, "Halvard Expressor"));
    EXPECT_FALSE (Choose (*first, 0, "REMOVE PLUGIN"));
    EXPECT_FALSE (first->ItemChosen (99, 1));
    EXPECT_FALSE (first->ItemChosen (-1, 0));
    // The first name is the module, accepted in slot 1. "REMOVE PLUGIN" loads an empty name, and
    // so do the two indices outside the pane, 99 and -1, which makes four loads.
    EXPECT_EQ (LoadedNames(), (std::vector<std::string> { "Halvard Expressor", "", "", "" }));
    // Row 1 of pane 0 is blank. Unlike an index out of range it closes the page without a load, so
    // the count below stays at four.
    EXPECT_FALSE (first->ItemChosen (1, 0)) << "the blank row";
    EXPECT_EQ (host.loads.size(), 4u);
}

TEST_F (SelectorFixture, FolderRowsListDirectEntriesFromPaneOneAndAllBelowFromPaneTwo)
{
    // The tree mixes audio files with text files, a hidden file and a nested folder, so that both
    // the filter and the depth of each listing show.
    scratch.Write ("Loops/Rock/a.wav"), scratch.Write ("Loops/Rock/notes.txt"), scratch.Write ("Loops/Rock/Deep/d.wav");
    scratch.Write ("Loops/c.wav"), scratch.Write ("Loops/.hidden.wav"), scratch.Write ("Loops/skip.txt");
    // A plug-in bundle may be a folder, so this one has to be told apart from a folder to browse.
    scratch.root.getChildFile ("Loops/Amp.vst3").createDirectory();
    const juce::File plugins = juce::File (juce::String (GetUserDataFolder())).getChildFile ("Plugins");
    plugins.createDirectory();
    // The rows come from this list of files. One entry lies in Loops/Rock and one in Loops itself,
    // yet they give a single row, "Loops".
    plugins.getChildFile ("loops.txt").replaceWithText (juce::String (scratch.Path ("Loops/Rock/a.wav")) + "\n"
                                                        + scratch.Path ("Loops/c.wav") + "\n");
    auto page = Open<VariantPage>();
    EXPECT_TRUE (Choose (*page, 0, "LOOPS"));
    EXPECT_EQ (Texts (page->Pane (1)), (std::vector<std::string> { "!!SCAN FOR LOOPS:", "!-", "Loops" }));
    EXPECT_TRUE (Choose (*page, 1, "Loops"));
    auto direct = Texts (page->Pane (2));
    // The order of the rows is left open here, so a sorted copy is compared; capitals come before
    // small letters.
    std::sort (direct.begin(), direct.end());
    EXPECT_EQ (direct, (std::vector<std::string> { "Amp.vst3", "Rock", "c.wav" }));
    // Choosing a folder in pane 2 refills that same pane, this time with everything below it:
    // d.wav from Rock/Deep stands beside a.wav, and notes.txt is left out.
    EXPECT_TRUE (Choose (*page, 2, "Rock"));
    auto below = Texts (page->Pane (2));
    std::sort (below.begin(), below.end());
    EXPECT_EQ (below, (std::vector<std::string> { "Deep", "a.wav", "d.wav" }));
    EXPECT_TRUE (host.loads.empty());

    // Pane 2 now shows what is in Rock, so "Loops" is chosen again to bring the bundle's row back.
    EXPECT_TRUE (Choose (*page, 1, "Loops"));
    EXPECT_FALSE (Choose (*page, 2, "Amp.vst3")) << "a bundle folder is a plug-in";
    EXPECT_EQ (LoadedNames(), std::vector<std::string> { scratch.Path ("Loops/Amp.vst3") });
    // Takes loops.txt away as well, so the next page has no list to read and shows its message.
    plugins.deleteRecursively();

    auto none = Open<VariantPage>();
    EXPECT_TRUE (Choose (*none, 0, "LOOPS"));
    EXPECT_EQ (Texts (none->Pane (1)), (std::vector<std::string> { "!!SCAN FOR LOOPS:", "!-",
                                                                   "No loops found. Set your loops folder in preferences." }));
    // The entry is added after the page was opened and still appears, so the list is read when the
    // category is chosen.
    host.lists[6] = { Entry ("Skin", "skin") };
    EXPECT_TRUE (Choose (*none, 0, "MODS"));
    EXPECT_EQ (Texts (none->Pane (1)), (std::vector<std::string> { "", "MODS", "", "Skin" }));
}
