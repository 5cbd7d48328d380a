// A frame of the generic module page with 32 knobs (one of them dragged) and a console frame over
// a full buffer of log text. Target: under 500 µs each.
#include "support/TestRackProcessor.h"
#include "ui/TestPages.h"
#include "ui/ConsoleView.h"
#include "ui/modulepages/GenericPluginView.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
    struct ThirtyTwoKnobs : TestRackProcessor
    {
        // Must equal the length of the values array, since the accessors index it unchecked: i has
        // to stay within 0 to 31.
        int GetNumParameters() override { return 32; }
        std::string GetParameterName (int i) override { return "knob " + std::to_string (i); }
        double GetParameter (int i) override { return values[i]; }
        void SetParameter (int i, double v) override { values[i] = v; }
        double values[32] = {};
    };

    // A log that never runs dry: every console frame fills its whole buffer.
    struct EndlessLogHost : CanvasHostAPI
    {
        // Hands out one character per call and wraps at the end of the line. It returns true each
        // time, so a reader stops only at a limit of its own.
        bool ReadLog (char* out) override
        {
            static const std::string line = "Loading Patch: STRANDEL MINI and a few more words of log\n";
            *out = line[position++ % line.size()];
            return true;
        }
        size_t position = 0;
    };
}

static void GenericPageFrameWith32Knobs (benchmark::State& state)
{
    CanvasHostAPI host;
    auto processor = std::make_shared<ThirtyTwoKnobs>();
    GenericPluginView page (host, 3, processor);
    const Sprite window (1280, 800);
    MouseState pointer;
    std::vector<KeyEvent> keys;
    // An untimed frame with the pointer idle keeps the cost of the page's very first frame out of
    // the measurement.
    page.Frame (window, pointer, keys);
    // Pressed and dragging stay set for all timed frames, so the loop measures one long drag
    // rather than repeated clicks.
    pointer.mx = 200, pointer.my = 300, pointer.pressed = 1, pointer.dragging = 1;
    int frame = 0;
    for (auto _ : state)
    {
        // Vertical movement runs from -20 to 19 and starts again: frame 0 gives -20, frame 20
        // gives 0, frame 40 gives -20. The drag thus differs from one frame to the next.
        pointer.dy = (float) ((frame++ % 40) - 20);
        page.Frame (window, pointer, keys);
        benchmark::DoNotOptimize (page.GetDrawList().data());
    }
    state.counters["sprites"] = (double) page.GetDrawList().size();
}
BENCHMARK (GenericPageFrameWith32Knobs)->Unit (benchmark::kMicrosecond);

static void ConsoleFrameOverAFullBuffer (benchmark::State& state)
{
    EndlessLogHost host;
    ConsoleView console (host, 40);
    const Sprite window (1280, 800);
    MouseState pointer;
    std::vector<KeyEvent> keys;
    for (auto _ : state)
    {
        // No text is prepared beforehand, as the console pulls it from the host during the frame.
        // Reading the log is therefore part of the measured time.
        console.Frame (window, pointer, keys);
        benchmark::DoNotOptimize (console.GetDrawList().data());
    }
    state.counters["sprites"] = (double) console.GetDrawList().size();
}
BENCHMARK (ConsoleFrameOverAFullBuffer)->Unit (benchmark::kMicrosecond);
