/*
 * Plays two single notes and a five-note chord through each recognizer and adds up the allocations
 * counted around every block.
 */
#include "support/AllocationCounter.h"
#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"

#include <gtest/gtest.h>

// The hop may run on the audio thread: once built, neither recognizer allocates, through notes,
// chords and silence alike.
TEST(RecognizerAllocation, HopsAllocateNothing)
{
    std::vector<Pluck> plucks{{0.1, 40, 0.5}, {0.7, 64, 0.4}};
    for (int n : {45, 52, 57, 60, 64})
        plucks.push_back({1.2, n, 0.6});
    for (bool poly : {false, true})
    {
        const std::vector<float> audio = RenderPlucks(plucks, 48000, 2.2);
        GuitarTrackerHarness h(48000, poly);
        long allocations = 0;
        int voices = 0;
        for (size_t start = 0; start + 256 <= audio.size(); start += 256)
        {
            // Created after the audio and the harness are built, so only the block itself is
            // measured.
            allocation_counter::ScopedAllocationWatch watch;
            h.ProcessBlock(audio.data() + start);
            allocations += watch.Count();
            voices = std::max(voices, h.frame.voices.LiveCount());
        }
        EXPECT_EQ(allocations, 0) << (poly ? "polyphonic" : "monophonic");
        // Guards against an empty success: the run must really have reached five voices for the
        // chord, or one in monophonic mode.
        EXPECT_GE(voices, poly ? 5 : 1);
    }
}
