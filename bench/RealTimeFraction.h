#pragma once
#include <benchmark/benchmark.h>

#include <chrono>

// Runs body once per benchmark iteration and reports "rt_percent": the share of the real-time
// duration of `secondsPerIteration` of audio that one iteration takes (1.0 = 1% of one core).
template <typename Body>
void MeasureRealTimeShare(benchmark::State& state, double secondsPerIteration, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0)
        state.counters["rt_percent"] = 100.0 * elapsed.count() / (double(state.iterations()) * secondsPerIteration);
}
