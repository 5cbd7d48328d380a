// The Halvard Expressor's script and module: derived values and value texts, programs, the
// per-note shaping (attack balance, edge clipping, release ramp), the residual path, separate
// modules keeping separate state, and state that comes back as it was saved.
#include "EffectTestRig.h"

#include "modules/effects/halvard/HalvardExpressorModule.h"
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace halvard_expressor_test
{
using Script = HalvardExpressorScript;
constexpr int kRate = 44100, kBlock = 128;

struct Rig
{
    // Declared before the processor, which is built with a reference to it; members are destroyed
    // in reverse order, so the host also outlives the processor.
    effect_tests::SlotHost host;
    HalvardExpressorProcessor processor;

    explicit Rig(const LoadData& data = {}) : processor(host, 14, data) { processor.SetSampleRate(kRate, kBlock); }
    HalvardExpressorModule& M() { return processor.Module(); }
    Script& S() { return M().Script(); }
    // Tests call Begin after Set and before reading derived values or running samples.
    void Set(int i, double v) { M().SetParameterValue(i, v); }
    // The script's per-sample steps run inside a block.
    void Begin() { S().BeginBlock(); }
};

// ProcessEq on constant bands and envelopes: the voice's output sample.
double Eq(Script& s, int note, int phase, double band, double envelope)
{
    // The arrays are refilled on each call because ProcessEq writes its result over the bands: the
    // voice's sum ends up in the first and the other seven are zeroed. The phase is 1 for a note's
    // first sample, 2 while it is held and 3 once released.
    double bands[8], envelopes[8];
    for (int h = 0; h < 8; ++h)
    {
        bands[h] = band;
        envelopes[h] = envelope;
    }
    s.ProcessEq(note, phase, bands, envelopes);
    for (int h = 1; h < 8; ++h)
        EXPECT_EQ(bands[h], 0.0);
    return bands[0];
}

TEST(HalvardExpressor, DefaultsAndDerivedValues)
{
    // With exponent 0 the approximation gives about 0.971 instead of 1, whatever the base, zero
    // included.
    for (double x : { 0.0, 0.1, 0.4, 3.0, 1e6 })
        EXPECT_NEAR(Script::FastPower(x, 0.0), 0.97100782, 1e-8) << x;
    EXPECT_NEAR(Script::FastPower(0.25, 0.5), 0.5, 0.03) << "about the square root";
    EXPECT_TRUE(std::isfinite(Script::FastPower(std::nan(""), -1.0)));

    Rig rig;
    EXPECT_EQ(rig.M().GetAttackMs(), 10);
    EXPECT_EQ(rig.M().GetReleaseMs(), 50);
    EXPECT_EQ(rig.M().GetBandwidth(), 10.0);
    rig.Begin();
    const Script::Derived& d = rig.S().GetDerived();
    // 1 / 0.97100782 = 1.0299, so the make-up gain cancels the error of the power approximation
    // when Dynamics is neutral.
    EXPECT_NEAR(d.makeUp, 1.0299, 1e-4);
    EXPECT_NEAR(d.makeUp * Script::FastPower(0.3, 0.0), 1.0, 1e-3) << "make-up and dynamics factor together";
    EXPECT_EQ(d.harmonicWeight, 1.0);
    EXPECT_EQ(d.residualWeight, 1.0);
    // The gate default reads -50dB, and 10^(-50/20) = 10^-2.5, about 0.00316. The sub gain follows
    // the same rule: -40 dB gives 0.01.
    EXPECT_NEAR(d.gateThreshold, std::pow(10.0, -2.5), 1e-12);
    EXPECT_NEAR(d.subGain, 0.01, 1e-12);
    EXPECT_EQ(d.outputScale, 0.5);
    // One release sample takes off 1/2205 at 44100 Hz, which spreads the ramp over 50 ms.
    EXPECT_NEAR(d.releaseStep, 1.0 / (0.05 * kRate), 1e-12);
    for (auto [dynamics, makeUp] : { std::pair { 0.0, 2.5 }, std::pair { 1.0, 0.3894 } })
    {
        rig.Set(Script::kDynamics, dynamics);
        rig.Begin();
        EXPECT_NEAR(rig.S().GetDerived().makeUp, makeUp, 1e-4) << dynamics;
    }
}

TEST(HalvardExpressor, EveryValueText)
{
    struct Case
    {
        int index;
        double value;
        const char* text;
    };
    // Centred controls show twice their distance from 0.5, so Sustain 0.25 reads 50% shorter. The
    // frequency follows 50 * 256^v, giving 800Hz at 0.5. Parameter 13 reads -90 + 100v dB and 14
    // reads -100 + 100v. An eighth, 12.5%, rounds up to 13%. Out of range input is clamped, so 7.0
    // acts as 1, and NaN acts as 0.
    const Case cases[] = {
        { 0, 0.25, "50% shorter" }, { 0, 0.5, "0% longer" },    { 0, 1.0, "100% longer" },
        { 1, 0.8, "80% sustain" },  { 1, 0.5, "50% pluck" },    { 1, 0.2, "80% pluck" },
        { 2, 0.1, "80% expand" },   { 2, 0.75, "50% compress" }, { 3, 0.333, "33%" },
        { 4, 1.0, "12800Hz" },      { 4, 0.5, "800Hz" },        { 4, 0.0, "50Hz" },
        { 7, 0.125, "13%" },        { 12, 1.0, "100%" },        { 13, 0.5, "-40 dB" },
        { 13, 1.0, "10 dB" },       { 14, 0.5, "-50dB" },       { 14, 0.0, "-100dB" },
        { 14, 1.0, "0dB" },         { 0, 7.0, "100% longer" },  { 0, std::nan(""), "100% shorter" },
    };
    for (const Case& c : cases)
    {
        Rig rig;
        rig.Set(c.index, c.value);
        EXPECT_EQ(rig.M().GetParameterText(c.index), c.text) << c.index << " at " << c.value;
    }
    Rig rig;
    rig.Set(0, 0.25);
    EXPECT_EQ(rig.M().Describe(0).caption, "SUSTAIN");
    // The panel description is in capitals, while GetParameterText keeps the script's own case.
    EXPECT_EQ(rig.M().Describe(0).text, "50% SHORTER");
    EXPECT_EQ(rig.M().Describe(14).caption, "NOISEGATE");
    EXPECT_TRUE(rig.M().Describe(5).fader);
    EXPECT_TRUE(rig.M().Describe(12).fader);
    // Valid indices end at 14; a write past them is dropped and a read gives 0.
    rig.Set(15, 0.7);
    EXPECT_EQ(rig.M().GetParameterValue(15), 0.0);
    EXPECT_EQ(rig.M().GetNumParameterNames(), 15);
}

TEST(HalvardExpressor, ProgramsSetAllValues)
{
    ASSERT_EQ(HalvardExpressorScript::Table().GetNumPrograms(), 16);
    const char* const names[16] = {
        "-- Select preset --", "Flat / dry", "Odd dynamic short", "Even compressed long", "Thin compressed long",
        "Fat and edgy", "Odd and edgy", "Oboey", "Clarinety", "fluty bass", "fluty alt", "fluty soprano",
        "dark organ", "medium organ", "bright organ", "rock organ/guitar",
    };
    for (int i = 0; i < 16; ++i)
        EXPECT_STREQ(HalvardExpressorScript::Table().GetProgramName(i), names[i]);
    EXPECT_EQ(HalvardExpressorScript::Table().GetEditorWidth(), 60);

    Rig rig;
    // A value away from its default of 0 shows whether program 0 leaves the parameters alone.
    rig.Set(3, 0.9);
    rig.M().SelectProgram(0);
    EXPECT_EQ(rig.M().GetParameterValue(3), 0.9) << "program 0 changes nothing";
    rig.M().SelectProgram(7);
    const double oboey[15] = { 0.8, 1, 0.7, 0, 0.5, 0.5, 1, 1, 0, 0.5, 0.5, 0, 0, 0, 0 };
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(rig.M().GetParameterValue(i), oboey[i]) << i;
    EXPECT_EQ(rig.M().GetParameterText(4), "800Hz");
    EXPECT_EQ(rig.M().GetParameterText(13), "-90 dB");
    EXPECT_EQ(rig.M().GetParameterText(14), "-100dB");
    // Selected straight after program 7, so the defaults have to be written back rather than
    // merely left in place.
    rig.M().SelectProgram(1);
    Rig fresh;
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(rig.M().GetParameterValue(i), fresh.M().GetParameterValue(i)) << "Flat / dry is the defaults";
}

TEST(HalvardExpressor, AttackBalancesHarmonicsAgainstTheResidual)
{
    double harmonic[3], residual[3];
    const double attacks[3] = { 0.0, 0.5, 1.0 };
    for (int a = 0; a < 3; ++a)
    {
        // A new rig per setting keeps filter and voice state from carrying over.
        Rig rig;
        rig.Set(Script::kAttack, attacks[a]);
        rig.Begin();
        harmonic[a] = Eq(rig.S(), 57, 1, 0.1, 0.1);
        double energy = 0.0;
        // The first half only lets the filters settle; the level is measured over the second half,
        // about 180 cycles of the 2 kHz tone.
        for (int i = 0; i < 8000; ++i)
        {
            const double y = rig.S().ProcessSample(0.5 * std::sin(2.0 * M_PI * 2000.0 * i / kRate), 0.0);
            energy += i > 4000 ? y * y : 0.0;
        }
        residual[a] = std::sqrt(energy / 4000.0);
    }
    // Attack works as a crossfade: from 0 through 0.5 to 1 the harmonics scale by 0, 1 and 2 while
    // the upper residual band scales by 2, 1 and 0.
    EXPECT_EQ(harmonic[0], 0.0) << "Attack 0: harmonics silent";
    EXPECT_GT(harmonic[1], 0.0);
    EXPECT_NEAR(harmonic[2], 2.0 * harmonic[1], 1e-12) << "Attack 1: harmonics doubled";
    // The default upper band passes with 0.5 times its gate: 0.5 x 0.354 rms.
    EXPECT_NEAR(residual[1], 0.5 * 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(residual[0], 2.0 * residual[1], 0.02);
    EXPECT_LT(residual[2], 1e-3 * residual[1]) << "Attack 1: the upper residual band is silent";
}

TEST(HalvardExpressor, EdgeClipsAtTheVoicesReferenceLevelAfterTheDrive)
{
    for (double edge : { 0.0, 1.0 })
    {
        Rig rig;
        rig.Set(Script::kEdge, edge);
        rig.Begin();
        // Eight envelopes of 0.1 add up to the 0.8 reference, while eight bands of 10 add up to
        // 80, far above any clipping level derived from it.
        double out = Eq(rig.S(), 57, 1, 10.0, 0.1); // reference level 0.8
        EXPECT_NEAR(rig.S().Reference(57), 0.8, 1e-12);
        // Runs long enough for the note low-pass to settle. With full Edge the output then rests
        // at 0.5 * 1.1 * 0.8 = 0.44, where 0.5 is the output scale.
        for (int i = 0; i < 6000; ++i)
            out = Eq(rig.S(), 57, 2, 10.0, 0.1);
        if (edge > 0.0)
            EXPECT_NEAR(out, 0.5 * 1.1 * 0.8, 1e-6) << "clipped at 1.1 M, then the note low-pass";
        else
            EXPECT_GT(out, 10.0);
    }
}

TEST(HalvardExpressor, AReleasedVoiceRampsToSilenceWithin50ms)
{
    Rig rig;
    rig.Begin();
    Eq(rig.S(), 64, 1, 0.1, 0.1);
    EXPECT_EQ(rig.S().Ramp(64), 1.0);
    // 0.05 * 44100 = 2205 samples. After 2105 of them a ramp falling by 1/2205 per sample still
    // stands near 0.045.
    const int steps = int(0.05 * kRate);
    for (int i = 0; i < steps - 100; ++i)
        Eq(rig.S(), 64, 3, 0.1, 0.1);
    EXPECT_GT(rig.S().Ramp(64), 0.0);
    double out = 1.0;
    // Brings the total to 2206, one more than the ramp needs, to absorb rounding. Ramp and output
    // must then be exactly zero, so the ramp has to stop there instead of going negative.
    for (int i = 0; i < 101; ++i)
        out = Eq(rig.S(), 64, 3, 0.1, 0.1);
    EXPECT_EQ(rig.S().Ramp(64), 0.0);
    EXPECT_EQ(out, 0.0);
}

TEST(HalvardExpressor, ASilentFirstSampleLeavesTheScaleUntilTheSumIsPositive)
{
    Rig rig;
    rig.Begin();
    // With silent envelopes the reference sum is 0, and dividing by it would give an infinite
    // scale. The scale therefore stays 0 until a later sample brings a positive sum.
    EXPECT_EQ(Eq(rig.S(), 50, 1, 0.0, 0.0), 0.0);
    EXPECT_EQ(rig.S().ReferenceScale(50), 0.0);
    const double out = Eq(rig.S(), 50, 2, 0.2, 0.05);
    EXPECT_TRUE(std::isfinite(out));
    EXPECT_GT(rig.S().Reference(50), 0.0);
    // The scale is the reciprocal of the clipping level, which lies at 1.1 times the reference.
    EXPECT_NEAR(rig.S().ReferenceScale(50), 1.1 / rig.S().Reference(50), 1e-12);
}

// A voice on note 57 under a sine at its frequency with a little noise, block by block.
std::vector<float> Play(HalvardExpressorModule& m, VoderirFrame& frame, int blocks, long& clock, double hz)
{
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b)
    {
        SignalBuffer audio(kBlock);
        StereoBlock* s = audio.AsStereo();
        for (int i = 0; i < kBlock; ++i)
        {
            // Time comes from the caller's clock, so the sine's phase and decay run on across
            // calls, and sixty calls of one block produce the same input as one call of sixty.
            const double t = double(clock + i) / kRate;
            s->left[i] = s->right[i] = float(0.4 * std::exp(-2.0 * t) * std::sin(2.0 * M_PI * hz * t)
                                             + 0.01 * std::sin(2.0 * M_PI * 3100.0 * t));
        }
        clock += kBlock;
        m.ProcessAudio(audio, &frame);
        // Ages advance after the block, so the first block still sees the voice at its starting
        // age.
        frame.voices.IncrementAges();
        out.insert(out.end(), s->left, s->left + kBlock);
        audio.Clear();
    }
    return out;
}

TEST(HalvardExpressor, TwoModulesSoundAsEachAlone)
{
    const auto voiceFrame = [](int note) {
        VoderirFrame f;
        f.durationInMs = 1000.0f * kBlock / kRate;
        f.voices.AddVoice(VoderirFrame::Voice(1, note, 90.0f, float(note), false, 0));
        return f;
    };
    // The reference run: one module alone with the same settings, note and input as the first
    // module below.
    Rig alone;
    alone.Set(Script::kSustain, 0.9);
    VoderirFrame aloneFrame = voiceFrame(57);
    long aloneClock = 0;
    const std::vector<float> expected = Play(alone.M(), aloneFrame, 60, aloneClock, 220.0);

    Rig first, second;
    first.Set(Script::kSustain, 0.9);
    second.Set(Script::kSustain, 0.1);
    second.Set(Script::kEdge, 0.7);
    VoderirFrame firstFrame = voiceFrame(57), secondFrame = voiceFrame(57);
    long firstClock = 0, secondClock = 0;
    std::vector<float> heard;
    // The two modules take turns block by block on the same note with different settings, so state
    // shared between them, such as a per-note table, would alter the first one's samples.
    for (int b = 0; b < 60; ++b)
    {
        const std::vector<float> y = Play(first.M(), firstFrame, 1, firstClock, 220.0);
        heard.insert(heard.end(), y.begin(), y.end());
        Play(second.M(), secondFrame, 1, secondClock, 220.0);
    }
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
    // Rules out a pass in which both runs are merely silent.
    EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.01f);
}

TEST(HalvardExpressor, StateComesBackAsItWasSaved)
{
    Rig rig;
    rig.M().SelectProgram(15);
    rig.Set(Script::kSustain, 0.25);
    ByteBuffer writer;
    ASSERT_TRUE(rig.M().Save(writer, nullptr));
    const std::string text = effect_tests::Text(writer);
    EXPECT_NE(text.find("Sustain : 0.25"), std::string::npos) << text;
    EXPECT_NE(text.find("Noisegate : 0.00"), std::string::npos) << text;
    EXPECT_NE(text.find("\n2 : 0.50"), std::string::npos) << text;

    const effect_tests::StateText state(text);
    Rig reopened(state.Data());
    // The text keeps two decimals, so a value may come back off by up to half a hundredth.
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(reopened.M().GetParameterValue(i), rig.M().GetParameterValue(i), 0.005) << i;
    ByteBuffer again;
    reopened.M().Save(again, nullptr);
    // Saving the reopened state must give the same text, so repeated saves don't drift.
    EXPECT_EQ(effect_tests::Text(again), text);

    // A binary state is saved as text too.
    float values[15];
    // Each value is different, which exposes a shifted or swapped index: Edge is parameter 3, so
    // it must read 0.04 * 3 = 0.12.
    for (int i = 0; i < 15; ++i)
        values[i] = 0.04f * float(i);
    Rig binary;
    ASSERT_TRUE(binary.processor.LoadBinary(reinterpret_cast<const uint8_t*>(values), int(sizeof(values))));
    ByteBuffer fromBinary;
    binary.M().Save(fromBinary, nullptr);
    EXPECT_NE(effect_tests::Text(fromBinary).find("Edge : 0.12"), std::string::npos) << effect_tests::Text(fromBinary);
}
}
