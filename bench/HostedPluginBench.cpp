// The plug-in as a host runs it: the built VST3 bundle loaded through JUCE's VST3 hosting, which
// comes up with its small patch (guitar tracker, MIDI output) by itself, fed fluidsynth's guitar
// playing the scale E2-E6 and two chords in 128-sample blocks at 44.1 kHz. Prints note-onset F1
// (a MIDI note-on of the played note within 50 ms of its onset) and the median delay from the
// true onset to the note-on on the output bus for E2-E4 and above E4, octave errors, and note-ons
// on silence or -60 dBFS noise. The aim: 20 ms for E2-E4, 10 ms above, no octave errors, no
// notes on silence or noise.
#include "bench/OnsetScoring.h"
#include "support/HostedStrandel.h"
#include "bench/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
using namespace onset_scoring;
using namespace hosted_strandel;
constexpr int kRate = 44100;

void BM_HostedPluginOnsets(benchmark::State& state)
{
    double end = 0.0;
    const std::vector<Pluck> plucks = ScaleAndChords(end);
    const std::vector<float> audio = FluidsynthGuitar(plucks, kRate, end + 0.5);
    if (audio.empty())
    {
        state.SkipWithError("fluidsynth or its soundfont is missing");
        return;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryHome home;
    for (auto _ : state)
    {
        juce::VST3PluginFormat format;
        auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
        if (instance == nullptr)
        {
            state.SkipWithError("the VST3 bundle could not be loaded");
            break;
        }
        PrepareAndSettle(*instance, LogCount(kSmallPatchLine));
        std::vector<NoteStart> starts;
        for (const auto& [seconds, note] : Play(*instance, audio, kRate, 128).ons)
            starts.push_back({ seconds, note, float(note) });
        Onsets onsets;
        Score(plucks, starts, onsets);
        int onNoise = 0;
        for (double floorDbfs : { -1000.0, -60.0 })
        {
            Play(*instance, std::vector<float>(size_t(kRate), 0.0f), kRate, 128); // the material dies away
            onNoise += int(Play(*instance, RenderPlucks({}, kRate, 3.0, floorDbfs, 5), kRate, 128).ons.size());
        }
        Report(state, onsets, onNoise);
        instance->releaseResources();
    }
}
BENCHMARK(BM_HostedPluginOnsets)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
