// Hostile input frames and play heads through the three grid modules: notes stay in 11..127 and
// nothing is allocated once the first frame has run.
#include "GridModuleRig.h"

#include "modules/notes/ArpeggiatorModule.h"
#include "modules/notes/SequencerModule.h"
#include "modules/notes/ShredderModule.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace grid_tests;

namespace
{
// Forward, backward, standing, jumping, no number: the play heads a host may hand on.
std::vector<PlayHeadInfo> HostilePlayHeads()
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // The repeated 0.26 is the standing head, 0.51 to -0.3 runs backward across zero, and 4.0 to
    // 0.0 is a loop jumping back.
    const double beats[] = { 0.0, 0.26, 0.26, 0.51, -0.3, 12.0, nan, 0.76, 1e300, -1e300, inf, -inf, 3.9, 4.0, 0.0 };
    std::vector<PlayHeadInfo> heads;
    for (size_t i = 0; i < std::size(beats); ++i)
    {
        PlayHeadInfo h;
        h.beats = beats[i];
        // Entries 4, 9 and 14 are stopped, at -0.3, -1e300 and 0.0; the tempo is 0 at every third
        // entry from the first and 400 elsewhere.
        h.playing = i % 5 == 4 ? 0 : 1;
        h.tempo = i % 3 == 0 ? 0 : 400;
        heads.push_back(h);
    }
    return heads;
}

template <typename Module>
void PlayHostile(const std::string& state)
{
    GridHost host;
    const StateText text(state);
    Module module(host, text.Data());
    host.edit[Module::kSwitch].SetValue(1.0);
    host.edit[Module::kPattern].SetValue(0.7);
    Publish(host);
    module.GetPitchSelector().DoAction(11);
    module.GetModeSelector().DoAction(1);
    // Both lists are built before the watch below starts, as filling a vector allocates.
    const std::vector<VoderirFrame> frames = HostileFrames();
    const std::vector<PlayHeadInfo> heads = HostilePlayHeads();
    host.playHead = heads[0];
    // This first frame runs outside the watch, so what a module sets up on its first frame is not
    // counted.
    module.PostProcess(module.ProcessFrame(&frames[0]));

    allocation_counter::ScopedAllocationWatch watch;
    for (int round = 0; round < 30; ++round)
        for (size_t i = 0; i < frames.size() * heads.size(); ++i)
        {
            host.playHead = heads[i % heads.size()];
            // In rounds 3, 10, 17 and 24 the mode changes with every frame, so switching is also
            // held to the rule of no allocation.
            if (round % 7 == 3)
                module.GetModeSelector().DoAction(int(i % 4));
            const VoderirFrame* out = module.ProcessFrame(&frames[i % frames.size()]);
            // A module may hand the input itself back, and that frame is hostile by design, so the
            // check applies just to frames the module made.
            if (out != &frames[i % frames.size()])
                ExpectSane(out);
            module.PostProcess(out);
            for (int k = 0; k < 16; ++k)
            {
                // A NaN fails as well, because both comparisons are then false.
                const float choice = module.RowChoice(k);
                EXPECT_TRUE(choice >= -7.0f && choice <= 7.0f) << choice;
            }
        }
    EXPECT_EQ(watch.Count(), 0);
}

// The fixed seed gives the same grid in each run: about a third of the cells filled, with values
// from 0 to 255.
std::string DenseGrid(int rows)
{
    std::mt19937 random(7);
    std::vector<Cell> cells;
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < 16; ++k)
                if (random() % 3 == 0)
                    cells.push_back({ p, r, k, int(random() % 256) });
    // The row count is a template argument of GridText, so the run-time number has to pick between
    // the two instances.
    return rows == 15 ? GridText<15>(cells) : GridText<5>(cells);
}
}

TEST(GridModulesHostileInput, NotesStayPlayableAndNothingIsAllocatedAfterTheFirstFrame)
{
    PlayHostile<SequencerModule>(DenseGrid(15));
    PlayHostile<ShredderModule>(DenseGrid(15));
    PlayHostile<ArpeggiatorModule>(DenseGrid(5));
    PlayHostile<ArpeggiatorModule>("");
    PlayHostile<ShredderModule>("");
}

TEST(GridModulesHostileInput, TheFrameLengthComesFromTheRateOrBeforeItFromTheInput)
{
    GridHost host;
    SequencerModule module(host, LoadData {});
    VoderirFrame input;
    input.durationInMs = 2.9f;
    // The module must pass the input through here; if it does not, -1 takes the place of the
    // length and the comparison fails.
    EXPECT_FLOAT_EQ(module.ProcessFrame(&input) == &input ? module.StateFrame().durationInMs : -1.0f, 2.9f);
    module.SetSampleRate(false, 48000, 128);
    module.ProcessFrame(&input);
    // The length is now 256 samples, twice the 128 passed in: 256 * 1000 / 48000 is about 5.33 ms,
    // and the input's 2.9 ms no longer counts.
    EXPECT_FLOAT_EQ(module.StateFrame().durationInMs, 256.0f * 1000.0f / 48000.0f);
}
