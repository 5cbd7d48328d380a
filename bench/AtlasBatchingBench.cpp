// Cost of the GL-free half of a rack-sized frame: about 40 panels with 1000 sprites over 400
// textures, a tenth of which were redrawn since the last frame. The dirty ones are placed (their
// lists queued on the atlas page) and the sprite list is cut into batches. Reported as time per
// frame and as the batches per frame.
#include "modules/framework/FakeModuleAPI.h"
#include "render/SecretTexture.h"
#include "render/SpriteBatcher.h"
#include "render/TextureAtlas.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
void RackFrame(benchmark::State& state)
{
    constexpr int panels = 40, textureCount = 400, spriteCount = 1000;
    std::vector<std::unique_ptr<SecretTexture>> textures;
    for (int i = 0; i < textureCount; ++i)
    {
        auto t = std::make_unique<SecretTexture>();
        t->SetPixelSize(float(40 + (i * 37) % 200), float(20 + (i * 53) % 120));
        t->DrawRectangle({ 0.1f, 0.1f, 0.8f, 0.8f }, 0.1f, 0.0f, 0.5f);
        textures.push_back(std::move(t));
    }
    std::vector<Sprite> sprites;
    const Sprite window(1920, 1080);
    for (int i = 0; i < spriteCount; ++i)
    {
        Sprite s = window.SubSprite({ float(i % panels) / panels, 0.2f, 0.02f, 0.05f });
        s.texture = textures[size_t(i % textureCount)].get();
        s.meter = (i / 25) % 2 == 0 ? 0.0f : 0.5f;  // a meter change per panel
        s.color = Color(0xff808080);
        sprites.push_back(s);
    }

    FakeModuleAPI host;
    SpriteBatcher batcher(host);
    std::set<Texture*> all;
    for (auto& t : textures)
        all.insert(t.get());
    BatchMap map;
    batcher.BatchSprites(0, nullptr, sprites, all, map, true);

    size_t batches = 0;
    int frame = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::set<Texture*> dirty;
        for (int i = frame % 10; i < textureCount; i += 10)
        {
            textures[size_t(i)]->colourList.changed = true;
            dirty.insert(textures[size_t(i)].get());
        }
        AtlasPage& page = batcher.GetPage(0);
        page.pending.colour.Clear();
        page.pending.height.Clear();
        page.pending.light.Clear();
        map.clear();
        ++frame;
        state.ResumeTiming();

        batcher.BatchSprites(0, nullptr, sprites, dirty, map, false);
        batches = map[nullptr].size();
        benchmark::DoNotOptimize(batches);
    }
    state.counters["batches"] = double(batches);
    state.counters["placed"] = double(batcher.GetPage(0).placed.size());
}
}

BENCHMARK(RackFrame)->Unit(benchmark::kMicrosecond);
