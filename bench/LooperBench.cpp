// The looper family on the audio thread, as shares of the real-time duration of a 128-sample
// frame at 44100 Hz: one playback frame over 1,000 phrases with 8 sounding, one recording frame
// with 8 held voices, and one live-track preview block with 6 voices.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/looper/LooperModules.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// The three benchmarks use this frame length and rate both to set up the module and to state how
// much real time one step stands for, so the two stay in agreement when a value changes.
constexpr int kLooperFrame = 128;
constexpr double kLooperRate = 44100.0;

// Redeclares two inherited members inside a struct, where they become public, so the benchmark can
// place phrases directly instead of recording them first.
template <class Module>
struct LooperBenchProbe : Module
{
    using Module::Module;
    using Module::PublishPhrase;
    using Module::SetLoopLength;
};

// Copies row 0 of the edited values into the processing row, so it has to come after any SetValue
// on host.edit that the run depends on.
void Commit(FakeModuleAPI& host)
{
    for (int i = 0; i < VoderirModule::kNumParameters; ++i)
        host.Row(host.process, 0)[i] = host.Row(host.edit, 0)[i];
}

void HoldEight(VoderirFrame& input)
{
    input.durationInMs = float(kLooperFrame * 1000.0 / kLooperRate);
    // Ids 200 to 207 on notes 48, 51 and so on up to 69.
    for (int i = 0; i < 8; ++i)
    {
        VoderirFrame::Voice v(200 + i, 48 + 3 * i, 1.0f, float(48 + 3 * i), false, 0);
        v.Update(float(48 + 3 * i), 40.0f, 0.3f, input.durationInMs);
        for (auto& h : v.harmonics)
            h.amplitude = 0.1f;
        input.voices.AddVoice(v);
    }
}
}

static void LooperPlaybackFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    auto module = std::make_unique<LooperBenchProbe<LooperModule>>(host, LoadData {});
    module->SetSampleRate(false, int(kLooperRate), kLooperFrame);
    Commit(host);
    constexpr int phrases = 1000, steps = 64;
    std::vector<float> pitch(steps, 60.0f), level(steps, 40.0f);
    std::vector<LiveTracks::HarmonicStep> harmonics(steps);
    // Phrases lie in groups of eight over the same 64 steps: p = 0 to 7 start at 0, p = 8 to 15 at
    // 64, and the last group starts at 7936 and ends at 8000, the loop length set below.
    for (int p = 0; p < phrases; ++p)
        module->PublishPhrase(p + 1, (p / 8) * steps, steps, pitch.data(), level.data(), harmonics.data());
    module->SetLoopLength(phrases / 8 * steps);
    VoderirFrame input;
    input.durationInMs = float(kLooperFrame * 1000.0 / kLooperRate);
    host.playHead.playing = 1;
    int frame = 0;
    MeasureRealTimeShare(state, kLooperFrame / kLooperRate, [&] {
        // 44100 / 128 frames a second divided by 172.265625 is 2 beats a second, or 120 a minute;
        // the position wraps after 8000 frames.
        host.playHead.beats = double(frame++ % (phrases / 8 * steps)) / 172.265625;
        benchmark::DoNotOptimize(module->ProcessFrame(&input));
    });
}
BENCHMARK(LooperPlaybackFrame);

static void LooperRecordingFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    auto module = std::make_unique<LooperModule>(host, LoadData {});
    module->SetSampleRate(false, int(kLooperRate), kLooperFrame);
    host.Row(host.edit, 0)[LooperModule::kRecord].SetValue(1.0);
    Commit(host);
    VoderirFrame input;
    HoldEight(input);
    host.playHead.playing = 1;
    host.playHead.tempo = 30; // the longest take inside the 30 s limit
    // 9000 frames last about 26.1 s; at 689.0625 frames a beat, which matches tempo 30, the
    // position runs from beat 8 to about 21.06 and then jumps back.
    int frame = 0;
    MeasureRealTimeShare(state, kLooperFrame / kLooperRate, [&] {
        // Restart the take before the limit so every frame records.
        host.playHead.beats = 8.0 + double(frame++ % 9000) / 689.0625;
        benchmark::DoNotOptimize(module->ProcessFrame(&input));
    });
}
BENCHMARK(LooperRecordingFrame);

static void LiveTrackPreviewBlock(benchmark::State& state)
{
    FakeModuleAPI host;
    auto module = std::make_unique<TrackModule>(host, LoadData {});
    module->SetSampleRate(false, int(kLooperRate), kLooperFrame);
    VoderirFrame input;
    HoldEight(input);
    // Keeps the first six of the eight voices that HoldEight added, notes 48 to 63.
    input.voices.numVoices = 6;
    SignalBuffer audio(kLooperFrame);
    MeasureRealTimeShare(state, kLooperFrame / kLooperRate, [&] {
        audio.count = kLooperFrame;
        benchmark::DoNotOptimize(module->ProcessAudio(audio, &input));
    });
    audio.Clear();
}
BENCHMARK(LiveTrackPreviewBlock);
