// The two piano engines on their built-in tables in 128-sample blocks at 44100 Hz: the share of
// one core for 6 and for 32 sounding voices (rt_percent), the voices that fit in a tenth of one
// core (voices_in_10_percent, from the 32-voice figure), and one run of the table tool.
#include "bench/RealTimeFraction.h"
#include "modules/synths/PianoSampleTables.h"
#include "modules/synths/engines/mdaEPiano.h"
#include "modules/synths/engines/mdaPiano.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
constexpr int kBlock = 128;
constexpr double kRate = 44100.0;

template <class Engine>
void SoundingVoices(benchmark::State& state, const sample_engine::SampleTables& tables)
{
    const int voices = int(state.range(0));
    Engine engine(tables);
    engine.SetSampleRate(kRate);
    engine.SetParameter(0, 1.0f); // the longest decay: struck notes keep sounding
    float left[kBlock], right[kBlock];
    juce::MidiBuffer strikes, none;
    strikes.ensureSize(1024);
    MeasureRealTimeShare(state, kBlock / kRate, [&] {
        strikes.clear();
        for (int v = engine.GetActiveVoices(); v < voices; ++v)
            strikes.addEvent(juce::MidiMessage::noteOn(1, 36 + (v * 7) % 60, uint8_t(100)), 0);
        engine.Process(left, right, kBlock, strikes.isEmpty() ? none : strikes);
        benchmark::DoNotOptimize(left);
    });
    if (state.counters.count("rt_percent") != 0 && state.counters["rt_percent"] > 0.0)
        state.counters["voices_in_10_percent"] = 10.0 * voices / state.counters["rt_percent"];
}
}

static void ElectricPianoVoices(benchmark::State& state)
{
    SoundingVoices<mdaEPiano>(state, BuiltInEPianoTables());
}
BENCHMARK(ElectricPianoVoices)->Arg(6)->Arg(32);

static void PianoVoices(benchmark::State& state)
{
    SoundingVoices<mdaPiano>(state, BuiltInPianoTables());
}
BENCHMARK(PianoVoices)->Arg(6)->Arg(32);

static void PianoTableTool(benchmark::State& state)
{
    const juce::File folder = juce::File::createTempFile("piano-tables");
    folder.createDirectory();
    const std::string out = folder.getFullPathName().toStdString();
    const std::string command = std::string("'") + STRANDEL_PIANO_TABLES_TOOL
                                + "' /usr/bin/fluidsynth /usr/share/sounds/sf2/FluidR3_GM.sf2 '" + out + "' '" + out
                                + "/epiano.tbl' '" + out + "/piano.tbl'";
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        state.counters["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0)
            state.SkipWithError("the table tool failed");
    }
    folder.deleteRecursively();
}
BENCHMARK(PianoTableTool)->Iterations(1)->Unit(benchmark::kSecond);
