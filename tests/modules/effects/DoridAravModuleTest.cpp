// The DoridArav channel strip: its processor's signal path (notch, gate, drive, output level,
// mono to both channels), programs, XML state and bus check, and the module's mapping, texts,
// binary record and response display.
#include "EffectTestRig.h"

#include "modules/effects/DoridAravModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace dorid_arav_module_test
{

using namespace effect_tests;
using DoridArav::DoridAravModule;
using DoridArav::GainProcessor;

namespace
{
constexpr int kSlot = 9, kBlock = 128, kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A processor at 44.1 kHz with the given plain parameter values (index, value).
std::unique_ptr<GainProcessor> Prepared(std::initializer_list<std::pair<int, float>> plain, int rate = kRate)
{
    auto p = std::make_unique<GainProcessor>(rate);
    p->prepareToPlay(rate, kBlock);
    // setValue takes a position from 0 to 1, so each plain value goes through the parameter's own
    // range first. Parameters missing from the list keep their defaults.
    for (const auto& [i, v] : plain)
        p->Parameter(i).setValue(p->Parameter(i).convertTo0to1(v));
    return p;
}

// Runs n samples of signal through the left input in blocks; returns the left output.
std::vector<float> RunLeft(GainProcessor& p, int n, const std::function<float(int)>& signal)
{
    // The signal runs in whole blocks, so the result can be longer than n: 22050 samples take 173
    // blocks and return 22144.
    std::vector<float> out;
    float left[kBlock], right[kBlock];
    for (int start = 0; start < n; start += kBlock)
    {
        for (int k = 0; k < kBlock; ++k)
        {
            // Both channels are filled anew for each block because ProcessStereo works in place
            // and leaves its output in them.
            left[k] = signal(start + k);
            right[k] = 0.0f;
        }
        p.ProcessStereo(left, right, kBlock);
        out.insert(out.end(), left, left + kBlock);
    }
    return out;
}

// Peak level in decibels from sample `from` on, so a caller can skip the settling at the start. A
// peak of 0.1 gives -20; silence gives minus infinity.
double PeakDB(const std::vector<float>& x, size_t from)
{
    float peak = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        peak = std::max(peak, std::abs(x[i]));
    return 20.0 * std::log10(peak);
}

// The time base is kRate whatever rate the processor was prepared for. t counts from the start of
// the run, so the phase carries on across blocks.
float Sine(int t, double hz, double amplitude)
{
    return float(amplitude * std::sin(2.0 * kPi * hz * t / kRate));
}

// The module in its slot on a test host. The host is declared first because the processor is built
// on it, and the module is reached through the processor. With prepare false SetSampleRate is not
// called, which is how the tests get a module without its GainProcessor.
struct StripRig
{
    SlotHost host;
    DoridAravProcessor processor { host, kSlot, LoadData {} };
    DoridAravModule& module = processor.Module();
    explicit StripRig(bool prepare = true)
    {
        host.Commit(kSlot);
        if (prepare)
            processor.SetSampleRate(kRate, kBlock);
    }
    ModulationDesc* Edit() { return host.GetRenderModulations(kSlot); }
};

// The values as raw floats in memory order, four bytes each: eight values make the 32-byte record.
std::vector<uint8_t> Floats(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}
}

TEST(DoridAravStrip, TheNotchTheOutputLevelAndBothChannelsFromTheLeft)
{
    // Gate wide open, no input gain: 800 Hz leaves 10 dB under the -10 dB output level.
    const auto open = { std::pair<int, float> { GainProcessor::kLimiter, 0.0f }, { GainProcessor::kNoisegate, -120.0f } };
    auto p = Prepared(open);
    // The 0.1 sine peaks at -20 dB; the notch and the default output level take 10 dB each, which
    // makes -40. Only the second half of the run is measured, after the filters have settled.
    EXPECT_NEAR(PeakDB(RunLeft(*p, kRate / 2, [](int t) { return Sine(t, 800.0, 0.1); }), kRate / 4), -20.0 - 20.0, 0.3);
    auto loud = Prepared(open);
    // The top of the level's range lies 10 dB above its default, so the same sine now peaks at -30
    // dB.
    loud->Parameter(GainProcessor::kLevel).setValue(1.0f); // 0 dB
    EXPECT_NEAR(PeakDB(RunLeft(*loud, kRate / 2, [](int t) { return Sine(t, 800.0, 0.1); }), kRate / 4), -20.0 - 10.0, 0.3);

    // Two equal strips get the same left input, but a also gets a loud 3000 Hz tone on the right.
    // Equal outputs show that the right input is ignored; left equal to right shows that the mono
    // result goes to both channels.
    auto a = Prepared({}), b = Prepared({});
    float left[kBlock], right[kBlock], alone[kBlock], silent[kBlock];
    for (int k = 0; k < kBlock; ++k)
    {
        left[k] = alone[k] = Sine(k, 220.0, 0.4);
        right[k] = Sine(k, 3000.0, 0.9);
        silent[k] = 0.0f;
    }
    a->ProcessStereo(left, right, kBlock);
    b->ProcessStereo(alone, silent, kBlock);
    for (int k = 0; k < kBlock; ++k)
    {
        ASSERT_EQ(left[k], right[k]) << k;
        ASSERT_EQ(left[k], alone[k]) << k;
    }
}

TEST(DoridAravStrip, AQuietInputFadesTheGateByItsCoefficientPerSample)
{
    auto p = Prepared({});
    // A loud sine opens the gate first, so the fade below starts from a gain near 1.
    RunLeft(*p, 4096, [](int t) { return Sine(t, 300.0, 0.5); });
    EXPECT_GT(p->GateGain(), 0.99f);
    // 31.4 / 44131.4 is about 0.00071, the share of the remaining gain that each quiet sample
    // takes away.
    const double a = 31.4 / (kRate + 31.4);
    EXPECT_DOUBLE_EQ(p->GateCoefficient(), a);
    // The bass cut has settled to nothing for a constant input: every sample is below the threshold.
    float x = 0.0f, y = 0.0f;
    // Blocks of one sample let the gain be read after each step. Even if the fade lasted all 2000
    // samples, (1 - 0.00071)^2000 leaves about 0.24, so there is still gain to lose when the steps
    // are measured.
    for (int k = 0; k < 2000; ++k)
    {
        x = y = 1e-4f;
        p->ProcessStereo(&x, &y, 1);
    }
    for (int k = 0; k < 50; ++k)
    {
        const float before = p->GateGain();
        x = y = 1e-4f;
        p->ProcessStereo(&x, &y, 1);
        // Each step takes a fixed share, not a fixed amount: at a gain of 0.24 the drop is about
        // 0.00017.
        EXPECT_FLOAT_EQ(p->GateGain(), before - float(a) * before) << k;
    }
}

TEST(DoridAravStrip, DriveStaysOffBelowATenthOfADecibel)
{
    // Each render starts from a new processor, so no filter or gate state carries over and the
    // knob is the only difference.
    const auto render = [](float knob) {
        auto p = Prepared({});
        p->Parameter(GainProcessor::kGain).setValue(knob);
        return RunLeft(*p, 8192, [](int t) { return Sine(t, 330.0, 0.3); });
    };
    const auto off = render(0.0f), stillOff = render(0.002f), on = render(0.0025f);
    // The outputs must match sample for sample, so at 0.002 the knob may not colour the signal
    // even slightly.
    EXPECT_EQ(off, stillOff);
    EXPECT_NEAR(PeakDB(on, 4096), PeakDB(off, 4096) - 6.6, 0.5); // the drive's gain staging takes over
}

TEST(DoridAravStrip, ProgramsStateAndBuses)
{
    GainProcessor p(kRate);
    EXPECT_EQ(p.getName(), "Doridarav");
    EXPECT_EQ(p.getNumPrograms(), 1);
    const char* names[] = { "Old Fashioned", "Almost clean", "Fusion Lead 1", "Fusion Lead 2",
                            "Rhythm", "Spanky Drive", "Thick Drive", "Clean Comp" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.getProgramName(i), names[i]);
    EXPECT_EQ(p.getProgramName(8), "");
    // Index 6 is "Thick Drive"; the list below holds its plain values in parameter order.
    p.setCurrentProgram(6);
    const float thick[GainProcessor::kNumParameters] = { 10, -60, 22, 20, 78, 129, 40, -10 };
    for (int i = 0; i < GainProcessor::kNumParameters; ++i)
        EXPECT_NEAR(p.Parameter(i).convertFrom0to1(p.Parameter(i).getValue()), thick[i], 1e-3) << i;
    // 9 lies past the eight named programs: the index is kept but no values are loaded, so the
    // gain still reads the 40 dB of program 6.
    p.setCurrentProgram(9);
    EXPECT_EQ(p.getCurrentProgram(), 9);
    EXPECT_NEAR(p.Parameter(GainProcessor::kGain).convertFrom0to1(p.Parameter(GainProcessor::kGain).getValue()), 40.0f, 1e-3);

    juce::MemoryBlock state;
    p.getStateInformation(state);
    GainProcessor copy(kRate);
    copy.setStateInformation(state.getData(), int(state.getSize()));
    for (int i = 0; i < GainProcessor::kNumParameters; ++i)
        EXPECT_FLOAT_EQ(copy.Parameter(i).getValue(), p.Parameter(i).getValue()) << i;

    // A missing attribute reads 1; another element is refused.
    juce::XmlElement partial("Doridarav");
    // Attributes carry plain values, not positions from 0 to 1: 5.0 comes back as 5 through
    // convertFrom0to1.
    partial.setAttribute("midGain", 5.0);
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary(partial, bytes);
    copy.setStateInformation(bytes.getData(), int(bytes.getSize()));
    EXPECT_NEAR(copy.Parameter(GainProcessor::kLimiter).convertFrom0to1(copy.Parameter(GainProcessor::kLimiter).getValue()), 1.0f, 1e-4);
    EXPECT_NEAR(copy.Parameter(GainProcessor::kMidGain).convertFrom0to1(copy.Parameter(GainProcessor::kMidGain).getValue()), 5.0f, 1e-4);
    EXPECT_NEAR(copy.Parameter(GainProcessor::kLevel).convertFrom0to1(copy.Parameter(GainProcessor::kLevel).getValue()), 0.0f, 1e-4); // 1 clamps to 0 dB
    juce::XmlElement other("Other");
    // The value differs from the 5 loaded before, so reading 5 afterwards shows that a refused
    // element leaves the parameters alone.
    other.setAttribute("midGain", -15.0);
    juce::AudioProcessor::copyXmlToBinary(other, bytes);
    copy.setStateInformation(bytes.getData(), int(bytes.getSize()));
    EXPECT_NEAR(copy.Parameter(GainProcessor::kMidGain).convertFrom0to1(copy.Parameter(GainProcessor::kMidGain).getValue()), 5.0f, 1e-4);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.isBusesLayoutSupported(layout));
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE(p.isBusesLayoutSupported(layout));
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::disabled();
    // Input and output match here, yet the layout is refused: equal channel sets are not enough
    // without channels.
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::disabled();
    EXPECT_FALSE(p.isBusesLayoutSupported(layout));
    EXPECT_TRUE(p.hasEditor());
}

TEST(DoridAravStrip, AboveTheHighestRateAudioPasses)
{
    auto p = Prepared({}, 200000);
    EXPECT_FALSE(p->IsPrepared());
    float left[kBlock], right[kBlock];
    for (int k = 0; k < kBlock; ++k)
    {
        left[k] = Sine(k, 440.0, 0.5);
        right[k] = 0.25f;
    }
    // An unprepared processor leaves both channels untouched; the right one does not even receive
    // the left.
    p->ProcessStereo(left, right, kBlock);
    for (int k = 0; k < kBlock; ++k)
    {
        EXPECT_EQ(left[k], Sine(k, 440.0, 0.5));
        EXPECT_EQ(right[k], 0.25f);
    }
    // Far below the engine's rates the look-ahead keeps one sample.
    EXPECT_EQ(Prepared({}, 300)->LookAheadLength(), 1);
    // The length follows one millisecond: 48 samples at 48000. At 300 that would be 0.3 of a
    // sample, hence the minimum of one.
    EXPECT_EQ(Prepared({}, 48000)->LookAheadLength(), 48);
}

TEST(DoridAravModule, DefaultsMapOntoTheProcessorWithTheirTextsAndCaptions)
{
    StripRig rig;
    // The frequency knobs hold note numbers and show hertz, 440 * 2^((note - 69) / 12): 14 shows
    // as 18Hz, 64 as 330Hz and 136 as 21096Hz.
    const char* texts[] = { "10dB", "-60dB", "18Hz", "0dB", "330Hz", "21096Hz", "0dB" };
    const char* captions[] = { "GAIN", "NOISEGATE", "LOW", "AMOUNT", "MID", "HIGH", "OVERDRIVE" };
    const float plain[] = { 10.5f, -60.0f, 14.0f, 0.0f, 64.0f, 136.0f, 0.0f };
    const auto p = rig.module.GetProcessor();
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < DoridAravModule::kKnobs; ++i)
    {
        const SteppedFace face = rig.module.Describe(i, false);
        EXPECT_EQ(face.text, texts[i]) << i;
        EXPECT_EQ(face.caption, captions[i]) << i;
        EXPECT_NEAR(p->Parameter(i).convertFrom0to1(p->Parameter(i).getValue()), plain[i], 1e-4) << i;
    }
    EXPECT_EQ(rig.module.Describe(7, false).kind, VoderirModule::ParameterFace::powerSwitch);
    EXPECT_EQ(rig.module.Describe(7, false).caption, "A");
    EXPECT_FLOAT_EQ(rig.module.Apperance().width, 3.0f);
    // The output level has no knob among those above, so it stays at its default.
    EXPECT_NEAR(p->Parameter(GainProcessor::kLevel).convertFrom0to1(p->Parameter(GainProcessor::kLevel).getValue()), -10.0f, 1e-4);

    ByteBuffer writer;
    ASSERT_TRUE(rig.module.Save(writer, nullptr));
    // The text holds knob positions with two decimals, not plain values: 0.35 is the gain that the
    // processor sees as 10.5.
    EXPECT_EQ(Text(writer), "gain : 0.35\nnoisegate : 0.50\nlow : 0.00\nmidamount : 0.50\nmid : 0.27\nhigh : 1.00\ndrive : 0.00\n");
    // The keys come in another order, one is unknown and most are absent: order does not matter,
    // the unknown key is ignored and an absent gain keeps 0.35.
    const StateText state("high : 0.25\nlow : 0.5\ncolour : 1\n");
    DoridAravProcessor loaded(rig.host, kSlot + 1, state.Data());
    EXPECT_FLOAT_EQ(float(rig.host.GetRenderModulations(kSlot + 1)[DoridAravModule::kHigh].Value()), 0.25f);
    EXPECT_FLOAT_EQ(float(rig.host.GetRenderModulations(kSlot + 1)[DoridAravModule::kLow].Value()), 0.5f);
    EXPECT_FLOAT_EQ(float(rig.host.GetRenderModulations(kSlot + 1)[DoridAravModule::kGain].Value()), 0.35f);
}

TEST(DoridAravModule, TheBinaryRecord)
{
    StripRig rig(false);
    const std::vector<float> values = { 1.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 3.0f };
    const std::vector<uint8_t> record = Floats(values);
    EXPECT_FALSE(rig.module.LoadBinary(record.data(), 4));
    // A full-length record that starts with 2 instead of 1 is refused. Its 0.9 values would show
    // up in the table if they were read.
    std::vector<uint8_t> second = Floats({ 2.0f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f });
    EXPECT_FALSE(rig.module.LoadBinary(second.data(), 32));
    EXPECT_TRUE(rig.module.LoadBinary(Floats({ 1.0f, 0.9f, 0.9f, 0.9f, 0.9f }).data(), 20));
    EXPECT_FLOAT_EQ(float(rig.Edit()[0].Value()), 0.35f); // accepted, nothing read
    EXPECT_TRUE(rig.module.LoadBinary(record.data(), 32));
    // Knob i takes float i + 1, since the first float is the leading 1. The last value, 3.0, is
    // clamped to 1.
    for (int i = 0; i < DoridAravModule::kKnobs; ++i)
        EXPECT_FLOAT_EQ(float(rig.Edit()[i].Value()), std::min(values[size_t(i + 1)], 1.0f)) << i;
}

TEST(DoridAravModule, WithoutAProcessorTheBlockPassesAndTheCurveShowsTheMid)
{
    StripRig bare(false);
    SignalBuffer audio(kBlock);
    StereoBlock* s = audio.AsStereo();
    for (int k = 0; k < kBlock; ++k)
    {
        // Opposite signs tell the channels apart: a running strip would make them equal.
        s->left[k] = 0.5f;
        s->right[k] = -0.5f;
    }
    VoderirFrame frame;
    bare.module.ProcessAudio(audio, &frame);
    EXPECT_EQ(audio.AsStereo()->right[7], -0.5f);
    audio.Clear();

    StripRig rig;
    rig.module.ComputeResponseCurve();
    // The display's axis runs from note 20 to note 140. Note 64 lands at 0.367, while the bass cut
    // at 14 gives -0.05, just off the left edge, and is not clamped.
    EXPECT_FLOAT_EQ(rig.module.BassCutMarker(), (14.0f - 20.0f) / 120.0f);
    EXPECT_FLOAT_EQ(rig.module.MidMarker(), (64.0f - 20.0f) / 120.0f);
    EXPECT_FLOAT_EQ(rig.module.ToneMarker(), (136.0f - 20.0f) / 120.0f);
    // The curve has one entry per note from 20 up, so the mid at note 64 is entry 44.
    EXPECT_FLOAT_EQ(rig.module.MidLevel(), rig.module.Curve()[64 - 20]);
    EXPECT_EQ(rig.module.Curve()[DoridAravModule::kComputedPoints], 1.0f); // past the computed entries
    // The 800 Hz notch dips the line (upwards on the display), a full mid boost lifts it.
    const float flat = rig.module.MidLevel();
    // 800 Hz is note 79.35, rounded to 79, which is entry 59.
    EXPECT_GT(rig.module.Curve()[size_t(std::lround(69 + 12 * std::log2(800.0 / 440.0)) - 20)], 0.6f);
    // This sets the processor's parameter directly, past the knob table. The curve is a stored
    // result, so it has to be computed again before the new level shows.
    rig.module.GetProcessor()->Parameter(GainProcessor::kMidGain).setValue(1.0f);
    rig.module.ComputeResponseCurve();
    EXPECT_LT(rig.module.MidLevel(), flat - 0.2f);
}
} // namespace dorid_arav_module_test
