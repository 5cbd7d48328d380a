// The media players: one player's audio step at 44.1 kHz as a share of one core ("rt_percent",
// aim at most 0.1), the wait for a 5-minute MP3 to be opened (decoded whole at the host rate; aim
// at most 3 s), and the share of one core that the video surface's decoding thread takes while
// it shows a 640 x 360 MJPEG clip at 25 pictures a second ("cpu_percent").
#include "RealTimeFraction.h"
#include "modules/effects/MediaTestRig.h"

#include "modules/effects/LoopMediaModule.h"
#include "platform/VideoSurface.h"
#include "support/LameEncode.h"
#include "support/VideoClipWriter.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace media_players_bench
{
using namespace media_tests;

void BM_MediaPlayerAudioStep(benchmark::State& state)
{
    const MediaFolder folder;
    MediaHost host;
    LoopMediaModule module(host, nullptr, folder.Wav("ten.wav", 10.0));
    constexpr int blocks = 10 * kRate / kBlock;
    SignalBuffer buffer;
    host.Commit(0);
    MeasureRealTimeShare(state, double(blocks * kBlock) / kRate, [&] {
        for (int i = 0; i < blocks; ++i)
        {
            host.At(i * kBlock / double(kRate) * 2.0);
            buffer.AsStereo()->count = kBlock;
            module.ProcessAudio(buffer, nullptr);
        }
        benchmark::DoNotOptimize(buffer.AsStereo()->left[0]);
    });
}
BENCHMARK(BM_MediaPlayerAudioStep)->Unit(benchmark::kMillisecond);

void BM_MediaOpenFiveMinuteMp3(benchmark::State& state)
{
    if (!LameAvailable())
    {
        state.SkipWithError("lame is not installed");
        return;
    }
    const MediaFolder folder;
    const juce::File file = folder.File("five.mp3");
    const juce::MemoryBlock mp3 = EncodeWithLame(SineSource(2, kRate, 300 * kRate), kRate, "-b 192");
    file.replaceWithData(mp3.getData(), mp3.getSize());
    MediaHost host;
    double seconds = 0.0;
    for (auto _ : state)
    {
        LoopMediaModule module(host, nullptr, file);
        seconds = module.GetLength();
    }
    state.counters["file_seconds"] = seconds;
}
BENCHMARK(BM_MediaOpenFiveMinuteMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VideoSurfaceDecoding640x360(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const MediaFolder folder;
    const juce::File file = folder.File("clip.avi");
    VideoClipShape shape;
    shape.width = 640;
    shape.height = 360;
    shape.seconds = 6.0;
    if (!WriteVideoClip(file, shape))
    {
        state.SkipWithError("no clip was made");
        return;
    }
    constexpr double shown = 4.0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        VideoSurface surface;
        if (surface.load(file).failed())
        {
            state.SkipWithError("the clip did not load");
            return;
        }
        const std::clock_t start = std::clock();
        surface.setPlayPosition(0.0);
        surface.play();
        juce::Thread::sleep(int(shown * 1000));
        cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    }
    state.counters["cpu_percent"] = 100.0 * cpu / shown;
}
BENCHMARK(BM_VideoSurfaceDecoding640x360)->Unit(benchmark::kMillisecond)->Iterations(1);
}
