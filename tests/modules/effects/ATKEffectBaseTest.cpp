// The effect base: which binary records it takes (a table of sizes and identifiers, nothing
// changed when refused) and how it mixes its units with the input by block kind.
#include "EffectTestRig.h"

#include "modules/effects/atk/ATKEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace effect_tests;

namespace
{
// Scales its input and counts the samples it ran.
class ScalingUnit : public ATKMonoUnit
{
public:
    explicit ScalingUnit(float g) : gain(g) {}
    // The scaling does not depend on the rate, so there is nothing to update.
    void SetSampleRate(int) override {}
    void Process(const float* in, float* out, int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
            out[i] = gain * in[i];
        // The running total is how the tests tell a unit that was skipped from one that ran.
        processed += n;
    }
    float gain;
    long processed = 0;
};

// An effect with a chosen parameter count that records what SetParameter received.
class ProbeEffect : public ATKEffect
{
public:
    // The parameter count is chosen per instance, so one class can check several record lengths.
    ProbeEffect(ModuleAPI& api, int parameters) : ATKEffect(api), count(parameters) {}
    // A record is accepted only when its first value rounds to this number.
    int ModuleId() override { return 1; }
    void BuildUnits(int) override
    {
        // The two gains differ so that swapped units, or one unit used for both sides, would
        // change the result.
        left = std::make_unique<ScalingUnit>(2.0f);
        right = std::make_unique<ScalingUnit>(3.0f);
    }
    int NumParameters() override { return count; }
    void SetParameter(int index, double value) override { received.push_back({ index, value }); }
    SteppedFace Describe(int, bool) override { return {}; }
    // Valid only once SetSampleRate has had the units built; before that there is no unit to refer
    // to.
    ScalingUnit& Left() { return *static_cast<ScalingUnit*>(left.get()); }
    ScalingUnit& Right() { return *static_cast<ScalingUnit*>(right.get()); }

    int count;
    std::vector<std::pair<int, double>> received;
};

// Packs the values as consecutive four-byte floats, the first being the identifier and the rest
// the parameters in index order.
std::vector<uint8_t> Record(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    size_t at = 0;
    for (float v : values)
    {
        uint32_t bits;
        // Copying the bytes reads the bit pattern without an aliasing violation. For 1.0f it is
        // 0x3F800000, stored as 0, 128 and 63 after a leading 0.
        std::memcpy(&bits, &v, 4);
        for (int k = 0; k < 4; ++k)
            bytes[at++] = uint8_t(bits >> (8 * k)); // little-endian, whatever the machine
    }
    return bytes;
}

void FillStereo(SignalBuffer& b, int n)
{
    // The block carries its own count besides the buffer's, so it is set here too. The two sides
    // follow different slopes, which makes a swapped side or a shifted sample visible.
    StereoBlock* s = b.AsStereo();
    s->count = n;
    for (int i = 0; i < n; ++i)
    {
        s->left[i] = 0.1f * float(i) + 0.013f;
        s->right[i] = -0.07f * float(i) + 0.3f;
    }
}
}

TEST(ATKEffectBase, TakesOnlyRecordsOfItsIdentifierAndParameterCount)
{
    struct Case
    {
        int parameters;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // An accepted record is 4 * (parameters + 1) bytes long: 16 for three parameters, 20 for four.
    // The first row fits that length with no parameters and is still refused.
    const Case cases[] = {
        { 0, Record({ 1.0f }), false },                       // 4 bytes: refused even with no parameters
        { 3, Record({ 1.4f, 0.1f, 0.2f, 0.3f }), true },      // 1.4 rounds to 1
        { 3, Record({ 1.5f, 0.1f, 0.2f, 0.3f }), false },     // 1.5 rounds away, to 2
        { 3, Record({ 0.5f, 0.1f, 0.2f, 0.3f }), true },      // 0.5 rounds away, to 1
        { 3, Record({ 1.0f, 0.1f, 0.2f, 0.3f, 0.4f }), false }, // one value too many
        { 3, Record({ 1.0f, 0.1f, 0.2f }), false },           // one too few
        { 4, Record({ 1.0f, 0.1f, 0.2f, 0.3f, 0.4f }), true }, // 20 bytes for four
        { 3, Record({ NAN, 0.1f, 0.2f, 0.3f }), false },
        { 3, Record({ 1e30f, 0.1f, 0.2f, 0.3f }), false },
        { 3, { 0, 0, 128, 63, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, false }, // truncated last value
        { 3, {}, false },
    };
    SlotHost host;
    for (const Case& c : cases)
    {
        // Each record gets a new effect, so what was received can only come from that record. No
        // sample rate is set, so loading must not rely on the units.
        ProbeEffect effect(host, c.parameters);
        EXPECT_EQ(effect.LoadBinary(c.bytes.empty() ? nullptr : c.bytes.data(), int(c.bytes.size())), c.accepted)
            << c.parameters << " parameters, " << c.bytes.size() << " bytes";
        if (!c.accepted)
            EXPECT_TRUE(effect.received.empty()) << "a refused record changes nothing";
        else
        {
            // Stops the test here on a wrong size, because the loop below indexes up to the
            // parameter count.
            ASSERT_EQ(int(effect.received.size()), c.parameters);
            const float stored[] = { 0.1f, 0.2f, 0.3f, 0.4f };
            for (int i = 0; i < c.parameters; ++i)
            {
                EXPECT_EQ(effect.received[size_t(i)].first, i) << "in index order";
                // 0.1f widened to double is not the double 0.1, so the expected value is widened
                // from the same float and compared exactly.
                EXPECT_EQ(effect.received[size_t(i)].second, double(stored[i])) << "widened as stored";
            }
        }
    }
}

TEST(ATKEffectBase, MixesTheUnitsWithTheInputByBlockKind)
{
    SlotHost host;
    ProbeEffect effect(host, 3);
    // Has the units built; the mixing below and the Left and Right accessors depend on it.
    effect.SetSampleRate(false, 44100, 128);
    constexpr int n = 100;
    SignalBuffer input(n), b(n);
    FillStereo(input, n);
    const StereoBlock* in = input.AsStereo();

    // The mix overwrites its buffer, so b is refilled before each round while input keeps the
    // untouched reference.
    FillStereo(b, n);
    effect.ProcessDryWet(b, 1.0f, 0.0f);
    EXPECT_EQ(std::memcmp(b.AsStereo()->left, in->left, sizeof(float) * n), 0) << "dry 1, wet 0: bit-identical";
    EXPECT_EQ(std::memcmp(b.AsStereo()->right, in->right, sizeof(float) * n), 0);

    FillStereo(b, n);
    effect.ProcessDryWet(b, 0.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ(b.AsStereo()->left[i], 2.0f * in->left[i]) << "the left unit alone";
        ASSERT_EQ(b.AsStereo()->right[i], 3.0f * in->right[i]) << "the right unit alone";
    }
    FillStereo(b, n);
    effect.ProcessDryWet(b, 0.25f, 0.5f);
    // Left sample 7 is 0.713, so the mix gives 0.17825 + 0.713 = 0.89125. Right sample 7 is -0.19
    // and gives -0.0475 - 0.285 = -0.3325.
    EXPECT_FLOAT_EQ(b.AsStereo()->left[7], 0.25f * in->left[7] + 0.5f * 2.0f * in->left[7]);
    EXPECT_FLOAT_EQ(b.AsStereo()->right[7], 0.25f * in->right[7] + 0.5f * 3.0f * in->right[7]);

    // Mono: the left unit only, and the block stays mono.
    const long rightBefore = effect.Right().processed;
    MonoBlock* m = b.AsMono();
    m->count = n;
    for (int i = 0; i < n; ++i)
        m->samples[i] = 0.01f * float(i);
    effect.ProcessDryWet(b, 0.5f, 1.0f);
    EXPECT_EQ(b.kind, Mono);
    // Sample 10 holds 0.1: half of it dry plus the left unit's 0.2 gives 0.25.
    EXPECT_FLOAT_EQ(b.AsMono()->samples[10], 0.5f * 0.1f + 2.0f * 0.1f);
    EXPECT_EQ(effect.Right().processed, rightBefore) << "the right unit stays idle";

    // Empty and lane blocks pass unchanged and run no unit.
    const long leftBefore = effect.Left().processed;
    SignalBuffer empty;
    // Fully wet with no dry share, so any processing would show.
    effect.ProcessDryWet(empty, 0.0f, 1.0f);
    EXPECT_EQ(empty.kind, Empty);
    SignalBuffer lanes(n);
    // The left side encodes the lane number and the sample index, so block 2 holds 2.05 at sample
    // 5. The right side depends on the index alone and holds -2 at sample 4.
    FillLanes(lanes, n, [](int lane, int k) { return float(lane) + 0.01f * float(k); }, [](int, int k) { return -0.5f * float(k); });
    effect.ProcessDryWet(lanes, 0.0f, 1.0f);
    EXPECT_EQ(lanes.kind, Lanes);
    EXPECT_EQ(lanes.AsLanes()->blocks[2].left[5], 2.0f + 0.01f * 5.0f);
    EXPECT_EQ(lanes.AsLanes()->blocks[1].right[4], -2.0f);
    EXPECT_EQ(effect.Left().processed, leftBefore);
    input.Clear();
    b.Clear();
    lanes.Clear();
}
