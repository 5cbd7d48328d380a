// The start-up rack ("STRANDEL MINI") as a host runs it, in each tracker mode, on eight seconds of
// synthesised playing (single notes, a bend, a vibrato, a strum, an arpeggio) in 128-sample blocks
// at 44.1 kHz: the audio thread's share of one core. The tracker alone: BM_GuitarTrackerBlock.
// On a loaded machine the robust figure is the count of instructions, which callgrind gives for the
// blocks alone (three passes of the playing):
//   valgrind --tool=callgrind --toggle-collect='St2AudioProcessor::processBlock*'
//     build/bench/strandel_bench --benchmark_filter=BM_StartupRackShare/2
// Instructions for those three passes (23.4 s of audio) in POLYPHONIC EXPRESSIVE, whole rack /
// the tracker in it: 13.24 G / 12.67 G before the cost cuts, 9.22 G / 8.65 G after (-30 % /
// -32 %; the expressive stage alone 4.39 G -> 2.12 G). The share of one core measured beside it
// on the shared machine (load 6): 8.9 % before; the cuts scale that to about 6.2 %.
// Later, with the mono first-note wait in (9.46 G / 8.59 G), the front end compiled with
// vectorised loops, the stage's region map and peak logarithms cut, the harmonic bins from the
// sweep, the moving average's divisions, the pitch sort, one vector region scan and the contrast
// once per note set: 7.10 G / 6.22 G (-25 % / -28 %; the expressive stage 2.12 G -> 1.40 G, the DFT
// front end 1.35 G -> 0.83 G, the polyphonic recognizer 2.86 G -> 2.24 G, the monophonic one
// 2.21 G -> 1.70 G), about 4.8 % of a core scaled as above.
// Measured again once the recognizers had grown: 8.03 G / 6.63 G. The controller histories'
// shifts skipped while a row holds one value, one pair of FFT plans per size, the front end's
// mirrored history and one frame copy fewer per hop: 7.32 G / 6.53 G (-8.9 % / -1.5 %; the
// MIDI input 0.68 G -> 0.06 G, the DFT front end 0.82 G -> 0.76 G); every note and frame as
// before. Beside it on the shared machine (load 12-30) the share stayed within its noise,
// 13.8 % before and 14.1-14.5 % after.
#include "bench/TemporaryHome.h"
#include "support/PluckedStrings.h"
#include "support/StartupRack.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
constexpr int kRate = 44100, kBlock = 128;

double ThreadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
} // namespace

// Argument: 0 MONOPHONIC, 1 POLYPHONIC NO BENDS, 2 POLYPHONIC EXPRESSIVE (the rack's own mode).
static void BM_StartupRackShare(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryHome home;
    const std::vector<float> audio = RenderMixedPlaying(kRate);
    startup_rack::Rack rack = startup_rack::Make(float(state.range(0)) * 0.5f, kRate, kBlock);
    if (rack.processor == nullptr)
    {
        state.SkipWithError("the start-up rack did not come up");
        return;
    }
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(16384);
    double seconds = 0.0, cpu = 0.0;
    for (auto _ : state)
    {
        const double cpuStart = ThreadSeconds();
        for (size_t at = 0; at + kBlock <= audio.size(); at += kBlock)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, audio.data() + at, kBlock);
            midi.clear();
            rack.processor->processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        cpu += ThreadSeconds() - cpuStart;
        seconds += double(audio.size() / kBlock * kBlock) / kRate;
    }
    state.counters["core_percent"] = 100.0 * cpu / seconds;
    rack.processor->releaseResources();
}
BENCHMARK(BM_StartupRackShare)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);
