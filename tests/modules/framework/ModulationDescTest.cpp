/*
 * Checks the evaluation of modulation descriptions, small trees of nodes whose kind decides how
 * their fields are used. Evaluate gives one value at a beat time, while EvaluateVoices fills a
 * block of samples for a voice and returns false when it has no value to give. Children can stand
 * in for a node's own fields, and a cable passes on the value of its source. The tests go from
 * construction and setting values through oscillators, broken trees, cables, controllers and
 * wobble tables to the voice kinds and envelopes.
 */
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/SharedPlayHeadInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace
{
using MD = ModulationDesc;

// Sets the three main fields over the defaults of the kind; times, level3 and children keep
// theirs.
MD Make(int kind, float scale, float low, float high)
{
    MD d(kind);
    d.scale = scale;
    d.low = low;
    d.high = high;
    return d;
}

// Pushes a single level and sets the age by hand, so the age need not match the number of stored
// levels.
VoderirFrame::Voice VoiceWith(float strike, float level, int age)
{
    VoderirFrame::Voice v;
    v.strike = strike;
    v.age = age;
    v.levelHistory.Push(level);
    return v;
}

// Evaluates one sample at position start. The -99 lies outside the range of the expected values,
// so an output that was never written shows up in the comparison.
float PerVoice(const MD& d, const VoderirFrame::Voice* voice, int start = 0, float rate = 48000.0f, float time = 0.0f)
{
    float v = -99.0f;
    EXPECT_TRUE(d.EvaluateVoices(voice, &v, 1, start, rate, time));
    return v;
}
}

TEST(ModulationDesc, ConstructionDefaultsByKind)
{
    // Only scale, low and high depend on the kind; the times, level3 and the empty links checked
    // in the loop are the same for each.
    struct Case { int kind; float scale, low, high; } cases[] = {
        { MD::ZERO, 0.0f, 0.5f, 1.0f },  { MD::NONE, 0.0f, 0.5f, 1.0f },   { MD::STRIKE, 0.5f, 0.0f, 0.5f },
        { MD::PRESSURE, 0.5f, 0.0f, 0.5f }, { MD::BRIGHTNESS, 0.5f, 0.0f, 0.5f }, { MD::SINE, 0.5f, 0.0f, 1.0f },
        { MD::SAW, 0.5f, 0.0f, 1.0f },   { MD::SQUARE, 0.5f, 0.0f, 1.0f }, { MD::ADSR, 1.0f, 0.5f, 1.0f },
        { MD::CABLE, 1.0f, 0.5f, 1.0f },
    };
    for (const auto& c : cases)
    {
        MD d(c.kind);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.scale, c.scale) << c.kind;
        EXPECT_EQ(d.low, c.low) << c.kind;
        EXPECT_EQ(d.high, c.high) << c.kind;
        EXPECT_EQ(d.time1, 0.25f);
        EXPECT_EQ(d.time2, 0.5f);
        EXPECT_EQ(d.time3, 1.0f);
        EXPECT_EQ(d.level3, 0.15f);
        EXPECT_EQ(d.cableSource, nullptr);
        for (auto* child : d.children)
            EXPECT_EQ(child, nullptr);
    }
    // The description keeps the pointer and does not copy the table, so the table must outlive it.
    static const double table[MD::wobbleTableLength] = {};
    MD wobble(MD::WOBBLE, table);
    EXPECT_EQ(wobble.scale, 0.5f);
    EXPECT_EQ(wobble.high, 0.5f);
    EXPECT_EQ(wobble.wobbleTable, table);
    MD rawPlain(MD::ZERO, nullptr); // the field defaults without the kind's own values
    EXPECT_EQ(rawPlain.scale, 1.0f);
    EXPECT_EQ(MD().scale, 0.0f);
    EXPECT_EQ(MD().Value(), 0.0);
}

TEST(ModulationDesc, SetValueLimitsAndStoresWhereTheKindKeepsItsValue)
{
    // The expected columns show where a value goes: scale and high for ZERO and ADSR, time1 for
    // EXPONENTIAL_TIMED, low for LOW_VALUE, nowhere for CONTROLLER. Values are limited to 0..1 and
    // NaN becomes 0.
    struct Case { int kind; double v; float scale, high, time1, low; } cases[] = {
        { MD::ZERO, 0.7, 0.7f, 0.7f, 0.25f, 0.5f },
        { MD::ZERO, 1.5, 1.0f, 1.0f, 0.25f, 0.5f },
        { MD::ZERO, -0.2, 0.0f, 0.0f, 0.25f, 0.5f },
        { MD::ZERO, std::nan(""), 0.0f, 0.0f, 0.25f, 0.5f },
        { MD::EXPONENTIAL_TIMED, 0.8, 1.0f, 1.0f, 0.8f, 0.5f },
        { MD::LOW_VALUE, 0.3, 1.0f, 1.0f, 0.25f, 0.3f },
        { MD::CONTROLLER, 0.3, 1.0f, 1.0f, 0.25f, 0.5f },
        { MD::ADSR, 0.4, 0.4f, 0.4f, 0.25f, 0.5f },
    };
    for (const auto& c : cases)
    {
        // The two-argument constructor leaves the plain field defaults, so a field that was not
        // written still reads 1, 1, 0.25 or 0.5.
        MD d(c.kind, nullptr);
        d.SetValue(c.v);
        EXPECT_EQ(d.scale, c.scale) << c.kind << " " << c.v;
        EXPECT_EQ(d.high, c.high) << c.kind;
        EXPECT_EQ(d.time1, c.time1) << c.kind;
        EXPECT_EQ(d.low, c.low) << c.kind;
    }
    MD plain(MD::ZERO);
    plain.SetValue(0.7);
    EXPECT_FLOAT_EQ(float(plain.Value()), 0.7f);

    // Low lies above high here, and the result is the 0.9 from low. For SINE below, the result is
    // the scale of 0.3 although high is 1.
    MD adsr = Make(MD::ADSR, 0.2f, 0.9f, 0.4f);
    EXPECT_EQ(adsr.HighestValue(), 0.9f);
    EXPECT_EQ(MD(MD::LOW_VALUE).HighestValue(), 1.0f);
    EXPECT_EQ(Make(MD::SINE, 0.3f, 0.0f, 1.0f).HighestValue(), 0.3f);
}

TEST(ModulationDesc, OscillatorsAtBeatTimes)
{
    // For the oscillators scale sets the speed: 0.5 gives one cycle per beat and 0 one cycle per
    // 16 beats. The sine starts at low and reaches high half a cycle later. The square is low
    // exactly at the start of a period, high in the rest of the first half and low in the second.
    // The saw at beat 4 of 16 has fallen by a quarter, to 0.75. The mux row is the mean of 0.4 and
    // 0.8.
    struct Case { const char* what; MD d; float beat; float expected; } cases[] = {
        { "sine one cycle per beat, start", Make(MD::SINE, 0.5f, 0.0f, 1.0f), 0.0f, 0.0f },
        { "sine half beat", Make(MD::SINE, 0.5f, 0.0f, 1.0f), 0.5f, 1.0f },
        { "sine quarter beat", Make(MD::SINE, 0.5f, 0.0f, 1.0f), 0.25f, 0.5f },
        { "sine full beat", Make(MD::SINE, 0.5f, 0.0f, 1.0f), 1.0f, 0.0f },
        { "sine without rate stays low", Make(MD::SINE, -1.0f, 0.2f, 0.9f), 3.3f, 0.2f },
        { "square period start", Make(MD::SQUARE, 0.0f, 0.1f, 0.8f), 0.0f, 0.1f },
        { "square first half", Make(MD::SQUARE, 0.0f, 0.1f, 0.8f), 4.0f, 0.8f },
        { "square end of first half", Make(MD::SQUARE, 0.0f, 0.1f, 0.8f), 7.9f, 0.8f },
        { "square second half", Make(MD::SQUARE, 0.0f, 0.1f, 0.8f), 8.5f, 0.1f },
        { "square next period", Make(MD::SQUARE, 0.0f, 0.1f, 0.8f), 16.0f, 0.1f },
        { "saw falls over the period", Make(MD::SAW, 0.0f, 0.0f, 1.0f), 4.0f, 0.75f },
        { "mux", Make(MD::MUX, 0.4f, 0.8f, 0.0f), 0.0f, 0.6f },
        { "invert", Make(MD::INVERT, 0.4f, 0.3f, 0.0f), 0.0f, 0.7f },
        { "plain scale limited to -1..1", Make(MD::ZERO, 3.0f, 0.0f, 0.0f), 0.0f, 1.0f },
        { "voice kinds give 0 at a beat time", Make(MD::STRIKE, 0.5f, 0.5f, 1.0f), 1.0f, 0.0f },
        { "envelopes give 0 at a beat time", MD(MD::ADSR), 1.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.d.Evaluate(c.beat), c.expected, 1e-5) << c.what;
}

TEST(ModulationDesc, BrokenTreesAndChildren)
{
    MD strike(MD::STRIKE);
    MD plain(MD::ZERO);
    plain.scale = 0.8f;
    // A plain value cannot take a per-voice child at a beat time, so the tree counts as broken and
    // its value is 0 despite the scale of 0.8.
    plain.children[0] = &strike;
    EXPECT_TRUE(plain.IsBroken());
    EXPECT_EQ(plain.Value(), 0.0);

    MD sine = Make(MD::SINE, 0.9f, 0.0f, 1.0f);
    sine.children[0] = &strike; // the rate input becomes 0: one cycle per 16 beats
    EXPECT_FALSE(sine.IsBroken());
    EXPECT_NEAR(sine.Evaluate(8.0f), 1.0f, 1e-5);

    MD none(MD::NONE);
    plain.children[0] = &none; // a NONE child counts as absent
    EXPECT_FALSE(plain.IsBroken());
    EXPECT_FLOAT_EQ(plain.Evaluate(0.0f), 0.8f);

    MD high = Make(MD::ZERO, 0.25f, 0.0f, 0.0f);
    // Child 1 stands in for the low of 0.1, so the result is (0.5 + 0.25) / 2 = 0.375.
    MD mux = Make(MD::MUX, 0.5f, 0.1f, 0.0f);
    mux.children[1] = &high;
    EXPECT_FLOAT_EQ(mux.Evaluate(0.0f), 0.375f);
    mux.children[3] = &strike; // the fourth input is never looked at at a beat time
    EXPECT_FALSE(mux.IsBroken());
}

TEST(ModulationDesc, CablesFollowTheirSourceAndRingsEvaluateToZero)
{
    MD source = Make(MD::SINE, 0.5f, 0.0f, 1.0f);
    MD cable(MD::CABLE);
    EXPECT_EQ(cable.Evaluate(0.5f), 0.0f); // no source yet
    cable.cableSource = &source;
    EXPECT_NEAR(cable.Evaluate(0.5f), 1.0f, 1e-5);
    // With a working source, the per-voice path gives the same value and needs no voice.
    EXPECT_NEAR(cable.ValueForVoice(nullptr, 0, 48000.0f, 0.5f), 1.0f, 1e-5);

    // Two cables that feed each other must end in a value of 0 and a refused block instead of
    // endless recursion.
    MD a(MD::CABLE), b(MD::CABLE);
    a.cableSource = &b;
    b.cableSource = &a;
    EXPECT_TRUE(a.IsBroken());
    EXPECT_EQ(a.Evaluate(1.0f), 0.0f);
    float out[4];
    EXPECT_FALSE(a.EvaluateVoices(nullptr, out, 4, 0, 48000.0f, 0.0f));

    // A node that is its own child is a ring as well, this time through children and not through
    // cables.
    MD loop(MD::ZERO);
    loop.children[0] = &loop;
    EXPECT_EQ(loop.Evaluate(0.0f), 0.0f);
}

TEST(ModulationDesc, ControllerValues)
{
    std::atomic<float> value { 0.3f };
    MD c(MD::CONTROLLER);
    c.controllerState = reinterpret_cast<const float*>(&value);
    // Mode 1 turns the value round, 1 - 0.3 = 0.7. Mode 7 is where the two paths differ: 0 at a
    // beat time, the plain 0.3 per voice.
    struct Case { int mode; float beatTime, perVoice; } cases[] = {
        { 0, 0.3f, 0.3f }, { 1, 0.7f, 0.7f }, { 2, 0.3f, 0.3f }, { 3, 0.3f, 0.3f }, { 7, 0.0f, 0.3f },
    };
    for (const auto& k : cases)
    {
        c.controllerMode = k.mode;
        EXPECT_FLOAT_EQ(c.Evaluate(0.0f), k.beatTime) << k.mode;
        EXPECT_FLOAT_EQ(c.ValueForVoice(nullptr, 0, 48000.0f, 0.0f), k.perVoice) << k.mode;
    }
    // The description holds a pointer to the state, so the new value is seen without setting it
    // again; 1.7 is limited to 1.
    value = 1.7f;
    c.controllerMode = 0;
    EXPECT_EQ(c.Evaluate(0.0f), 1.0f);
    c.controllerState = nullptr;
    EXPECT_EQ(c.Evaluate(0.0f), 0.0f);
}

TEST(ModulationDesc, WobbleReadsTheTableAtTheBeatOrSampleClock)
{
    // Each entry is its own index divided by the length, so an output tells which index was read.
    static std::vector<double> table(MD::wobbleTableLength);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = double(i) / double(table.size());
    MD w(MD::WOBBLE, table.data()); // mix weight 0.5: the second harmonic alone
    // t = 22050 at beat 1: index round(2 t / 256) = 172.
    EXPECT_FLOAT_EQ(w.Evaluate(1.0f), float(0.5 * table[172] + 0.5));
    // A negative time wraps round: index -172 is read at the table length minus 172. The 0.5 * x +
    // 0.5 maps table values from -1..1 to 0..1.
    EXPECT_FLOAT_EQ(w.Evaluate(-1.0f), float(0.5 * table[MD::wobbleTableLength - 172] + 0.5));
    w.low = 0.0f; // the first harmonic alone: round(t / 256) = 86
    EXPECT_FLOAT_EQ(w.Evaluate(1.0f), float(0.5 * table[86] + 0.5));
    w.low = 1.0f; // the third: round(3 t / 256) = 258
    EXPECT_FLOAT_EQ(w.Evaluate(1.0f), float(0.5 * table[258] + 0.5));

    float out[2];
    w.low = 0.5f;
    ASSERT_TRUE(w.EvaluateVoices(nullptr, out, 2, 0, 48000.0f, 1.0f));
    EXPECT_FLOAT_EQ(out[0], float(0.5 * table[172] + 0.5));
    EXPECT_FLOAT_EQ(out[1], float(0.5 * table[172] + 0.5)); // (44100 + 1) / 2 still rounds to 172
}

TEST(ModulationDesc, VoiceKinds)
{
    // The two voices differ only in their level, and loud has the smaller one. Strike and pressure
    // must come out the same for both. The strike of 63.5 is half of 127, which gives 0.5 with the
    // defaults.
    const auto loud = VoiceWith(63.5f, 0.3f, 3);
    const auto soft = VoiceWith(63.5f, 1.0f, 3);
    EXPECT_FLOAT_EQ(PerVoice(MD(MD::STRIKE), &loud), 0.5f);
    EXPECT_FLOAT_EQ(PerVoice(MD(MD::STRIKE), &soft), 0.5f);
    EXPECT_FLOAT_EQ(PerVoice(MD(MD::PRESSURE), &loud), PerVoice(MD(MD::PRESSURE), &soft));
    const auto hardest = VoiceWith(127.0f, 0, 1);
    EXPECT_FLOAT_EQ(PerVoice(Make(MD::STRIKE, 0.5f, 0.0f, 1.0f), &hardest), 1.0f); // limited

    auto bright = VoiceWith(10.0f, 0.0f, 2);
    bright.brightnessHistory.Push(0.1f);
    bright.brightnessHistory.Push(0.3f);
    EXPECT_FLOAT_EQ(PerVoice(MD(MD::BRIGHTNESS), &bright), 0.2f); // mean of the newest two
    // At age 0 no brightness counts as measured, even though the history holds values: the call
    // returns false and leaves the output at 5.
    bright.age = 0;
    float out = 5.0f;
    EXPECT_FALSE(MD(MD::BRIGHTNESS).EvaluateVoices(&bright, &out, 1, 0, 48000.0f, 0.0f));
    EXPECT_EQ(out, 5.0f);

    EXPECT_EQ(PerVoice(MD(MD::HALF), &loud), 0.5f);
    auto staccato = loud;
    // The flag works the other way round: 1 while it is unset, 0 once it is set.
    EXPECT_EQ(PerVoice(MD(MD::STACCATO), &staccato), 1.0f);
    staccato.staccato = 1;
    EXPECT_EQ(PerVoice(MD(MD::STACCATO), &staccato), 0.0f);

    // Voice kinds without a voice, kinds that give no per-voice value and the unknown number 77
    // are all refused. EvaluateVoices reports this with false, ValueForVoice with 0.
    for (int kind : { int(MD::STRIKE), int(MD::PRESSURE), int(MD::BRIGHTNESS), int(MD::HALF), int(MD::STACCATO),
                      int(MD::VOICE_TABLE_FIRST), int(MD::LOW_VALUE), int(MD::NONE), 77 })
    {
        EXPECT_FALSE(MD(kind).EvaluateVoices(nullptr, &out, 1, 0, 48000.0f, 0.0f)) << kind;
        EXPECT_EQ(MD(kind).ValueForVoice(nullptr, 0, 48000.0f, 0.0f), 0.0f);
    }
    EXPECT_TRUE(MD(MD::ADSR).EvaluateVoices(nullptr, &out, 0, 0, 48000.0f, 0.0f)); // nothing to write

    MD strike(MD::STRIKE);
    MD sine = Make(MD::SINE, 0.5f, 0.0f, 1.0f);
    sine.children[0] = &strike;
    // Evaluated at the time argument as at a beat time: the strike child counts as 0, so d = 1.
    EXPECT_NEAR(PerVoice(sine, &loud, 0, 48000.0f, 8.0f), 1.0f, 1e-5);

    MD plain(MD::ZERO);
    plain.scale = 0.4f;
    // A plain value does not depend on a voice, so null is accepted.
    EXPECT_FLOAT_EQ(PerVoice(plain, nullptr), 0.4f);
}

TEST(ModulationDesc, VoiceTablesNeedOneOutput)
{
    const float pairs[] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
    MD first(MD::VOICE_TABLE_FIRST), second(MD::VOICE_TABLE_SECOND);
    for (MD* d : { &first, &second })
    {
        // Counts pairs, not floats: three pairs make up the six values. Pair 2 is at indices 4 and
        // 5, so the first kind reads 0.5 and the second 0.6.
        d->tableCount = 3;
        d->table = pairs;
    }
    const auto voice = VoiceWith(0.0f, 0.0f, 5); // pair 5 mod 3 = 2
    EXPECT_EQ(PerVoice(first, &voice), 0.5f);
    EXPECT_EQ(PerVoice(second, &voice), 0.6f);
    float out[2];
    // The same table and voice are refused as soon as two samples are asked for.
    EXPECT_FALSE(first.EvaluateVoices(&voice, out, 2, 0, 48000.0f, 0.0f));
}

TEST(ModulationDesc, AdsrDefaultsAt48000)
{
    const MD adsr(MD::ADSR);
    // The times are end points in seconds, not lengths: at 48000 Hz the segments end at samples
    // 12000, 24000 and 48000. The value falls from 1 to 0.5, rises back to 1, falls to 0.15 and
    // stays there. Sample 36000 is halfway down the last slope, (1 + 0.15) / 2 = 0.575.
    struct Case { int sample; float expected; } cases[] = {
        { 0, 1.0f }, { 6000, 0.75f }, { 12000, 0.5f }, { 18000, 0.75f }, { 24000, 1.0f },
        { 36000, 0.575f }, { 48000, 0.15f }, { 90000, 0.15f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PerVoice(adsr, nullptr, c.sample), c.expected, 1e-6) << c.sample;

    // Starts one sample before the turn, so block[1] is sample 12000, the lowest point, and
    // block[2] is already rising. This also shows that the position advances within a block.
    float block[4];
    ASSERT_TRUE(adsr.EvaluateVoices(nullptr, block, 4, 11999, 48000.0f, 0.0f));
    EXPECT_NEAR(block[1], 0.5f, 1e-6);
    EXPECT_GT(block[2], block[1]); // the decay segment rises towards high
}

TEST(ModulationDesc, EnvelopesWithZeroLengthsOrZeroLevelsStayFinite)
{
    MD adsr(MD::ADSR);
    adsr.time1 = adsr.time2 = adsr.time3 = 0.0f;
    EXPECT_EQ(PerVoice(adsr, nullptr, 0), 0.5f); // the attack of no length is its end level
    // By sample 10 all three segments of no length are over, so the final level3 is left.
    EXPECT_EQ(PerVoice(adsr, nullptr, 10), 0.15f);

    MD exponential(MD::EXPONENTIAL);
    EXPECT_NEAR(PerVoice(exponential, nullptr, 0), 1.0f, 1e-6);
    EXPECT_NEAR(PerVoice(exponential, nullptr, 12000), 0.5f, 1e-5);
    // Halfway between 0.5 and 1 the curve gives the geometric mean, sqrt(0.5 * 1) = 0.7071, where
    // a straight line would give 0.75.
    EXPECT_NEAR(PerVoice(exponential, nullptr, 18000), 0.70710677f, 1e-5); // from low back up to high
    EXPECT_NEAR(PerVoice(exponential, nullptr, 24000), 1.0f, 1e-6);

    // Goes through the inputs where a ratio or a division could fail: start and end levels of 0,
    // segments of no length, a time2 before or equal to time1, and a sample rate of 0. Only finite
    // results are asked for, not particular values.
    for (float level : { 0.0f, 1.0f })
        for (float time1 : { 0.0f, 0.25f })
            for (float time2 : { 0.0f, 0.25f, 0.5f })
            {
                MD e(MD::EXPONENTIAL_TIMED);
                e.scale = level;
                e.low = 0.0f;
                e.high = level;
                e.time1 = time1;
                e.time2 = time2;
                // At 48000 Hz these are the start, the sample after it, the end of a 0.25 s
                // segment, a point before 0.5 s and one after it.
                for (int t : { 0, 1, 12000, 20000, 30000 })
                    for (float rate : { 48000.0f, 0.0f })
                        EXPECT_TRUE(std::isfinite(PerVoice(e, nullptr, t, rate)))
                            << level << " " << time1 << " " << time2 << " " << t << " " << rate;
            }
}
