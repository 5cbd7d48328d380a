// The filters run on the hop thread: after construction no hop may allocate.
#include "HopAnalysisSupport.h"
#include "support/AllocationCounter.h"

#include "tracker/frontend/MonophonicFilter.h"
#include "tracker/frontend/NonRealTimeFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Feeds a polyphonic and a monophonic filter the same sequence, from silence up to a six-note
// chord and back, with eight hops per step. HopAnalysis first prepares each hop's record and
// growth; only then does the watch start, so the analysis may allocate freely. The mask and ages
// read from the polyphonic filter go on into its hold step.
TEST(HypothesisFilters, HopsDoNotAllocate)
{
    HopAnalysis polyHops(44100, false);
    HopAnalysis monoHops(44100, true);
    const GuitarTuning tuning = GuitarTuning::Standard();
    auto poly = std::make_unique<NonRealTimeFilter>(polyHops.tracking, tuning);
    auto mono = std::make_unique<MonophonicFilter>();
    const std::vector<std::vector<int>> sequence = {{}, {40}, {40, 47}, {40, 47, 52, 56, 59, 64}, {45, 52, 57}, {}};
    for (const auto& notes : sequence)
        for (int hop = 0; hop < 8; ++hop)
        {
            polyHops.Hop(notes);
            // The monophonic analysis gets one note at most: the last of the step, so {45, 52, 57}
            // becomes {57}.
            monoHops.Hop(notes.empty() ? notes : std::vector<int>{notes.back()});
            float weights[kSaliencePitches];
            const int count = std::min<int>(int(polyHops.record->candidates.size()), kMaxHopCandidates);
            // Copied before the watch exists, so this heap allocation is not counted.
            auto onsetCopy = std::make_unique<TemporalTracking>(polyHops.tracking);
            allocation_counter::ScopedAllocationWatch watch;
            ComputeOnsetWeights(*onsetCopy, *polyHops.record, weights);
            poly->Update(*polyHops.record, polyHops.record->candidates.data(), count, polyHops.growth, 6, 1.0f);
            uint64_t mask = 0;
            uint8_t ages[kSaliencePitches] = {};
            poly->BestHypothesis(mask, ages);
            int32_t holds[kSaliencePitches] = {};
            poly->HoldNewNotes(mask, 0, holds, false);
            mono->Update(*monoHops.record, monoHops.growth, false);
            mono->BestHypothesis(0, mask, ages);
            EXPECT_EQ(watch.Count(), 0);
        }
}
