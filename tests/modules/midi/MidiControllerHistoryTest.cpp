// The controller histories as the audio side keeps them: every block shifts the raw and the
// latched row of each controller by one, whether or not the row has held one value for longer
// than it is long.
#include "modules/midi/MidiControllerInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <vector>

namespace
{
std::vector<float> Row(const MidiControllerInput& input, int controller, int mode)
{
    const auto* newest = reinterpret_cast<const std::atomic<float>*>(input.Describe(controller, mode).controllerState);
    std::vector<float> row;
    for (int i = MidiControllerInput::kHistory - 1; i >= 0; --i)
        row.push_back((newest - i)->load());
    return row;
}
} // namespace

TEST(MidiControllerHistory, RowsShiftEveryBlockThroughLongSteadyStretches)
{
    constexpr int kHistory = MidiControllerInput::kHistory;
    MidiControllerInput input;
    std::deque<float> raw(kHistory, 0.0f), latched(kHistory, 0.0f);
    // Steady stretches longer and shorter than a row, presses and releases, and -0 after 0.
    struct Stretch { float value; int blocks; };
    const Stretch plan[] = { { 0.0f, 70 }, { 1.0f, 3 }, { 0.0f, 64 }, { 1.0f, 65 }, { 0.25f, 1 }, { 0.75f, 63 },
                             { 0.0f, 2 }, { 1.0f, 130 }, { -0.0f, 66 }, { 0.6f, 5 } };
    int block = 0;
    for (const Stretch& s : plan)
        for (int b = 0; b < s.blocks; ++b, ++block)
        {
            input.BeginBlock();
            input.SetController(7, s.value);
            input.EndBlock();
            const float before = raw.back();
            raw.pop_front();
            raw.push_back(s.value);
            const bool rising = raw.back() > 0.5f && before <= 0.5f;
            const float latch = latched.back();
            latched.pop_front();
            latched.push_back(rising ? (std::lround(latch) == 0 ? 1.0f : 0.0f) : latch);
            ASSERT_EQ(Row(input, 7, MidiControllerInput::plain), std::vector<float>(raw.begin(), raw.end())) << block;
            ASSERT_EQ(Row(input, 7, MidiControllerInput::latched), std::vector<float>(latched.begin(), latched.end()))
                << block;
            ASSERT_EQ(std::signbit(input.Newest(7)), std::signbit(s.value)) << block;
        }
    EXPECT_EQ(Row(input, 8, MidiControllerInput::plain), std::vector<float>(kHistory, 0.0f));
}
