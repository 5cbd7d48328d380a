// The expressive stage: the cost of one hop with six voices, and how well it follows plucked
// strings (onsets, delays, octave errors, notes on silence or noise, pitch error through bends
// and vibrato). Figures are printed as counters; they are aims, not gates.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/NoteConversions.h"
#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"
#include "tests/modules/framework/FakeModuleAPI.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/frontend/HighwayTrackerModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kRate = 44100;
// One hop lasts 256 / 44100 s, about 5.8 ms, which is also the step in which the delays further
// down can be measured.
constexpr int kHop = 256;

// The recognizers, the front end and the stage, hop by hop as the guitar tracker runs them.
struct ExpressiveChain
{
    FakeModuleAPI api;
    std::unique_ptr<DFTModule> dft = std::make_unique<DFTModule>(api);
    // Takes a raw pointer to dft, so dft has to be declared above it: members are built in
    // declaration order and destroyed in reverse.
    std::unique_ptr<HighwayTrackerModule> highway = std::make_unique<HighwayTrackerModule>(api, dft.get(), 6);
    GuitarTrackerHarness harness{kRate, true};
    SignalBuffer buffer;
    float scaled[kHop] = {};

    ExpressiveChain()
    {
        dft->SetSampleRate(kRate);
        highway->SetSampleRate(false, kRate, kHop);
        buffer.count = kHop;
    }
    ~ExpressiveChain() { buffer.Clear(); }

    // Has to run before Stage() on each hop: it refreshes the harness frame that Stage() passes on
    // and the front end the stage was given at construction.
    void Recognize(const float* samples)
    {
        harness.ProcessBlock(samples);
        // Cleared first, so a hop with no voice or several leaves no hint from the hop before.
        dft->hintAge = 0;
        dft->hintPitch = 0.0f;
        const auto& mono = harness.secondaryFrame.voices;
        // The hint needs exactly one voice in the secondary frame, pitched no lower than a third
        // of a semitone under the open low E (note 40).
        if (mono.LiveCount() == 1 && mono.voices[0].Pitch() > 39.67f)
        {
            dft->hintAge = mono.voices[0].age;
            dft->hintPitch = mono.voices[0].Pitch();
        }
        // The front end gets a copy at a tenth of the level, while the harness above took the
        // samples unscaled.
        for (int i = 0; i < kHop; ++i)
            scaled[i] = samples[i] * 0.1f;
        dft->ProcessAudio(scaled, kHop);
    }
    const VoderirFrame& Stage() { return *highway->ProcessAudio(buffer, &harness.frame); }
};

void BM_HighwayHopSixVoices(benchmark::State& state)
{
    std::vector<Pluck> chord;
    for (int note : {40, 45, 50, 55, 59, 64})
        chord.push_back({0.05, note, 30.0, 0.0, 0.2});
    const auto audio = RenderPlucks(chord, kRate, 1.0);
    ExpressiveChain chain;
    const size_t hops = audio.size() / kHop;
    size_t hop = 0;
    int voices = 0;
    // Runs the first half second, about 86 hops. The plucks at 0.05 s last longer than the audio,
    // so the chord is still sounding when timing starts.
    for (; hop < hops / 2; ++hop)
    {
        chain.Recognize(audio.data() + hop * kHop);
        voices = chain.Stage().voices.LiveCount();
    }
    // The stage alone, on the spectra of one hop in the sounding chord.
    MeasureRealTimeShare(state, double(kHop) / kRate, [&] { benchmark::DoNotOptimize(chain.Stage()); });
    // Taken from the last warm-up hop; 6 confirms that the timed stage was carrying the whole
    // chord.
    state.counters["voices"] = voices;
}
BENCHMARK(BM_HighwayHopSixVoices)->Unit(benchmark::kMicrosecond);

void BM_ExpressiveChainHop(benchmark::State& state)
{
    const auto audio = RenderPlucks({{0.05, 45, 0.9, 0.0, 0.3}, {0.05, 52, 0.9, 1.0, 0.3}, {0.05, 57, 0.9}}, kRate, 1.0);
    ExpressiveChain chain;
    size_t hop = 0;
    const size_t hops = audio.size() / kHop;
    MeasureRealTimeShare(state, double(kHop) / kRate, [&] {
        // Times recognizers, front end and stage together. The one-second take wraps round, so its
        // attacks, and the bend on note 52, recur in the measurement.
        chain.Recognize(audio.data() + (hop % hops) * kHop);
        benchmark::DoNotOptimize(chain.Stage());
        ++hop;
    });
}
BENCHMARK(BM_ExpressiveChainHop)->Unit(benchmark::kMicrosecond);

// Single plucks over the guitar's range, each alone, then silence and noise.
void BM_ExpressiveAccuracy(benchmark::State& state)
{
    for (auto _ : state)
    {
        int truth = 0, hits = 0, octave = 0, spurious = 0, started = 0;
        std::vector<double> lowDelays, highDelays;
        // Thirteen plucks: nine up to note 64 go to the low delays, four above it to the high
        // ones.
        for (int note = 40; note <= 76; note += 3)
        {
            const double onset = 0.1;
            const auto audio = RenderPlucks({{onset, note, 0.5, 0.0, 0.3}}, kRate, 0.8);
            ExpressiveChain chain;
            ++truth;
            bool found = false;
            std::vector<int> ids;
            for (size_t h = 0; h < audio.size() / kHop; ++h)
            {
                chain.Recognize(audio.data() + h * kHop);
                const auto& out = chain.Stage().voices;
                // A hop counts from its end, when its last sample is in. The pluck at sample 4410
                // falls in hop 17, which ends at 4608, so the shortest delay after it is 4.5 ms.
                const double t = double(h + 1) * kHop / kRate;
                for (int i = 0; i < out.LiveCount(); ++i)
                {
                    const int n = out.voices[i].note;
                    // A voice that restarts under a new id counts as another start and lowers
                    // precision.
                    if (std::find(ids.begin(), ids.end(), out.voices[i].id) == ids.end())
                        ids.push_back(out.voices[i].id);
                    // Counted per voice and hop: a voice an octave off for ten hops adds ten.
                    if (std::abs(n - note) == 12)
                        ++octave;
                    // Only the first match scores. A pluck found after 50 ms is a miss and adds no
                    // delay, so the medians cover hits alone.
                    if (!found && std::fabs(out.voices[i].Pitch() - note) < 0.5f && t - onset <= 0.05)
                    {
                        found = true;
                        ++hits;
                        (note <= 64 ? lowDelays : highDelays).push_back(1000.0 * (t - onset));
                    }
                }
            }
            started += int(ids.size());
        }
        for (const double floorDb : {-200.0, -60.0})
        {
            const auto audio = RenderPlucks({}, kRate, 1.0, floorDb);
            ExpressiveChain chain;
            for (size_t h = 0; h < audio.size() / kHop; ++h)
            {
                chain.Recognize(audio.data() + h * kHop);
                // Adds one per hop, however many voices it holds.
                spurious += chain.Stage().voices.LiveCount() > 0 ? 1 : 0;
            }
        }
        // Pitch error through a bend.
        double bendError = 0.0;
        {
            const auto audio = RenderPlucks({{0.1, 52, 0.8, 2.0, 0.3}}, kRate, 1.0);
            ExpressiveChain chain;
            int n = 0;
            for (size_t h = 0; h < audio.size() / kHop; ++h)
            {
                chain.Recognize(audio.data() + h * kHop);
                const auto& out = chain.Stage().voices;
                const double t = double(h + 1) * kHop / kRate - 0.1;
                // Leaves out the attack and the end of the note, and hops without exactly one
                // voice.
                if (t < 0.1 || t > 0.75 || out.LiveCount() != 1)
                    continue;
                // The bend rises evenly by two semitones in 0.8 s: at t = 0.4 the target is 53,
                // and a pitch of 53.1 adds 10 cents.
                bendError += std::fabs(out.voices[0].Pitch() - (52.0 + 2.0 * t / 0.8)) * 100.0;
                ++n;
            }
            bendError = n > 0 ? bendError / n : 0.0;
        }
        // Sorts its own copy. An even count gives the upper middle value, and -1 means there were
        // no hits.
        auto median = [](std::vector<double> v) {
            if (v.empty())
                return -1.0;
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double precision = started > 0 ? double(hits) / started : 0.0;  // every other voice started is a false onset
        const double recall = truth > 0 ? double(hits) / truth : 0.0;
        // With 12 hits from 13 plucks and 15 voices started, precision is 0.8, recall 0.92 and F1
        // 0.86.
        state.counters["onset_f1"] = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0.0;
        state.counters["delay_ms_E2_E4"] = median(lowDelays);
        state.counters["delay_ms_above_E4"] = median(highDelays);
        state.counters["octave_error_hops"] = octave;
        state.counters["hops_with_voices_on_silence_or_noise"] = spurious;
        state.counters["bend_error_cents"] = bendError;
    }
}
BENCHMARK(BM_ExpressiveAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
