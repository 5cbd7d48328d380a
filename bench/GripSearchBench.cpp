// The fingering computations the live track repeats after every note: the held grips of a
// six-note and a three-note chord and the finger assignments of a barre (microseconds), and one
// best-first split of 1,000 items with up to 30 successors each (milliseconds).
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/chords/SegmentSearch.h"
#include "modules/looper/livetrack/FingerGrid.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace grip_search_bench
{
void HeldGrips(benchmark::State& state, std::vector<uint8_t> notes)
{
    const GuitarTuning tuning = GuitarTuning::Standard();
    for (auto _ : state)
    {
        std::vector<Grip> held;
        GuitarTuning::FindGrips(tuning, notes.data(), int(notes.size()), held);
        benchmark::DoNotOptimize(held.data());
    }
}

void BM_FindGripsOfSixNotes(benchmark::State& state) { HeldGrips(state, { 41, 48, 53, 57, 60, 65 }); }
void BM_FindGripsOfThreeNotes(benchmark::State& state) { HeldGrips(state, { 48, 52, 55 }); }

void BM_AssignFingersOfABarre(benchmark::State& state)
{
    FingerGrid barre;
    const int frets[] = { 1, 3, 3, 2, 1, 1 };
    for (int s = 0; s < 6; ++s)
        barre.TryPlace(s, frets[s]);
    for (auto _ : state)
    {
        FingerGrid grid = barre;
        std::vector<FingerGrid> assignments;
        grid.AssignFingers(assignments, false);
        benchmark::DoNotOptimize(assignments.data());
    }
}

constexpr int kItems = 1000;
constexpr int kReach = 30;

struct Item;
using ItemSearch = SegmentSearch<Item>;

// A split point among the items; a segment costs more the further its length is from seven,
// with a little irregularity so that many paths come close.
struct Item
{
    int at = 0;
    float GoalEstimate(const Item&, const ItemSearch&) const { return 0.0f; }
    bool IsGoal(const Item& goal, const ItemSearch&) const { return at == goal.at; }
    bool IsSameState(const Item& other) const { return at == other.at; }
    float StepCost(const Item& next, const ItemSearch&) const
    {
        const int length = next.at - at;
        return float((length - 7) * (length - 7)) + float((at * 7919 + next.at * 104729) % 13) * 0.25f + 1.0f;
    }
    void AddSuccessors(ItemSearch& search) const
    {
        for (int next = at + 1; next <= at + kReach && next <= kItems; ++next)
            if (auto* node = search.AllocateNode())
            {
                node->state.at = next;
                search.AddSuccessor(node);
            }
    }
};

void BM_SegmentSearchOfAThousandItems(benchmark::State& state)
{
    for (auto _ : state)
    {
        ItemSearch search;
        search.Start({ 0 }, { kItems });
        uint32_t result = kSearching;
        while (result == kSearching)
            result = search.Step();
        if (result == kSearchSucceeded)
            search.FreeSolution();
        benchmark::DoNotOptimize(result);
    }
}
} // namespace grip_search_bench

BENCHMARK(grip_search_bench::BM_FindGripsOfSixNotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(grip_search_bench::BM_FindGripsOfThreeNotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(grip_search_bench::BM_AssignFingersOfABarre)->Unit(benchmark::kMicrosecond);
BENCHMARK(grip_search_bench::BM_SegmentSearchOfAThousandItems)->Unit(benchmark::kMillisecond);
