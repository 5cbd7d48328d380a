// The rasteriser's costs: the per-cell update of a module panel with 24 parameter knobs, a full
// rebuild of one 4096 x 4096 page holding that panel, and the text record's fitting per caption.
#include "render/AtlasRasteriser.h"
#include "render/RasterFontCache.h"
#include "render/SecretTexture.h"
#include "render/TextRecord.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Counts what would be uploaded.
class CountingUpload : public PageTextureUpload
{
public:
    void BindPage (uint32_t) override {}
    // The width is widened to 64 bits before multiplying, and the total runs over all calls until
    // Rasterise divides it by the iterations. The pixels themselves are not read.
    void Upload (int, int, int width, int height, const uint8_t*) override { texels += int64_t (width) * height; }
    int64_t texels = 0;
};

// Draws and sizes 26 textures (header, body and 24 faces), then places them on one page. Rasterise
// takes its work from that page's pending lists.
struct Panel
{
    static constexpr int parameters = 24;
    std::array<SecretTexture, parameters> faces;
    SecretTexture header, body;
    AtlasPage page;

    explicit Panel (bool flat)
    {
        Canvas2::Style style;
        style.flat = flat;
        header.DrawDisplayPanel (style, false);
        body.DrawFramedBox (0, 0, 1, 1, style);
        // Pixel sizes are set before PlaceTextures, which has to find room on the page for each
        // texture.
        header.pixelWidth = body.pixelWidth = 480;
        header.pixelHeight = 40;
        body.pixelHeight = 320;
        std::set<Texture*> set { &header, &body };
        for (int i = 0; i < parameters; ++i)
        {
            SecretTexture& face = faces[size_t (i)];
            char text[16];
            // Captions run from 0% to 92% in steps of 4, close to the knob values i / 24 but not
            // computed from them.
            std::snprintf (text, sizeof text, "%d%%", i * 4);
            face.DrawValueLabel (float (i) / parameters, 0, 0, true, style, i % 2 == 0 ? "Gain" : nullptr, text, i % 3 == 0 ? 5 : 0);
            face.pixelWidth = 64;
            face.pixelHeight = 72;
            set.insert (&face);
        }
        TextureAtlas::PlaceTextures (page, set, true, 1);
    }
};

// Shared by both rasteriser benchmarks; rebuild selects between updating the pending cells and
// redrawing the whole page.
void Rasterise (benchmark::State& state, bool rebuild)
{
    const bool flat = state.range (0) != 0;
    Panel panel (flat);
    // Kept as a master copy. Each pass works on a fresh copy of it, so every pass starts with the
    // same work whatever the call does to its own lists.
    const PendingPageLists lists = panel.page.pending;
    TextureAtlas atlas;
    CountingUpload upload;
    for (auto _ : state)
    {
        PendingPageLists pending = lists;
        pending.rebuild = rebuild;
        // Cleared in each pass so that the rebuild flag in the lists alone decides which path is
        // timed.
        atlas.rebuildAll = false;
        benchmark::DoNotOptimize (RasteriseAtlasPage (atlas, pending, 0, 1.0f, flat, upload));
    }
    // Released while the atlas it belongs to is still alive.
    ReleaseRasterFontCache (atlas);
    state.counters["texels_per_call"] = double (upload.texels) / double (state.iterations());
}

void PerCellUpdate (benchmark::State& state) { Rasterise (state, false); }
void FullRebuild (benchmark::State& state) { Rasterise (state, true); }

// The font cache lives through all passes, so the figure is for fitting with a cache already in
// use, not for filling a new one each time.
void CaptionFitting (benchmark::State& state)
{
    const char* captions[] = { "Gain", "Cutoff 0.75", "Resonance", "Attack Time", "abcd efgh ijklmno", "Supercalifragilistic" };
    RasterFontCache fonts;
    size_t i = 0;
    for (auto _ : state)
    {
        // The captions are taken in turn, so the rate is an average over short and long ones.
        // Building the juce::String is part of the timed work.
        const juce::String text (captions[i++ % 6]);
        benchmark::DoNotOptimize (TextRecord::PlanText (text, { 0, 0, 60, 18 }, 1, fonts).lineCount);
    }
    state.counters["captions_per_s"] = benchmark::Counter (double (state.iterations()), benchmark::Counter::kIsRate);
}
}

BENCHMARK (PerCellUpdate)->Arg (0)->Arg (1)->ArgName ("flat")->Unit (benchmark::kMillisecond);
// The count is fixed at five, so the library does not choose how often to repeat this heavier
// case, and only the style with flat = 0 is run.
BENCHMARK (FullRebuild)->Arg (0)->ArgName ("flat")->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (CaptionFitting);
