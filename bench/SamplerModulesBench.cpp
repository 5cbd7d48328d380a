// The description sampler and the All Notes player. The sampler with two layers per voice and
// 128-sample blocks at 44.1 kHz: "rt_percent" for 6 voices (target at most 2) and, from 16 held
// voices, "voices_in_10pct", the voices one core plays within a tenth of its time (target at
// least 32). All Notes: the mix of 6 voices and of a full frame of 16, and loading a folder of
// 100 recordings of 5 s, which a user waits for (target at most 2 s).
#include "RealTimeFraction.h"
#include "modules/samplers/VelmSamplerFixture.h"

#include "modules/samplers/AllNotesModule.h"

#include <benchmark/benchmark.h>

namespace sampler_modules_bench
{
// At 1000 blocks of 128 samples, one pass covers about 2.9 s of audio at 44.1 kHz, the duration
// both mixes hand to MeasureRealTimeShare.
constexpr int kBlocks = 1000;

struct TwoLayerSampler
{
    // Declared before the rig, so it is destroyed after it and the files outlast the module that
    // was made from them.
    velm_tests::SourceFolder folder;
    velm_tests::VelmRig rig;

    TwoLayerSampler()
    {
        // Both layers span the full pitch and strike ranges, so each started note falls in Soft
        // and Hard alike. That is what makes two layers per voice.
        folder.WriteSfz("a.sfz", { { "Soft", { 40, 48, 56, 64 } }, { "Hard", { 44, 52, 60, 68 } } });
        rig.Make(folder.WriteDescription("two.instrument", "source : \"a.sfz\"\n"
                                                           "S : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : Soft\n}\n"
                                                           "H : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : Hard\n}\n"));
    }

    double Run(benchmark::State& state, int voices)
    {
        // The voices start once, outside the measured lambda, so every pass continues the same
        // held notes. Six voices take pitches 45 to 50, sixteen take 45 to 60.
        for (int v = 0; v < voices; ++v)
            rig.Start(3001 + v, 45.0f + float(v), 90.0f);
        MeasureRealTimeShare(state, kBlocks * 128 / 44100.0, [&] {
            for (int b = 0; b < kBlocks; ++b)
            {
                rig.audio.AsStereo()->count = 128;
                rig.module->ProcessAudio(rig.audio, &rig.frame);
                benchmark::DoNotOptimize(rig.audio.AsStereo()->left[5]);
            }
        });
        // Looks the counter up before indexing, because indexing a missing name would add a zero
        // "rt_percent" to the report. A result of 0 tells the caller there is no figure.
        return state.counters.count("rt_percent") != 0 ? state.counters["rt_percent"].value : 0.0;
    }
};

void BM_VelmSamplerSixVoicesTwoLayers(benchmark::State& state)
{
    TwoLayerSampler s;
    s.Run(state, 6);
}
BENCHMARK(BM_VelmSamplerSixVoicesTwoLayers)->Unit(benchmark::kMillisecond);

void BM_VelmSamplerVoicesWithinATenthOfACore(benchmark::State& state)
{
    TwoLayerSampler s;
    const double percent = s.Run(state, VoderirFrame::maxVoices);
    // Scales the full frame's share linearly to a tenth of a core: 16 voices at 5 % give 10 * 16 /
    // 5 = 32. A share of 0 would divide by zero, so the counter is then left out.
    if (percent > 0.0)
        state.counters["voices_in_10pct"] = 10.0 * VoderirFrame::maxVoices / percent;
}
BENCHMARK(BM_VelmSamplerVoicesWithinATenthOfACore)->Unit(benchmark::kMillisecond);

// Note and strike go both into the sample and into the file name, such as "40_81.stereo", so two
// recordings in one folder need a different pair. Both channels carry the same tone.
void WriteRecording(const ScratchFolder& folder, int note, int strike, int frames)
{
    StereoSample s;
    s.note = note;
    s.strike = strike;
    s.left = Tone(sfz_tests::NoteHz(note), 44100, size_t(frames), 0.3);
    s.right = s.left;
    const auto bytes = WriteStereoSample(s);
    WriteText(folder.Path(std::to_string(note) + "_" + std::to_string(strike) + ".stereo"),
              std::string(bytes.begin(), bytes.end()));
}

void AllNotesMix(benchmark::State& state, int voices)
{
    ScratchFolder folder;
    // One recording per voice, with the same note and strike as the voice added below, so that
    // each held voice has a recording of its own.
    for (int v = 0; v < voices; ++v)
        WriteRecording(folder, 40 + v, 81, 44100 * 5);
    sfz_tests::SamplerHost host;
    AllNotesModule module(host, LoadData {});
    module.LoadResource(folder.folder.getFullPathName().toStdString());
    VoderirFrame::VoiceVector held;
    for (int v = 0; v < voices; ++v)
        held.AddVoice(VoderirFrame::Voice(5000 + v, 40 + v, 81.0f, float(40 + v), false, 0))->age = 1;
    SignalBuffer audio;
    MeasureRealTimeShare(state, kBlocks * 128 / 44100.0, [&] {
        for (int b = 0; b < kBlocks; ++b)
        {
            StereoBlock* block = audio.AsStereo();
            block->count = 128;
            module.Mix(*block, held);
            // Nothing else advances the ages here, so they are set by hand after each mix, running
            // from 1 to 1000 over a pass. The modulus would matter only beyond 1700 blocks, which
            // is 217,600 samples against the 220,500 of a recording.
            for (int v = 0; v < voices; ++v)
                held.voices[v].age = 1 + b % 1700;
            benchmark::DoNotOptimize(block->left[5]);
        }
    });
}

void BM_AllNotesMixSixVoices(benchmark::State& state)
{
    AllNotesMix(state, 6);
}
BENCHMARK(BM_AllNotesMixSixVoices)->Unit(benchmark::kMillisecond);

void BM_AllNotesMixFullFrame(benchmark::State& state)
{
    AllNotesMix(state, VoderirFrame::maxVoices);
}
BENCHMARK(BM_AllNotesMixFullFrame)->Unit(benchmark::kMillisecond);

void BM_AllNotesLoadHundredFiveSecondRecordings(benchmark::State& state)
{
    ScratchFolder folder;
    // Gives 50 notes, 36 to 85, each at strikes 60 and 90. For example, i = 7 writes note 39 at
    // strike 90. No pair repeats, so the folder holds 100 files.
    for (int i = 0; i < 100; ++i)
        WriteRecording(folder, 36 + i / 2, 60 + i % 2 * 30, 44100 * 5);
    sfz_tests::SamplerHost host;
    AllNotesModule module(host, LoadData {});
    // Writing the files stays outside the timing. Both iterations load into the same module, so
    // the second one loads over what the first left.
    for (auto _ : state)
        benchmark::DoNotOptimize(module.LoadResource(folder.folder.getFullPathName().toStdString()));
    state.counters["files"] = double(module.Samples()->samples.size());
}
BENCHMARK(BM_AllNotesLoadHundredFiveSecondRecordings)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace sampler_modules_bench
