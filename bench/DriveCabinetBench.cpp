// Clean Drive and the Cabinet on 128-sample blocks at 44100 Hz as shares of one core (drive on
// stereo and on all eight lanes, target 1 %; cabinet on stereo, target 3 %), one similarity-search
// candidate in microseconds, and the drive's worst aliasing product below 16 kHz for full-scale
// sines at full drive against the -60 dB a player would not hear.
#include "bench/AudioBlockShare.h"
#include "bench/TwoPartialGuitar.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/OverdriveModule.h"
#include "modules/effects/OverdriveProcessor.h"
#include "modules/effects/convolution/CabinetImpulseResponse.h"
#include "modules/effects/convolution/ConvolverModule.h"
#include "modules/framework/VoderirFrame.h"
#include "support/AliasingProducts.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// kSlot goes both to the drive's constructor and to GetProcessModulations, so the value set on the
// host belongs to the drive under test; change both together.
constexpr int kFrame = 128, kSlot = 14;
constexpr double kRate = 44100.0;
}

static void CleanDriveStereoBlock(benchmark::State& state)
{
    FakeModuleAPI host;
    OverdriveProcessor drive(host, kSlot);
    host.GetProcessModulations(kSlot)[0].SetValue(0.5);
    drive.SetSampleRate(kRate, kFrame);
    MeasureAudioBlocks(
        state, kFrame, kRate,
        [&](SignalBuffer& audio, long& t) {
            StereoBlock* s = audio.AsStereo();
            // t is the caller's counter taken by reference, so moving it here lets the next block
            // carry on where this one stopped, with no jump in the signal.
            for (int k = 0; k < kFrame; ++k, ++t)
                s->left[k] = s->right[k] = TwoPartialGuitar(t);
        },
        [&](SignalBuffer& audio, VoderirFrame* frame) { drive.ProcessAudio(audio, frame); });
    // Reported beside the measured share for comparison only; nothing here fails when the target
    // is missed.
    state.counters["target_percent"] = 1.0;
}
BENCHMARK(CleanDriveStereoBlock);

static void CleanDriveEightLanes(benchmark::State& state)
{
    FakeModuleAPI host;
    OverdriveProcessor drive(host, kSlot);
    host.GetProcessModulations(kSlot)[0].SetValue(0.5);
    drive.SetSampleRate(kRate, kFrame);
    MeasureAudioBlocks(
        state, kFrame, kRate,
        [&](SignalBuffer& audio, long& t) {
            LaneBlock* l = audio.AsLanes();
            l->count = kFrame;
            for (auto& b : l->blocks)
            {
                b.count = kFrame;
                // Reads at t + k without moving t, so every lane gets the same 128 samples.
                for (int k = 0; k < kFrame; ++k)
                    b.left[k] = b.right[k] = TwoPartialGuitar(t + k);
            }
            // Moves once per block, after the lanes; inside the lane loop it would give each lane
            // a different stretch of the signal.
            t += kFrame;
        },
        [&](SignalBuffer& audio, VoderirFrame* frame) { drive.ProcessAudio(audio, frame); });
}
BENCHMARK(CleanDriveEightLanes);

static void CabinetStereoBlock(benchmark::State& state)
{
    FakeModuleAPI host;
    CabinetProcessor cabinet(host, 15, int64_t(5));
    cabinet.SetSampleRate(kRate, kFrame);
    MeasureAudioBlocks(
        state, kFrame, kRate,
        [&](SignalBuffer& audio, long& t) {
            StereoBlock* s = audio.AsStereo();
            for (int k = 0; k < kFrame; ++k, ++t)
            {
                s->left[k] = TwoPartialGuitar(t);
                // The right channel runs 7 samples ahead of the left at 0.9 of its level, so the
                // two channels carry different data.
                s->right[k] = 0.9f * TwoPartialGuitar(t + 7);
            }
        },
        [&](SignalBuffer& audio, VoderirFrame* frame) { cabinet.ProcessAudio(audio, frame); });
    state.counters["target_percent"] = 3.0;
}
BENCHMARK(CabinetStereoBlock);

static void CabinetSearchCandidate(benchmark::State& state)
{
    float reference[cabinet::kSpectrumBins], spectrum[cabinet::kSpectrumBins];
    // Computed once before the loop, so the time per iteration covers only synthesis, analysis and
    // scoring of one candidate.
    ReferenceSpectrum("5", reference);
    CabinetSpectrumAnalyser analyser;
    juce::AudioBuffer<float> buffer(1, cabinet::kFrame);
    int64_t seed = 1;
    for (auto _ : state)
    {
        // A new seed on each iteration makes every candidate a different one, while the buffer and
        // the spectrum array are reused.
        SynthesizeImpulseResponse(seed++, buffer);
        analyser.Analyse(buffer, spectrum);
        benchmark::DoNotOptimize(CabinetScore(spectrum, reference));
    }
}
BENCHMARK(CabinetSearchCandidate)->Unit(benchmark::kMicrosecond);

// The worst non-harmonic component below 16 kHz, in dB under the fundamental, after the drive has
// settled at full drive.
static void CleanDriveAliasing(benchmark::State& state)
{
    const double hz = double(state.range(0));
    double worst = 0.0;
    for (auto _ : state)
    {
        FakeModuleAPI host;
        OverdriveProcessor drive(host, kSlot);
        host.GetProcessModulations(kSlot)[0].SetValue(1.0);
        drive.SetSampleRate(kRate, kFrame);
        VoderirFrame frame;
        SignalBuffer audio(kFrame);
        std::vector<float> out;
        // 930 blocks of 128 samples are about 2.7 s. The first 400 (51200 samples, about 1.16 s)
        // are dropped as settling time, which leaves 530 blocks or 67840 samples to analyse.
        for (long b = 0, t = 0; b < 930; ++b)
        {
            MonoBlock* m = audio.AsMono();
            // t runs on across blocks to keep the sine's phase continuous; a restart at each block
            // would add components that the analysis would count as aliasing.
            for (int k = 0; k < kFrame; ++k, ++t)
                m->samples[k] = float(std::sin(2.0 * M_PI * hz * double(t) / kRate));
            drive.ProcessAudio(audio, &frame);
            // The output is read through the pointer taken before the call, so this relies on the
            // drive writing its result in place in the mono block.
            if (b >= 400)
                out.insert(out.end(), m->samples, m->samples + kFrame);
        }
        audio.Clear();
        worst = aliasing::WorstProductDB(out, kRate, hz, 16000.0);
    }
    state.counters["worst_dB"] = worst;
    state.counters["limit_dB"] = -60.0;
}
// The result is the worst_dB counter, not the time, and worst keeps only the last iteration's
// value, so each frequency runs once.
BENCHMARK(CleanDriveAliasing)->Arg(110)->Arg(220)->Arg(440)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
