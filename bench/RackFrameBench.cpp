// One rack frame of 40 modules in five chains with 20 cables: the whole chain view frame, and its
// parts: measuring and placing the chains, simulating and drawing the ropes, copying the pages'
// sprites and widgets up into the view.
#include "bench/TemporaryHome.h"
#include "ui/RackFixture.h"
#include "ui/rack/ChainLayout.h"
#include "ui/rack/ModulationCable.h"
#include "ui/rack/ModulesView.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
    // Slots 32 to 34 are the control slots: the 40 modules take 0 to 31 and 35 to 42.
    std::vector<int> ModuleSlots()
    {
        std::vector<int> slots;
        for (int s = 0; slots.size() < 40; ++s)
            if (s < 32 || s > 34)
                slots.push_back (s);
        return slots;
    }

    // The rack shared by the frame, layout and copy benchmarks. Members are built in the order
    // declared, so the temporary home exists before the fixture and is destroyed after it.
    struct BusyRack
    {
        TemporaryHome home;
        std::unique_ptr<RackFixture> rack = std::make_unique<RackFixture>();
        std::unique_ptr<ModulesView> view;

        BusyRack()
        {
            RackHostAPI& host = rack->host;
            const std::vector<int> slots = ModuleSlots();
            for (size_t i = 0; i < slots.size(); ++i)
            {
                // Chains take the slots in runs of eight, so i % 8 == 0 gives the first module of
                // each chain its own colour.
                host.Place (slots[i], "M", 2.0f, i % 8 == 0 ? 0xff336699 : 0xff000000);
                // Two widgets per page make 80 for the whole rack. Their numbers, 0 and 1, are the
                // ones the cables below connect.
                rack->pages.widgets[slots[i]] = { { 0, 0, { 0.1f, 0.1f, 0.3f, 0.2f } },
                                                  { 1, 1, { 0.5f, 0.1f, 0.3f, 0.2f } } };
            }
            for (int chain = 0; chain < 5; ++chain)
            {
                RackLayoutNode& node = host.AddChain ({});
                // A node's value is 1000 plus the slot: chain 4 with k = 7 reads index 39, which
                // is slot 42, and stores 1042.
                for (int k = 0; k < 8; ++k)
                    node.InsertChild (k).SetValue (1000 + slots[(size_t) (chain * 8 + k)]);
            }
            // Knob 0 of a module in the second half feeds input 1 of one in the first half.
            for (int i = 0; i < 20; ++i)
                host.Connect (slots[(size_t) (20 + i)], 0, slots[(size_t) i], 1);
            host.patch.rackRows = 3;
            view = std::make_unique<ModulesView> (host, rack->pages, false, 0.85f);
            // Runs one frame before any timing, so the first-frame work is not measured.
            // RackCopyPageOutput also depends on it, since it reads the view's canvas without
            // running a frame itself.
            rack->Frame (*view);
        }
        ~BusyRack()
        {
            // The view was built on the fixture's host and pages, so it has to go first.
            view.reset();
            rack.reset();  // before HOME goes back
        }
    };
}

static void RackFrame (benchmark::State& state)
{
    BusyRack busy;
    for (auto _ : state)
    {
        busy.rack->Frame (*busy.view);
        benchmark::DoNotOptimize (busy.view->GetDrawList().data());
    }
    // Both counters are read once, after the loop, and describe the lists as the last frame left
    // them.
    state.counters["sprites"] = (double) busy.view->GetDrawList().size();
    state.counters["widgets"] = (double) busy.view->GetCanvas()->GetWidgets().size();
}
BENCHMARK (RackFrame)->Unit (benchmark::kMicrosecond);

// Works on its own ChainLayout over the busy rack's nodes, so the view's other work stays out of
// the figure. The slot infos are fetched once, before the loop.
static void RackLayoutMeasureAndPlace (benchmark::State& state)
{
    BusyRack busy;
    RackHostAPI& host = busy.rack->host;
    ChainLayout layout (host);
    SlotMap slots;
    host.GetSlotInfos (slots);
    std::vector<KeyEvent> keys;
    const Sprite band = MakePlainSprite (busy.rack->window, 0.0f, 0.05f, 1.0f, 0.28f);
    for (auto _ : state)
    {
        // The widths, positions and row counters start from zero in each pass, so nothing adds up
        // from one pass to the next.
        float w[3] = {};
        int row = 0;
        layout.Measure (host.layout, w[0], w[1], w[2], row, slots, 3, 0.85f, true, 0);
        float p[3] = {};
        int placedRow = 0;
        // Without this the layout's canvas would keep the sprites of earlier passes.
        layout.GetCanvas()->ClearDrawList();
        layout.Place (busy.rack->window, host.layout, band, p[0], p[1], p[2], placedRow, slots, busy.rack->pages,
                      busy.rack->pointer, keys, 3, 0.85f, 1.167f, true, nullptr, 0.985f, 0);
        benchmark::DoNotOptimize (layout.GetCanvas()->GetDrawList().data());
    }
}
BENCHMARK (RackLayoutMeasureAndPlace)->Unit (benchmark::kMicrosecond);

// Needs no rack: the cables are free-standing. They are built once and keep their state, so each
// pass simulates on from where the previous one left the ropes.
static void RackCablesSimulate (benchmark::State& state)
{
    std::vector<ModulationCable> cables;
    // Starts move right while ends move left, so the spans differ: cable 0 runs from x = 0 to 0.9,
    // cable 19 from 0.95 to 0.33.
    for (int i = 0; i < 20; ++i)
        cables.emplace_back (FloatPoint { 0.05f * (float) i, 0.2f }, FloatPoint { 0.9f - 0.03f * (float) i, 1.4f });
    for (auto _ : state)
        for (auto& cable : cables)
        {
            cable.Simulate();
            benchmark::DoNotOptimize (cable.points[15]);
        }
}
BENCHMARK (RackCablesSimulate)->Unit (benchmark::kMicrosecond);

// Copies the output of the frame run by BusyRack's constructor again and again; the source is not
// redrawn in between.
static void RackCopyPageOutput (benchmark::State& state)
{
    BusyRack busy;
    ModuleAPI& from = *busy.view->GetCanvas();
    // CreateChildAPI returns a raw pointer, and the unique_ptr takes over deleting it.
    std::unique_ptr<ModuleAPI> into (busy.rack->host.CreateChildAPI());
    for (auto _ : state)
    {
        // The target is emptied first, so each pass copies into an empty draw list.
        into->ClearDrawList();
        CopyCanvasOutput (from, *into);
        benchmark::DoNotOptimize (into->GetDrawList().data());
    }
    state.counters["sprites"] = (double) from.GetDrawList().size();
}
BENCHMARK (RackCopyPageOutput)->Unit (benchmark::kMicrosecond);
