// Widget cost of one frame of a panel with 24 parameter knobs, the pointer dragging one of them:
// each knob is placed, tested against the pointer, drawn and registered.
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/VoderirModule.h"
#include "render/MouseState.h"

#include <benchmark/benchmark.h>

namespace
{
class KnobPanel : public VoderirModule
{
public:
    explicit KnobPanel(ModuleAPI& api) : VoderirModule(api, 1) {}
    using VoderirModule::DrawKnob;
};

void PanelWidgets(benchmark::State& state)
{
    FakeModuleAPI api;
    KnobPanel panel(api);
    const Sprite parent(400, 600);
    int frame = 0;
    for (auto _ : state)
    {
        api.GetWidgets().clear();
        api.GetDrawList().clear();
        MouseState mouse;
        mouse.mx = 40;
        mouse.my = 40;
        mouse.pressed = mouse.dragging = 1;
        mouse.dx = frame % 40;
        for (int i = 0; i < 24; ++i)
        {
            const Bounds b { float(i % 4) * 0.25f, float(i / 4) / 6.0f, 0.25f, 1.0f / 6.0f };
            benchmark::DoNotOptimize(panel.DrawKnob(parent, mouse, i, b, 0.0f));
        }
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * 24);
    state.SetLabel("one panel frame, 24 knobs");
}
}

BENCHMARK(PanelWidgets);
