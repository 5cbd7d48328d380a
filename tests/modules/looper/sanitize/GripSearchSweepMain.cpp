// The grip search, the finger grid, the grip distance, the hand-position choice and the segment
// search under the sanitizers, fed seeded random note lists, counts, targets, pins, grids and
// candidate lists: every answer must stay inside its six strings and five columns and end. The
// live track's annotation pass, which uses them, is swept with random takes and pins.
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/chords/HandPositionChoice.h"
#include "modules/looper/chords/SegmentSearch.h"
#include "modules/looper/livetrack/FingerGrid.h"
#include "modules/looper/livetrack/GripDistance.h"
#include "modules/looper/track/TrackNote.h"
#include "support/FuzzRun.h"
#include "LiveTrackSweep.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using fuzz_run::Check;

// One draw in four is a full random byte. The others lie in 0 to 29 or 40 to 69, so the same
// helper serves for frets and for MIDI notes.
uint8_t AnyByte(std::mt19937& random)
{
    // Notes and frets near the neck most of the time, any byte now and then.
    return random() % 4 == 0 ? uint8_t(random()) : uint8_t(random() % 30 + (random() % 2 ? 40 : 0));
}

// About a third of the strings are left unplayed. The rest may hold frets no neck has, so the
// functions given this grip must cope with unplayable input.
Grip AnyGrip(std::mt19937& random)
{
    Grip g;
    for (int s = 0; s < Grip::kStrings; ++s)
        g[s] = random() % 3 == 0 ? Grip::kNotPlayed : AnyByte(random);
    return g;
}

float AnyTarget(std::mt19937& random)
{
    // Half the targets are whole numbers from 0 to 23. This table supplies NAN, the infinities and
    // sizes such as 1e30 that no int can hold, where a plain conversion to int would be undefined.
    const float targets[] = { 0.0f, 5.0f, -3.0f, NAN, INFINITY, -INFINITY, 1e30f, 1e7f, FLT_MAX };
    return random() % 2 ? float(random() % 24) : targets[random() % 9];
}

void SweepGrips(std::mt19937& random)
{
    const int counts[] = { -1, 0, 1, 2, 3, 4, 5, 6, 7, 1000 };
    // As long as the largest count, 1000, so n never claims more notes than the buffer has.
    std::vector<uint8_t> notes(1000);
    for (uint8_t& n : notes)
        n = AnyByte(random);
    GuitarTuning tuning = GuitarTuning::Standard();
    if (random() % 4 == 0)
        tuning.offset = uint8_t(random());
    const int n = counts[random() % 10];
    // A quarter of the runs get 3000 pins, the others 0 to 3. Pin strings run from 0 to 7, two
    // past the last real string.
    std::vector<TrackNote> pins(random() % 4 == 0 ? 3000 : random() % 4);
    for (TrackNote& pin : pins)
        pin = TrackNote(uint8_t(random() % 8), AnyByte(random));
    RankedGrips ranked;
    GuitarTuning::RankGrips(tuning, notes.data(), n, ranked, random() % 2 ? &pins : nullptr, AnyTarget(random));
    Check(n <= 6 || ranked.empty(), "more than six notes give no grip");
    std::vector<Grip> held;
    GuitarTuning::FindGrips(tuning, notes.data(), n, held);
    Check(held.size() <= ranked.size(), "held grips are ranked grips");
    // The clamp keeps the range valid for a count of -1. For 7 or 1000 it takes six notes, but
    // ranked must then be empty, and so must held, so the loop below has nothing to compare.
    std::vector<uint8_t> wanted(notes.begin(), notes.begin() + std::clamp(n, 0, 6));
    std::sort(wanted.begin(), wanted.end());
    for (const Grip& g : held)
    {
        std::vector<uint8_t> sounding;
        int low = 255, high = 0;
        for (int s = 0; s < Grip::kStrings; ++s)
            if (g.Plays(s))
            {
                // The sum is cut to a byte, as the notes are: with a large offset, 267 becomes 11.
                sounding.push_back(uint8_t(tuning.open[s] + tuning.offset + g[s]));
                // Open strings need no finger, so they stay out of the span. A grip of open
                // strings alone leaves high at 0 and passes the check below.
                if (g[s] > 0)
                {
                    low = std::min<int>(low, g[s]);
                    high = std::max<int>(high, g[s]);
                }
            }
        std::sort(sounding.begin(), sounding.end());
        // Both lists are sorted and keep duplicates, so a note asked for twice must sound on two
        // strings.
        Check(sounding == wanted, "a held grip sounds the notes");
        Check(high == 0 || high - low <= 4, "a held grip lies within five frets");
        FingerGrid grid;
        for (int s = 0; s < Grip::kStrings; ++s)
            if (g.Plays(s))
                grid.TryPlace(s, g[s]);
    }
    // The raw count goes in here, -1 and 1000 included, and the answer must still be a grip whose
    // distance can be measured.
    const Grip nearest = GuitarTuning::NearestGrip(tuning, notes.data(), n, AnyGrip(random));
    Check(std::isfinite(GripDistance(nearest, AnyGrip(random))), "grip distance is finite");
    Grip placed = AnyGrip(random);
    GuitarTuning::PlaceNote(tuning, int(random() % 10) - 2, AnyByte(random), placed);
}

void SweepGrid(std::mt19937& random)
{
    FingerGrid grid;
    const int notes = int(random() % 9);
    for (int i = 0; i < notes; ++i)
    {
        // One draw in five runs from -2 to 257, past both ends of the grid; the others name a real
        // string. The fret is drawn the same way.
        const int string = random() % 5 == 0 ? int(random() % 260) - 2 : int(random() % 6);
        const int fret = random() % 5 == 0 ? int(random() % 260) - 2 : int(random() % 10);
        if (random() % 2)
            grid.TryPlace(string, fret);
        else
            grid.Place(string, fret);
        // Shifting after each placement makes the next one meet a grid that has already moved, by
        // up to five either way.
        grid.Shift(int(random() % 11) - 5);
    }
    int first = 0, last = 0, count = 0;
    grid.BarreSpan(int(random() % 9) - 2, first, last, count);
    Check(count >= 0 && count <= FingerGrid::kStrings, "barre count");
    grid.LowestColumn(random() % 2);
    grid.HighestColumn(random() % 2);
    std::vector<FingerGrid> assignments;
    grid.AssignFingers(assignments, random() % 2);
    for (const FingerGrid& a : assignments)
        for (const auto& string : a.cells)
            for (uint8_t cell : string)
                Check(cell == FingerGrid::kEmpty || cell <= FingerGrid::kFingers, "every fretted cell has a finger");
}

void SweepChoice(std::mt19937& random)
{
    const int groups = int(random() % 5);
    std::vector<std::vector<Grip>> candidates(static_cast<size_t>(groups));
    std::vector<int> pinned(static_cast<size_t>(groups));
    for (int g = 0; g < groups; ++g)
    {
        candidates[size_t(g)].resize(random() % 4);
        for (Grip& grip : candidates[size_t(g)])
            grip = AnyGrip(random);
        // Runs from -2 to 3 while a group has at most three candidates, so a pin can be negative
        // or point past its list.
        pinned[size_t(g)] = int(random() % 6) - 2;
    }
    const ChordChooserGroups view { candidates.data(), pinned.data(), groups };
    const int first = int(random() % 8) - 2, end = int(random() % 8) - 2;
    // One slot for each group in the range and none when end is not after first, so a single extra
    // write is out of bounds.
    std::vector<int> chosen(size_t(std::max(end - first, 0)));
    ChooseGripsForHandPosition(view, first, end, AnyTarget(random), chosen.data());
}

// A search over random edges between eight positions with a pool of a random size.
struct SweepGraph
{
    // Indexed by the start position; each pair is a target and its cost. All eight lists exist
    // from the start, so any position from 0 to 7 can be looked up.
    std::vector<std::vector<std::pair<int, float>>> edges = std::vector<std::vector<std::pair<int, float>>>(8);
};
struct SweepPosition;
using SweepSearch = SegmentSearch<SweepPosition, const SweepGraph>;
struct SweepPosition
{
    int at = 0;
    // Edge costs are 0 to 4, so an estimate of zero never exceeds the true remaining cost.
    float GoalEstimate(const SweepPosition&, const SweepSearch&) const { return 0.0f; }
    bool IsGoal(const SweepPosition& goal, const SweepSearch&) const { return at == goal.at; }
    bool IsSameState(const SweepPosition& other) const { return at == other.at; }
    float StepCost(const SweepPosition& next, const SweepSearch& search) const
    {
        // Two edges may join the same positions at different costs; the first one found counts.
        for (const auto& [to, cost] : search.GetContext()->edges[size_t(at)])
            if (to == next.at)
                return cost;
        return 0.0f;
    }
    void AddSuccessors(SweepSearch& search) const
    {
        // A null node means this edge is dropped, which happens with pools too small for the
        // graph.
        for (const auto& edge : search.GetContext()->edges[size_t(at)])
            if (auto* node = search.AllocateNode())
            {
                node->state.at = edge.first;
                search.AddSuccessor(node);
            }
    }
};

void SweepSearchRun(std::mt19937& random)
{
    SweepGraph graph;
    for (auto& from : graph.edges)
        for (int e = int(random() % 4); e > 0; --e)
            from.push_back({ int(random() % 8), float(random() % 5) });
    // The pool has 0 to 11 nodes, and the goal may be the start itself or out of reach.
    SweepSearch search(&graph, int(random() % 12));
    search.Start({ 0 }, { int(random() % 8) });
    uint32_t state = kSearching;
    // The cap turns an endless search into a failed check instead of a hang.
    for (int i = 0; i < 10000 && state == kSearching; ++i)
        state = search.Step();
    Check(state != kSearching, "the search ends");
    // Only a found path is handed back here. After any other ending the search must have returned
    // its nodes itself for the count to be zero.
    if (state == kSearchSucceeded)
        search.FreeSolution();
    Check(search.AllocatedNodeCount() == 0, "every node goes back to the pool");
}
} // namespace

int main(int argc, char** argv)
{
    // All five sweeps draw from one generator, so their order is part of what a seed means: moving
    // one changes the input of those after it.
    return fuzz_run::TextMain(argc, argv, "sweeps", [](std::mt19937& random, int) {
        SweepGrips(random);
        SweepGrid(random);
        SweepChoice(random);
        SweepSearchRun(random);
        SweepLiveTrackPass(random);
    });
}
