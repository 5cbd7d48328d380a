// The Ripper. "rt_percent" of its audio step on 128-sample blocks at 44.1 kHz, following one
// note of 128 harmonics (the analysis, the partial slots and the resynthesis on 128 sine voices;
// target at most 10), through the rack processor's block step and the module API the rack gives
// it, as a user's rack runs it: the Ripper follows one note, so this is its figure for any number
// of voices. And the bank worker's write of 60 s of recordings (30 notes of 2 s) as files.
#include "bench/TemporaryHome.h"
#include "modules/samplers/RipperFixture.h"

#include "RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/VoderirFrame.h"
#include "modules/samplers/RipperBank.h"
#include "modules/samplers/RipperModule.h"
#include "modules/samplers/RipperProcessor.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace ripper_bench
{
constexpr int kBlocks = 1000, kSlot = 12;

void BM_RipperFollowingOneNoteOf128Harmonics(benchmark::State& state)
{
    TemporaryHome home;
    {
        FakeModuleAPI host;
        RipperProcessor ripper(host, kSlot);
        ripper.SetSampleRate(ripper_tests::kRate, ripper_tests::kBlock);
        std::vector<double> levels;
        for (int h = 1; h <= 128; ++h)
            levels.push_back(0.3 / h);
        // A2: 128 harmonics stay below half the rate.
        const auto tone = ripper_tests::HarmonicTone(110.0, levels, size_t(kBlocks) * ripper_tests::kBlock);
        VoderirFrame frame;
        frame.durationInMs = float(ripper_tests::kBlock * 1000.0 / ripper_tests::kRate);
        frame.voices.AddVoice(VoderirFrame::Voice(1, 45, 90.0f, 45.0f, false, 0));
        SignalBuffer audio(ripper_tests::kBlock);
        MeasureRealTimeShare(state, kBlocks * 128 / 44100.0, [&] {
            // A new note every run: its first frame is its start.
            for (int b = 0; b < kBlocks; ++b)
            {
                frame.voices.voices[0].age = b + 1;
                StereoBlock* s = audio.AsStereo();
                s->count = ripper_tests::kBlock;
                const float* in = tone.data() + size_t(b) * ripper_tests::kBlock;
                std::copy(in, in + ripper_tests::kBlock, s->left);
                std::copy(in, in + ripper_tests::kBlock, s->right);
                ripper.ProcessAudio(audio, &frame);
            }
            benchmark::DoNotOptimize(audio.AsStereo()->left[5]);
            // The recordings grow with every block; the worker's queue is emptied between runs.
            ripper.Module().RequestReset();
        });
        ripper.Module().FlushBank();
    }
}
BENCHMARK(BM_RipperFollowingOneNoteOf128Harmonics)->Unit(benchmark::kMillisecond);

void BM_RipperBankWritesSixtySecondsOfRecordings(benchmark::State& state)
{
    TemporaryHome home;
    RipperBank bank;
    std::vector<float> block(128, 0.25f);
    for (int note = 40; note < 70; ++note)
        for (int b = 0; b < 2 * 44100 / 128; ++b)
            bank.Append(note, 90, block.data(), block.data(), 128);
    for (auto _ : state)
        bank.WriteFiles();
    state.counters["seconds_written"] = 60.0;
}
BENCHMARK(BM_RipperBankWritesSixtySecondsOfRecordings)->Unit(benchmark::kMillisecond);
} // namespace ripper_bench
