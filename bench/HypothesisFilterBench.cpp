// Cost of one hop of each hypothesis filter on the salience record of a six-note strum (E major
// through the polyphonic spectrum set-up), reported as `rt_percent`: the share of one 256-sample
// hop at 44100 Hz (5.8 ms) that one call takes on one core, in per cent. Both belong to the
// guitar tracker's budget of 3 % of one core. The verdict cache is cleared every hop, as a fresh
// analysis would leave it.
#include "bench/RealTimeFraction.h"
#include "tracker/frontend/HarmonicSalience.h"
#include "tracker/frontend/MonophonicFilter.h"
#include "tracker/frontend/NonRealTimeFilter.h"
#include "tracker/frontend/STFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double kHopSeconds = 256.0 / 44100.0;

// The strum: six strings plucked 20 ms apart, analysed 60 ms after the first.
std::unique_ptr<SalienceRecord> StrumRecord()
{
    const int notes[] = {40, 47, 52, 56, 59, 64};
    STFT stft(2048, 8192, 8);
    std::vector<float> block(256);
    long n = 0;
    for (int b = 0; b < 12; ++b)
    {
        for (float& sample : block)
        {
            double x = 0.0;
            for (int s = 0; s < 6; ++s)
            {
                const double t = double(n) / 44100.0 - 0.02 * s;
                if (t < 0.0)
                    continue;
                const double f0 = 440.0 * std::pow(2.0, (notes[s] - 69) / 12.0);
                for (int k = 1; k <= 10; ++k)
                    x += 0.3 * std::exp(-t / 1.5) * std::sin(2.0 * 3.14159265358979 * k * f0 * t) / k;
            }
            sample = float(0.1 * x);
            ++n;
        }
        stft.Push(block.data(), 256, 0.33f);
    }
    std::vector<float> spectrum(1024);
    stft.Analyse(spectrum.data(), 1024);
    spectrum[0] = 0.0f;
    auto record = std::make_unique<SalienceRecord>();
    HarmonicSalience(*record, spectrum.data(), 44100, 8, 1.5f);
    // Onset support on every candidate, so the candidate checks run to the end.
    for (const PitchSum& c : record->candidates)
        record->pitchSupport[c.pitch] = 0.75f;
    return record;
}

void BM_MonophonicFilterUpdate(benchmark::State& state)
{
    auto record = StrumRecord();
    auto filter = std::make_unique<MonophonicFilter>();
    std::vector<float> growth(kSaliencePitches, 1.0f);
    MeasureRealTimeShare(state, kHopSeconds, [&] {
        std::memset(record->checkMemo, 0, sizeof(record->checkMemo));
        filter->Update(*record, growth.data(), false);
        benchmark::DoNotOptimize(filter->Frame(0).count);
    });
}
BENCHMARK(BM_MonophonicFilterUpdate);

void BM_NonRealTimeFilterUpdate(benchmark::State& state)
{
    auto record = StrumRecord();
    auto tracking = std::make_unique<TemporalTracking>();
    auto filter = std::make_unique<NonRealTimeFilter>(*tracking, GuitarTuning::Standard());
    std::vector<float> growth(kSaliencePitches, 1.0f);
    const int count = std::min<int>(int(record->candidates.size()), kMaxHopCandidates);
    MeasureRealTimeShare(state, kHopSeconds, [&] {
        std::memset(record->checkMemo, 0, sizeof(record->checkMemo));
        filter->Update(*record, record->candidates.data(), count, growth.data(), 6, 1.0f);
        benchmark::DoNotOptimize(filter->Block().count);
    });
    state.counters["block"] = filter->Block().count;
}
BENCHMARK(BM_NonRealTimeFilterUpdate);
} // namespace
