// One list page frame while 10,000 entries scroll past under the wheel: the keys, the pane's
// scroll, drawing the rows that came into view into recycled row textures, and the sprite list.
#include "ui/TestPages.h"
#include "ui/ListView.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    struct ManyEntries : ListView
    {
        explicit ManyEntries (ModuleAPI& host) : ListView (host, 1, true) {}
        int NumItems (int pane) override { return pane == 0 ? 10000 : 0; }
        bool DrawItem (Texture* row, int index, int) override
        {
            const std::string name = "entry " + std::to_string (index);
            row->GetList (0).ColouredText (name.c_str(), 0, 0, 1, 1, Color (0xffffffff));
            return true;
        }
        bool ItemChosen (int, int) override { return true; }
    };
}

static void ListPageFrameWhileScrolling (benchmark::State& state)
{
    CanvasHostAPI host;
    ManyEntries page (host);
    const Sprite window (1280, 800);
    MouseState pointer;
    pointer.mx = 1100, pointer.my = 400;
    std::vector<KeyEvent> keys;
    float direction = -1.0f;
    for (auto _ : state)
    {
        pointer.wy = direction * 0.7f;
        page.Frame (window, pointer, keys);
        const double position = page.GetPane (0).scroller.position;
        if (position <= page.GetPane (0).scroller.low + 0.5 || position >= page.GetPane (0).scroller.high - 0.5)
            direction = position > 0.0 ? -1.0f : 1.0f;
        benchmark::DoNotOptimize (page.GetDrawList().data());
    }
    state.counters["sprites"] = (double) page.GetDrawList().size();
}
BENCHMARK (ListPageFrameWhileScrolling);
