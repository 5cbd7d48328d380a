// The sample-voice renderer and the per-block voice update.
#include "modules/samplers/SampleVoice.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace sample_voice_test
{

namespace
{
// Drives RenderRegion and UpdateVoiceState directly, with no module around them, on samples made
// in memory. Sample owns the frames and a region pointing into them, Voice gives a neutral
// starting state and Block a cleared output. RenderRegion returns the next position and leaves the
// one in the state alone, so whoever renders several blocks must store it back, as Play does. The
// tone filter's memory does stay in the state, so tests of a first output start from a fresh one.
constexpr double kRate = 44100.0;

// The region holds raw pointers into this object's vectors, so it and its copies are usable only
// while the Sample lives. A copied Sample's region would still point at the original's frames.
struct Sample
{
    std::vector<float> left, right;
    SFZRegionInfo region;

    // A ramp (or the values given) of n frames, played at the host rate.
    explicit Sample(int n, bool stereo = false, float value = std::numeric_limits<float>::quiet_NaN())
    {
        // The 300 zero frames behind the n sounding ones count in region.frames but lie past
        // region.end.
        left.resize((size_t) n + 300, 0.0f);
        // NaN means that no value was given; it takes isnan to find it, since NaN compares unequal
        // even to itself. The ramp restarts every 1000 frames, so frame 2500 holds 0.5.
        for (int i = 0; i < n; ++i)
            left[(size_t) i] = std::isnan(value) ? float(i % 1000) / 1000.0f : value;
        if (stereo)
            right.assign(left.size(), 0.25f);
        region.left = left.data();
        region.right = stereo ? right.data() : nullptr;
        region.frames = (int32_t) left.size();
        region.sampleRate = (float) kRate;
        region.keyCentre = 60;
        region.end = n;
    }
};

SamplerVoiceState Voice(float pitch = 60.0f, double brightness = 1.0, double pressure = 1.0)
{
    SamplerVoiceState s;
    s.pitch = pitch;
    // Level 127 counts as unity gain: the tone test's expected outputs carry no factor for it.
    s.level = 127.0;
    // Equal previous and current values mean that pressure and brightness do not change during the
    // first block.
    s.pressure = s.previousPressure = pressure;
    s.brightness = s.previousBrightness = brightness;
    return s;
}

StereoBlock Block(int n = 256)
{
    StereoBlock b {};
    b.count = n;
    return b;
}

// Renders blocks, keeping the position as a module does; the left output in one row.
std::vector<float> Play(const SFZRegionInfo& region, SamplerVoiceState& state, int blocks, std::vector<float>* positions = nullptr)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        StereoBlock block = Block();
        state.position = RenderRegion(region, block, state, kRate, 1.0);
        out.insert(out.end(), block.left, block.left + 256);
        if (positions != nullptr)
            positions->push_back(state.position);
    }
    return out;
}
} // namespace

TEST(SampleVoice, RegionsWithoutDataOrSoundLeaveTheBlockAndAdvance)
{
    Sample s(4000);
    SFZRegionInfo none = s.region;
    none.left = nullptr;
    SFZRegionInfo empty = s.region;
    empty.end = empty.start;
    SFZRegionInfo badLoop = s.region;
    badLoop.loopStart = 3000;
    badLoop.loopEnd = 2000;
    SFZRegionInfo played = s.region;  // no loop, its end behind the position
    for (const SFZRegionInfo* r : { &none, &empty, &badLoop, &played })
    {
        SamplerVoiceState state = Voice();
        // Position 3999 is the last of the 4000 frames, and silence is already expected there.
        state.position = r == &played ? 3999.0f : 100.0f;
        StereoBlock block = Block(200);
        // A value already in the block shows that a silent region neither clears nor overwrites
        // the output.
        block.left[3] = 0.5f;
        const float p = RenderRegion(*r, block, state, kRate, 1.0);
        EXPECT_EQ(p, state.position + 200.0f);
        EXPECT_EQ(block.left[3], 0.5f);
        // Runs past the block's count of 200, so a write behind the count is caught too.
        for (int i = 0; i < 256; ++i)
        {
            if (i != 3)
            {
                ASSERT_EQ(block.left[i], 0.0f);
            }
        }
    }
}

TEST(SampleVoice, ReadsNoFurtherThanItsArrays)
{
    // Positions that claim more than the arrays hold: what lies behind them never sounds.
    std::vector<float> storage(8000, 1.0f);
    // The ones from frame 5000 on are real memory, so reading too far gives audible output instead
    // of undefined behaviour.
    std::fill(storage.begin(), storage.begin() + 5000, 0.0f);
    SFZRegionInfo region;
    region.left = storage.data();
    region.frames = 5000;
    region.end = 8000;
    region.sampleRate = (float) kRate;
    region.keyCentre = 60;
    SamplerVoiceState state = Voice();
    // Twelve blocks of 256 lead from 4000 to 7072, past the 5000 frames but short of the end at
    // 8000, so only the frame count can stop the reads.
    state.position = 4000.0f;
    const auto out = Play(region, state, 12);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST(SampleVoice, LoopsRepeatTheirSpanAndUnloopedRegionsGoSilent)
{
    Sample s(6000);
    s.region.loopStart = 1000;
    s.region.loopEnd = 5000;
    SamplerVoiceState state = Voice();
    std::vector<float> positions;
    const auto out = Play(s.region, state, 100, &positions);
    // Frames 0..4999, then 1000..4999 again and again.
    double p = 0.0;
    for (int b = 0; b < 100; ++b)
    {
        // The wrap comes before the step, so 5000 itself is a valid resting position and the next
        // sample leads to 1001. After 20 blocks, 5120 samples, p is 1120.
        for (int i = 0; i < 256; ++i)
            p = (p >= 5000 ? 1000 : p) + 1.0;
        ASSERT_EQ(positions[(size_t) b], (float) p) << b;
    }
    // The loop is 4000 frames long, so outputs 4000 apart come from the same frame. The ramp
    // repeats every 1000 frames, so a slip by whole thousands shows only in the positions above.
    for (int t = 1100; t < 5000; t += 97)
    {
        EXPECT_NEAR(out[(size_t) t + 4000], out[(size_t) t], 1e-5) << t;
        EXPECT_NEAR(out[(size_t) t + 8000], out[(size_t) t], 1e-5) << t;
    }
    EXPECT_GT(std::fabs(out[25000]), 0.0f);

    Sample once(3000);
    SamplerVoiceState voice = Voice();
    const auto tail = Play(once.region, voice, 20);
    EXPECT_GT(std::fabs(tail[2500]), 0.1f);
    // Exact zero is required, so the tone filter may not ring on past the region's end.
    for (size_t i = 3000; i < tail.size(); ++i)
        ASSERT_EQ(tail[i], 0.0f) << i;
    EXPECT_EQ(voice.position, 20.0f * 256.0f);
}

TEST(SampleVoice, StepFollowsPitchOffsetAndRates)
{
    struct Case
    {
        float pitch;
        double offset;
        float sampleRate;
        double step;
    };
    // The step is 2^((pitch + offset - 60) / 12) times the sample's rate over the host's. In the
    // last row that is 48 + 0.5 - 60 = -11.5 semitones, doubled for 88200 against 44100, about
    // 1.029.
    const Case cases[] = {
        { 62.0f, 0.0, 44100.0f, std::pow(2.0, 1.0 / 6.0) },
        { 60.0f, 0.0, 44100.0f, 1.0 },
        { 59.0f, 1.0, 44100.0f, 1.0 },
        { 72.0f, 0.0, 22050.0f, 1.0 },
        { 48.0f, 0.5, 88200.0f, std::pow(2.0, -11.5 / 12.0) * 2.0 },
    };
    for (const auto& c : cases)
    {
        Sample s(100000);
        s.region.sampleRate = c.sampleRate;
        SamplerVoiceState state = Voice(c.pitch);
        state.pitchOffset = c.offset;
        StereoBlock block = Block();
        EXPECT_NEAR(RenderRegion(s.region, block, state, kRate, 1.0), 256.0 * c.step, 1e-3) << c.pitch;
    }
}

TEST(SampleVoice, ToneFilterPressureAndMonoOutput)
{
    // A step of 0.5 from silence: brightness 0 is the low corner, 1 the high one with half the
    // input added, 1.4 as 1.
    auto firstOutput = [](double brightness, double pressure, bool stereo, float* right = nullptr) {
        Sample s(10000, stereo, 0.5f);
        SamplerVoiceState state = Voice(60.0f, brightness, pressure);
        StereoBlock block = Block();
        RenderRegion(s.region, block, state, kRate, 2.0);
        if (right != nullptr)
            *right = block.right[0];
        return block.left[0];
    };
    // A one-pole filter starting from zero gives (1 - k) times its first input. Here lowK is about
    // 0.896, so brightness 0 yields 0.5 * 0.104 * 2, about 0.104; highK is about 0.002, so
    // brightness 1 yields about 1.498.
    const double lowK = std::exp(-2.0 * M_PI * std::pow(2.0, -70.0 / 12.0));
    const double highK = std::exp(-2.0 * M_PI);
    EXPECT_NEAR(firstOutput(0.0, 1.0, false), 0.5 * (1.0 - lowK) * 2.0, 1e-6);
    EXPECT_NEAR(firstOutput(1.0, 1.0, false), (0.25 + 0.5 * (1.0 - highK)) * 2.0, 1e-6);
    EXPECT_EQ(firstOutput(1.4, 1.0, false), firstOutput(1.0, 1.0, false));
    EXPECT_NEAR(firstOutput(1.0, 3.0, false), 3.0 * firstOutput(1.0, 1.0, false), 1e-5);
    float right = 0.0f;
    // EXPECT_EQ takes right by reference and compares after the call has filled it in.
    EXPECT_EQ(firstOutput(0.3, 1.0, false, &right), right);
    firstOutput(1.0, 1.0, true, &right);
    EXPECT_NEAR(right, (0.125 + 0.25 * (1.0 - highK)) * 2.0, 1e-6);
}

TEST(SampleVoice, UpdateFollowsTheVoiceAndReleasedVoicesDie)
{
    VoderirFrame::Voice voice(7, 60, 1.0f, 61.5f, false, 0);
    ModulationDesc pressure, brightness, offset;
    pressure.scale = 0.8f;
    brightness.scale = -0.5f; // limited to 0
    offset.scale = 0.75f;
    SamplerVoiceState state = Voice();
    state.pressure = 0.2;
    state.brightness = 0.3;
    EXPECT_TRUE(UpdateVoiceState(state, voice, pressure, brightness, offset, 44100.0f, 0.0f));
    EXPECT_FLOAT_EQ(state.pitch, 61.5f);
    EXPECT_DOUBLE_EQ(state.previousPressure, 0.2);
    EXPECT_DOUBLE_EQ(state.previousBrightness, 0.3);
    EXPECT_NEAR(state.pressure, 0.8, 1e-6);
    EXPECT_DOUBLE_EQ(state.brightness, 0.0);
    EXPECT_NEAR(state.pitchOffset, 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(state.level, 127.0);

    state.released = 1;
    state.level = 100.0;
    // Each update of a released voice multiplies its level by 0.9996 at this rate, so 100 of them
    // leave about 96.08.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(UpdateVoiceState(state, voice, pressure, brightness, offset, 44100.0f, 0.0f));
    EXPECT_NEAR(state.level, 100.0 * std::pow(0.9996, 100), 1e-9);
    // Just above 1e-6: one more decay gives about 0.9997e-6, and the update reports the voice's
    // end by returning false.
    state.level = 0.0000010001;
    EXPECT_FALSE(UpdateVoiceState(state, voice, pressure, brightness, offset, 44100.0f, 0.0f));
}

TEST(SampleVoice, HostileValuesStayFiniteWithoutAllocating)
{
    Sample s(5000, true);
    // 1e-40 is a denormal float, which draws the filter's memory towards denormal values.
    Sample tiny(5000, false, 1e-40f);
    s.region.loopStart = 100;
    s.region.loopEnd = 900000;  // past the data: reads stop at the arrays' end
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float pitches[] = { 60.0f, nan, inf, -inf, 1e6f, -1e6f, 200.0f };
    // 3e9 does not fit an int32_t and 2147483000 lies just below its maximum; -1.5 lies before the
    // first frame.
    const float positions[] = { 0.0f, nan, inf, 3e9f, -3e9f, 2147483000.0f, -1.5f, 4999.5f };
    // Starts after the samples are built, since their vectors allocate.
    allocation_counter::ScopedAllocationWatch watch;
    for (const SFZRegionInfo* region : { &s.region, &tiny.region })
        for (float pitch : pitches)
            for (float position : positions)
            {
                SamplerVoiceState state = Voice(pitch, 0.5, 1.0);
                state.previousBrightness = 0.0;
                state.position = position;
                state.released = 1;
                // The state carries over, so a bad position or filter value from one block would
                // reach the next.
                for (int b = 0; b < 8; ++b)
                {
                    // Block 3 claims 1000 samples and block 5 has a host rate of 0, which would
                    // otherwise end up as a divisor in the step.
                    StereoBlock block = Block(b == 3 ? 1000 : 256);
                    state.position = RenderRegion(*region, block, state, b == 5 ? 0.0 : kRate, 1.0);
                    for (int i = 0; i < 256; ++i)
                        ASSERT_TRUE(std::isfinite(block.left[i]) && std::isfinite(block.right[i]))
                            << pitch << " " << position;
                    ASSERT_TRUE(std::isfinite(state.toneLeft) && std::isfinite(state.toneRight));
                    // The filter's memory must be exactly zero or well above the denormal range,
                    // where arithmetic can become slow.
                    ASSERT_TRUE(state.toneLeft == 0.0 || std::fabs(state.toneLeft) > 1e-30);
                }
            }
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Locks(), 0);
}
} // namespace sample_voice_test
