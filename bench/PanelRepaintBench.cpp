// Cost of repainting a module panel with 24 parameter knobs: every face is cleared and its
// records written again (knob, caption and value text), as when the style changes or all values
// move at once. Reported as time per panel and as the bytes recorded per panel.
#include "render/SecretTexture.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

namespace
{
void PanelRepaint(benchmark::State& state)
{
    constexpr int parameters = 24;
    std::array<SecretTexture, parameters> faces;
    SecretTexture header, body;
    Canvas2::Style style;
    style.flat = state.range(0) != 0;
    float value = 0.0f;
    int64_t bytes = 0;
    for (auto _ : state)
    {
        header.DrawDisplayPanel(style, false);
        body.Clear();
        body.DrawFramedBox(0, 0, 1, 1, style);
        for (int i = 0; i < parameters; ++i)
        {
            SecretTexture& face = faces[size_t(i)];
            face.Clear();
            char text[16];
            std::snprintf(text, sizeof text, "%d%%", int(value * 100));
            face.DrawValueLabel(value, 0, 0, true, style, i % 2 == 0 ? "Gain" : nullptr, text, i % 3 == 0 ? 5 : 0);
            value = value >= 1.0f ? 0.0f : value + 0.013f;
        }
        bytes = 0;
        for (const SecretTexture& face : faces)
            bytes += face.colourList.GetLength() + face.heightList.GetLength() + face.lightList.GetLength();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes_per_panel"] = double(bytes);
    state.counters["panels_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
}

BENCHMARK(PanelRepaint)->Arg(0)->Arg(1)->ArgName("flat");
