// Filling the selector page's cabinet category from 10,000 discovered files, and building the
// patch browser over 1,000 patches in 100 folders: both happen within one frame of the page.
#include "bench/TemporaryHome.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/MotherFileTree.h"
#include "scanner/PluginSelectorView.h"
#include "ui/TestPages.h"
#include "ui/patches/PatchSelectorView.h"

#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"

#include <benchmark/benchmark.h>

namespace
{
    // Answers just the "cabinets" setting and returns an empty string for any other key.
    struct BenchHost : CanvasHostAPI
    {
        std::string GetSetting (std::string key) override { return key == "cabinets" ? cabinets : std::string(); }
        // The folder follows hostInfo.name, so the name has to be set before a page opens it. The
        // browser benchmark uses "BrowserBench" to match the folder it fills.
        FileTree* OpenPatchFolder() override { return new MotherFileTree (GetUserDataFile(), "Patches/" + hostInfo.name, true); }
        CurrentPatch& GetCurrentPatch() override { return current; }
        std::string cabinets;
        CurrentPatch current;
    };
}

static void SelectorCategoryOf10000Files (benchmark::State& state)
{
    TemporaryHome home;
    // Takes a name not yet in use, so the recursive delete at the end removes only what this run
    // created.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("cabs", "");
    folder.createDirectory();
    for (int i = 0; i < 10000; ++i)
        folder.getChildFile ("ir" + juce::String (i) + ".wav").create();
    BenchHost host;
    host.cabinets = folder.getFullPathName().toStdString();
    {
        // The listing has to be complete before the page is built. A timeout of -1 waits without
        // limit, and the inner scope then destroys the finished thread.
        DiscoverResourcesThread lister;
        lister.Start (host);
        lister.waitForThreadToExit (-1);
    }
    TestRenderLoop pages { host };
    PluginSelectorView::FirstSelector() = false;
    HeaderPluginSelectorView page (host, pages, nullptr, 1);
    int cabinet = 0;
    // Finds the category by its text rather than a fixed index. The loop ends only at a row
    // reading exactly "CABINET IR", so the first pane must hold one.
    while (page.Pane (0)[(size_t) cabinet].text != "CABINET IR")
        ++cabinet;
    for (auto _ : state)
        benchmark::DoNotOptimize (page.ItemChosen (cabinet, 0));
    // Read from the second pane after the last choice, so the report shows how many rows the timed
    // call produced.
    state.counters["rows"] = (double) page.Pane (1).size();
    folder.deleteRecursively();
}
BENCHMARK (SelectorCategoryOf10000Files)->Unit (benchmark::kMillisecond);

static void PatchBrowserOver1000Patches (benchmark::State& state)
{
    TemporaryHome home;
    BenchHost host;
    host.hostInfo.name = "BrowserBench";
    const juce::File root (juce::String (GetUserDataFolder ("Patches/BrowserBench")));
    // 100 folders of 10 empty patches make the 1,000. Creating a file also creates its missing
    // parent folders.
    for (int f = 0; f < 100; ++f)
        for (int p = 0; p < 10; ++p)
            root.getChildFile ("Folder" + juce::String (f) + "/Set/p" + juce::String (p) + ".patch").create();
    // One of the files made above (f = 50, p = 5), written relative to the patch root.
    host.current.currentPatchPath = "Folder50/Set/p5.patch";
    TestRenderLoop pages { host };
    size_t rows = 0;
    for (auto _ : state)
    {
        // Built anew in each iteration, so the timing covers the page's construction and
        // destruction, not a refresh.
        PatchSelectorView page (host, pages);
        rows = page.Pane (0).size();
        benchmark::DoNotOptimize (rows);
    }
    state.counters["categories"] = (double) rows;
    root.deleteRecursively();
}
BENCHMARK (PatchBrowserOver1000Patches)->Unit (benchmark::kMillisecond);
