// The Delay: echoes of an impulse at its defaults and with the slapback tap, the knob edges with
// their stored values and texts, the dry/wet ends, its state text and binary record, and rates
// that leave no usable line.
#include "EffectTestRig.h"

#include "dsp/FixedCombLine.h"
#include "modules/effects/atk/ATKDelayModule.h"
#include "modules/effects/atk/DelayProcessor.h"
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace delay_module_test
{

using namespace effect_tests;

namespace
{
// At this rate the default half second is 22050 samples, the number most expectations below build
// on.
constexpr int kRate = 44100, kBlock = 128;

// Each test gets its own fixture and so starts with empty lines and default values. The member
// order matters: processor is built from host, and module refers into processor.
struct DelayFixture : ::testing::Test
{
    static constexpr int kSlot = 9;
    SlotHost host;
    std::unique_ptr<DelayProcessor> processor = std::make_unique<DelayProcessor>(host, kSlot, LoadData {});
    ATKDelayModule& module = processor->Module();
    VoderirFrame frame;

    // The slot is committed before the rate is set, so the processor's first preparation finds the
    // slot's values in place.
    DelayFixture()
    {
        host.Commit(kSlot);
        processor->SetSampleRate(kRate, kBlock);
    }
    // Gives the slot's live array, indexed by parameter. Tests that write to it directly follow
    // the write with Commit, while those using SetParameter don't.
    ModulationDesc* Edit() { return host.GetRenderModulations(kSlot); }

    // Plays an impulse (and whatever input gives) on both channels for n samples; the left output.
    std::vector<float> Play(int n, float (*input)(int) = [](int t) { return t == 0 ? 1.0f : 0.0f; })
    {
        // Whole blocks are played, so the result is n rounded up to a multiple of 128: asking for
        // 30000 returns 30080 samples. The time given to input restarts at 0 with each call, but
        // the delay lines keep what earlier calls left in them.
        std::vector<float> out;
        SignalBuffer audio(kBlock);
        for (int t = 0; t < n; t += kBlock)
        {
            StereoBlock* s = audio.AsStereo();
            s->count = kBlock;
            for (int i = 0; i < kBlock; ++i)
                s->left[i] = s->right[i] = input(t + i);
            EXPECT_EQ(processor->ProcessAudio(audio, &frame), &frame) << "the frame goes on";
            // Both channels got the same input, so any difference means the two lines have drifted
            // apart in settings or contents. This is why returning the left side alone is enough.
            for (int i = 0; i < kBlock; ++i)
                EXPECT_EQ(s->left[i], s->right[i]);
            out.insert(out.end(), s->left, s->left + kBlock);
        }
        audio.Clear();
        return out;
    }
};

// Every sample not listed is 0.
void ExpectImpulses(const std::vector<float>& out, std::vector<std::pair<size_t, float>> expected)
{
    // An expected entry beyond the end of out is never compared, so callers play 500 samples past
    // the last position they care about.
    for (size_t t = 0; t < out.size(); ++t)
    {
        float want = 0.0f;
        for (const auto& [at, level] : expected)
            if (at == t)
                want = level;
        ASSERT_NEAR(out[t], want, 1e-6f) << "at " << t;
    }
}
}

TEST_F(DelayFixture, AnImpulseAtTheDefaultsEchoesAtAQuarterEveryHalfSecond)
{
    EXPECT_EQ(module.GetLine(0)->GetDelay(), 22050);
    // One second, the longest delay time, plus 100 spare samples: 44200.
    EXPECT_EQ(module.GetLine(1)->GetCapacity(), kRate + 100);
    // Each pass through the line multiplies by the feedback of 0.25, so the third echo is 0.25 *
    // 0.25 * 0.25 = 0.015625.
    ExpectImpulses(Play(3 * 22050 + 500), { { 0, 1.0f }, { 22050, 0.25f }, { 44100, 0.0625f }, { 66150, 0.015625f } });
}

TEST_F(DelayFixture, SlapbackWithoutFeedbackGivesTwoFullLevelImpulses)
{
    module.SetParameter(ATKDelayModule::kFeedback, 0.0);
    module.SetParameter(ATKDelayModule::kSlapback, 1.0);
    // The run reaches past 44100, where a second echo would fall, so the zeros there show that
    // slapback repeats the input once and does not feed back.
    ExpectImpulses(Play(2 * 22050 + 500), { { 0, 1.0f }, { 22050, 1.0f } });
}

// The cases run in order on one module and build on each other: the feedback rows expect a delay
// of 44100 because the last time row left it at its maximum.
TEST_F(DelayFixture, KnobEdgesStoreTheirValuesAndTexts)
{
    struct Case
    {
        int parameter;
        double knob;
        float stored;
        int delay;
        float lineFeedback;
        const char* text;
    };
    // Delays are cut to whole samples, so 0.9995 * 44100 = 44077.95 gives 44077. The text rounds
    // to whole milliseconds and changes to seconds at 1000, which 999.6 reaches. Feedback has two
    // limits: the stored value stops at 0.999, the line's own at 0.9.
    const Case cases[] = {
        { ATKDelayModule::kDelayTime, 0.0, 0.05f, 2205, 0.25f, "50MS" },
        { ATKDelayModule::kDelayTime, 0.5, 0.5f, 22050, 0.25f, "500MS" },
        { ATKDelayModule::kDelayTime, 1.0, 1.0f, kRate, 0.25f, "1.0SEC" },
        { ATKDelayModule::kDelayTime, 0.9995, 0.9995f, 44077, 0.25f, "999MS" }, // 999.49998 ms as a float
        { ATKDelayModule::kDelayTime, 0.9996, 0.9996f, 44082, 0.25f, "1.0SEC" },
        { ATKDelayModule::kDelayTime, 7.0, 1.0f, kRate, 0.25f, "1.0SEC" },
        { ATKDelayModule::kFeedback, 1.0, 0.999f, kRate, 0.9f, nullptr },
        { ATKDelayModule::kFeedback, 0.5, 0.5f, kRate, 0.5f, nullptr },
        { ATKDelayModule::kFeedback, -3.0, 0.0f, kRate, 0.0f, nullptr },
    };
    for (const Case& c : cases)
    {
        module.SetParameter(c.parameter, c.knob);
        Play(kBlock, [](int) { return 0.0f; }); // the lines take the values at the next block
        EXPECT_FLOAT_EQ(float(Edit()[c.parameter].Value()), c.stored) << c.knob;
        EXPECT_EQ(module.GetLine(0)->GetDelay(), c.delay) << c.knob;
        EXPECT_EQ(module.GetLine(1)->GetDelay(), c.delay) << c.knob;
        EXPECT_FLOAT_EQ(module.GetLine(1)->GetFeedback(), c.lineFeedback) << c.knob;
        if (c.text != nullptr)
        {
            EXPECT_EQ(module.Describe(ATKDelayModule::kDelayTime, false).text, c.text) << c.knob;
        }
    }
}

TEST_F(DelayFixture, DryWetZeroGivesTheInputAndOneTheUnitAlone)
{
    // A repeatable signal between -0.2 and about 0.3 with a period of 101 samples. Since 22050 is
    // not a multiple of 101, an echo at the wrong place can't pass as the right one.
    const auto signal = [](int t) { return 0.5f * float((t * 7919) % 101) / 101.0f - 0.2f; };
    Edit()[ATKDelayModule::kDryWet].SetValue(0.0);
    host.Commit(kSlot);
    const std::vector<float> dry = Play(30000, signal);
    // The comparison is exact, so at 0 the unit must add nothing at all, not even rounding.
    for (int t = 0; t < 30000; ++t)
        ASSERT_EQ(dry[size_t(t)], signal(t)) << t;

    processor->SetSampleRate(kRate, kBlock); // empty lines again
    Edit()[ATKDelayModule::kDryWet].SetValue(1.0);
    host.Commit(kSlot);
    const std::vector<float> wet = Play(30000, signal);
    // Fully wet still contains the input at full level, because the unit itself adds its echo to
    // the direct sound. 30000 samples end before the second echo at 44100, so one echo term is
    // enough.
    for (int t = 0; t < 30000; ++t)
        ASSERT_NEAR(wet[size_t(t)], signal(t) + (t >= 22050 ? 0.25f * signal(t - 22050) : 0.0f), 1e-6f) << t;
}

// The saved order differs from the parameter order: the text starts with drywet, while the array
// holds time, feedback, dry/wet and slapback at 0 to 3. Saving keeps two decimals, so 0.456 comes
// back as 0.46.
TEST_F(DelayFixture, SavesFourValuesInOrderAndRestoresThemFromTextOrRecord)
{
    module.SetParameter(ATKDelayModule::kDelayTime, 0.3);
    module.SetParameter(ATKDelayModule::kFeedback, 0.456);
    module.SetParameter(ATKDelayModule::kSlapback, 0.7);
    ByteBuffer writer;
    ASSERT_TRUE(module.Save(writer, nullptr));
    EXPECT_EQ(Text(writer), "drywet : 1.00\ndelaytime : 0.30\nfeedback : 0.46\nslapback : 0.70\n");

    struct Case
    {
        const char* body;
        float time, feedback, dryWet, slapback;
    };
    // Out-of-range numbers are clamped (9 to 1, -2 to 0), text that isn't a number reads as 0 and
    // not as the default of 0.25, unknown keys are ignored, and missing keys keep their defaults.
    const Case cases[] = {
        { "drywet : 0.40\ndelaytime : 0.30\nfeedback : 0.46\nslapback : 0.70\n", 0.3f, 0.46f, 0.4f, 0.7f },
        { "delaytime : 9\nfeedback : loud\nslapback : -2\necho : 1\n", 1.0f, 0.0f, 1.0f, 0.0f },
        { "", 0.5f, 0.25f, 1.0f, 0.0f },
    };
    int slot = 20;
    for (const Case& c : cases)
    {
        StateText state(c.body);
        // Each restored processor takes a fresh slot from 21 on, so values left by an earlier case
        // can't make a later one pass.
        DelayProcessor restored(host, ++slot, state.Data());
        const ModulationDesc* d = host.GetRenderModulations(slot);
        EXPECT_FLOAT_EQ(float(d[0].Value()), c.time) << c.body;
        EXPECT_FLOAT_EQ(float(d[1].Value()), c.feedback) << c.body;
        EXPECT_FLOAT_EQ(float(d[2].Value()), c.dryWet) << c.body;
        EXPECT_FLOAT_EQ(float(d[3].Value()), c.slapback) << c.body;
        restored.SetSampleRate(kRate, kBlock); // the lines take the loaded values
        EXPECT_FLOAT_EQ(restored.Module().GetLine(0)->GetFeedback(), std::min(c.feedback, 0.9f)) << c.body;
        // The float is widened before multiplying, as 0.3f is slightly above 0.3: it gives
        // 13230.0005 and so 13230. A product just below the whole number would be cut to 13229.
        EXPECT_EQ(restored.Module().GetLine(1)->GetDelay(), int(double(c.time) * kRate)) << c.body;
        EXPECT_FLOAT_EQ(restored.Module().GetLine(1)->GetFeedforward(), c.slapback) << c.body;
    }

    // Load data without a tree: the 20-byte record, through SetParameter (so 0 becomes 50 ms).
    const float record[] = { 1.0f, 0.0f, 1.0f, 0.25f, 0.5f };
    uint8_t bytes[20];
    std::memcpy(bytes, record, sizeof(bytes));
    const ByteRange range { bytes, bytes + 20 };
    DelayProcessor fromRecord(host, 40, LoadData { nullptr, &range, nullptr });
    const ModulationDesc* d = host.GetRenderModulations(40);
    // The last four floats of the record land in parameters 0 to 3, with the same limits as the
    // knobs: 0 becomes 0.05 and 1 becomes 0.999.
    EXPECT_FLOAT_EQ(float(d[0].Value()), 0.05f);
    EXPECT_FLOAT_EQ(float(d[1].Value()), 0.999f);
    EXPECT_FLOAT_EQ(float(d[2].Value()), 0.25f);
    EXPECT_FLOAT_EQ(float(d[3].Value()), 0.5f);
    // A short record is refused and the defaults stay.
    const ByteRange shortRange { bytes, bytes + 16 };
    // 16 bytes would still hold values for the first parameters, but nothing is taken from them:
    // the time stays at 0.5 instead of becoming 0.05.
    DelayProcessor refused(host, 41, LoadData { nullptr, &shortRange, nullptr });
    EXPECT_FLOAT_EQ(float(host.GetRenderModulations(41)[0].Value()), 0.5f);
    EXPECT_FLOAT_EQ(float(host.GetRenderModulations(41)[3].Value()), 0.0f);
}

TEST_F(DelayFixture, ACabledDryWetIsSavedAsACableAndReconnected)
{
    EXPECT_EQ(host.GetParameterFlags(kSlot, ATKDelayModule::kDryWet), 4);
    host.Connect(4, 2, kSlot, ATKDelayModule::kDryWet);
    ByteBuffer writer;
    module.Save(writer, nullptr);
    StateText state(Text(writer));
    // The original cable is removed first, so the single connection found afterwards must come
    // from the saved text.
    host.connections.clear();
    DelayProcessor restored(host, 30, state.Data());
    ASSERT_EQ(host.connections.size(), 1u);
    EXPECT_EQ(host.connections[0].srcHost, 4);
    EXPECT_EQ(host.connections[0].srcParameter, 2);
    // The cable's target is the slot it is loaded into, 30, not slot 9 from which it was saved;
    // its source stays the same.
    EXPECT_EQ(host.connections[0].dstHost, 30);
    EXPECT_EQ(host.connections[0].dstParameter, ATKDelayModule::kDryWet);
    EXPECT_FLOAT_EQ(float(host.GetRenderModulations(30)[0].Value()), 0.5f) << "the other values follow the cable";
}

TEST_F(DelayFixture, RatesWithoutAUsableLinePassTheInputAndThrowNothing)
{
    for (int rate : { 0, -44100, 384001 })
    {
        EXPECT_NO_THROW(processor->SetSampleRate(rate, kBlock)) << rate;
        // Setting a parameter must also work while no line exists. The value persists, so the 1 Hz
        // case below starts from the shortest time.
        EXPECT_NO_THROW(module.SetParameter(ATKDelayModule::kDelayTime, 0.0));
        const std::vector<float> out = Play(kBlock);
        EXPECT_EQ(out[0], 1.0f) << rate;
        for (int t = 1; t < kBlock; ++t)
            ASSERT_EQ(out[size_t(t)], 0.0f) << rate;
    }
    EXPECT_EQ(module.GetLine(0), nullptr);
    // At 1 Hz the shortest time is below one sample: the line keeps a delay of 1.
    EXPECT_NO_THROW(processor->SetSampleRate(1, kBlock));
    ASSERT_NE(module.GetLine(0), nullptr);
    const std::vector<float> out = Play(kBlock);
    // 0.05 s at 1 Hz is 0.05 samples, which would be cut to 0; the minimum of 1 keeps the echo one
    // sample behind its input, at 0.25.
    EXPECT_EQ(module.GetLine(0)->GetDelay(), 1);
    EXPECT_EQ(out[1], 0.25f);
}
} // namespace delay_module_test
