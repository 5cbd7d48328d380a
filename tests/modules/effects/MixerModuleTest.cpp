/*
 * Checks a mixer of three chains and an output through its level laws, its audio step, its saved
 * text and its panel. Parameters 0 to 2 are the chains' gains, 3 is the output's gain and 4 to 6
 * are the chains' pans, an order the tests use by bare index. The host keeps two tables of values:
 * Edit() is the panel's side and Process() the one the audio step reads. That step works out new
 * targets from the table and ramps towards them over one block, so a test of steady levels has to
 * run a block first.
 */
#include "EffectTestRig.h"

#include "modules/effects/MixerLaws.h"
#include "modules/effects/MixerModule.h"
#include "modules/effects/MixerProcessor.h"
#include "modules/framework/NoteConversions.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effect_tests;
using Mixer::MixerModule;

namespace
{
// One over the square root of two, the gain of each side at pan 0.5. Squared, the two sides add up
// to 1, so a centred chain keeps its power.
constexpr float kCentre = 0.70710678f;

// A mixer in slot 26, built from empty load data. The constructor commits the slot so that the
// audio side begins with the defaults; after that a test changes one side or the other on purpose.
struct MixerFixture : ::testing::Test
{
    static constexpr int kSlot = 26;
    SlotHost host;
    std::unique_ptr<MixerProcessor> processor = std::make_unique<MixerProcessor>(host, kSlot, LoadData {});
    MixerModule& module = processor->Module();
    VoderirFrame frame;

    MixerFixture() { host.Commit(kSlot); }

    ModulationDesc* Edit() { return host.GetRenderModulations(kSlot); }
    ModulationDesc* Process() { return host.GetProcessModulations(kSlot); }

    // Runs one block of n samples with lane l holding value(l) on both sides; returns the stereo result.
    StereoBlock Run(int n, float a, float b, float c, float d = 0.0f)
    {
        const float values[4] = { a, b, c, d };
        SignalBuffer audio(n);
        FillLanes(audio, n, [&](int l, int) { return values[l]; }, [&](int l, int) { return values[l]; });
        module.ProcessAudio(audio, &frame);
        // Copied out before Clear, since AsStereo points into the buffer.
        StereoBlock out = *audio.AsStereo();
        audio.Clear();
        return out;
    }
    // Runs blocks until the ramps have settled.
    void Settle()
    {
        // The first block ramps the gains to their targets and the second runs with them already
        // there. The lanes are silent, but the ramps advance all the same.
        Run(128, 0, 0, 0);
        Run(128, 0, 0, 0);
    }
};
}

TEST(MixerLaws, GainPanAndComplement)
{
    struct GainCase
    {
        float value, gain;
    };
    // The gain is the square of value / 0.7: 0.7 is unity, 0.35 gives 0.25 and the top of the
    // fader gives 2.0408, about +6.2 dB.
    for (const GainCase& c : { GainCase { 0.7f, 1.0f }, GainCase { 1.0f, 2.0408163f }, GainCase { 0.0f, 0.0f },
                               GainCase { 0.35f, 0.25f } })
        EXPECT_NEAR(Mixer::GainOfValue(c.value), c.gain, 1e-6) << c.value;

    struct PanCase
    {
        float pan, left, right;
    };
    for (const PanCase& c : { PanCase { 0.0f, 1.0f, 0.0f }, PanCase { 1.0f, 0.0f, 1.0f },
                              PanCase { 0.5f, kCentre, kCentre } })
    {
        EXPECT_NEAR(Mixer::PanLeft(c.pan), c.left, 1e-6) << c.pan;
        EXPECT_NEAR(Mixer::PanRight(c.pan), c.right, 1e-6) << c.pan;
    }

    // The destination gain of a cable from the mixer's own gain parameter at a given source value.
    struct ComplementCase
    {
        float source, gain;
    };
    // A source at 0 becomes the value 0.8048, and (0.8048 / 0.7) squared is 1.3218. The complement
    // falls as the source rises and reaches zero at 0.8048; from there up it stays at zero instead
    // of turning negative or undefined.
    for (const ComplementCase& c : { ComplementCase { 0.0f, 1.3218254f },  // +2.4 dB
                                     ComplementCase { 0.7f, 0.4791f },     // -6.4 dB
                                     ComplementCase { 0.8048f, 0.0f },
                                     ComplementCase { 0.9f, 0.0f },
                                     ComplementCase { 1.0f, 0.0f } })
    {
        const float gain = Mixer::GainOfValue(Mixer::ComplementValue(c.source));
        EXPECT_NEAR(gain, c.gain, 2e-4) << c.source;
        EXPECT_TRUE(std::isfinite(gain));
    }
    EXPECT_NEAR(Mixer::ComplementValue(0.0f), 0.8048f, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(Mixer::GainOfValue(Mixer::ComplementValue(0.0f))), 2.4, 0.05);
    EXPECT_NEAR(20.0 * std::log10(Mixer::GainOfValue(Mixer::ComplementValue(0.7f))), -6.4, 0.05);
}

TEST_F(MixerFixture, DefaultsFlagsAndAppearance)
{
    const float defaults[7] = { 0.0f, 0.7f, 0.0f, 0.7f, 0.5f, 0.5f, 0.5f };
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(Edit()[i].Value(), defaults[i]) << i;
    // Flags by index: the three pans, 4 to 6, have 3; the others below 20 have 4; 20 to 23 have
    // none.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(host.GetParameterFlags(kSlot, i), i >= 4 && i <= 6 ? 3 : (i < 20 ? 4 : 0)) << i;
    EXPECT_EQ(module.GetCategory(), 1);
    EXPECT_FLOAT_EQ(module.Apperance().width, 3.0f);
    EXPECT_FALSE(module.IsSwitchedOff());
    EXPECT_EQ(processor->GetName(), "Mixer");

    // The targets are worked out in the audio step, so they can't be read before a block has run.
    Run(128, 0, 0, 0);
    // Chain B's 0.7071 is unity gain times the centred pan. The output has no pan, so its target
    // is the plain gain of 1.
    const float left[4] = { 0.0f, kCentre, 0.0f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(module.TargetLeft(i), left[i], 1e-6) << i;
        EXPECT_NEAR(module.TargetRight(i), left[i], 1e-6) << i;
    }
    // By this second block the fade from silence is over, so even sample 5 has the full gain.
    // Chains A and C are at gain 0, and their 0.3 and 0.7 must not be heard.
    const StereoBlock out = Run(128, 0.3f, 0.5f, 0.7f);
    EXPECT_NEAR(out.left[5], 0.5f * kCentre, 1e-6); // only chain B
    EXPECT_NEAR(out.right[127], 0.5f * kCentre, 1e-6);
}

TEST_F(MixerFixture, AGainChangeRampsAcrossTheBlockAndArrivesAtTheNext)
{
    Settle(); // output at unity, chain A silent
    Process()[0].SetValue(0.7);
    Process()[4].SetValue(0.0); // chain A to the left only
    Process()[1].SetValue(0.0);
    const StereoBlock ramp = Run(128, 1.0f, 0.0f, 0.0f);
    for (int k : { 0, 1, 64, 127 })
    {
        // The ramp starts at the previous gain and climbs by 1/128 a sample. Its last sample is
        // therefore 127/128 = 0.992, and the target itself is first reached at sample 0 of the
        // next block.
        EXPECT_NEAR(ramp.left[k], float(k) / 128.0f, 1e-6) << k;
        EXPECT_NEAR(ramp.right[k], 0.0f, 1e-6) << k;
    }
    const StereoBlock steady = Run(128, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(steady.left[0], 1.0f, 1e-6);
    EXPECT_NEAR(steady.left[127], 1.0f, 1e-6);
}

// With one sample there is no room for a ramp: the sample gets the old gain, (0.35 / 0.7) squared
// = 0.25. The target still counts as reached, so the next block starts at 1 without ramping.
TEST_F(MixerFixture, ALaneOfOneSampleGetsThePreviousGainOnly)
{
    Process()[0].SetValue(0.35); // gain 0.25
    Process()[4].SetValue(0.0);
    Process()[1].SetValue(0.0);
    Settle();
    Process()[0].SetValue(0.7);
    const StereoBlock one = Run(1, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(one.left[0], 0.25f, 1e-6);
    const StereoBlock next = Run(128, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(next.left[0], 1.0f, 1e-6);
}

TEST_F(MixerFixture, ACableFromTheMixersOwnGainIsComplemented)
{
    struct Case
    {
        int sourceHost;
        float sourceValue, gainOfB;
    };
    // The first four cables come from the mixer's own chain A gain and are turned into their
    // complement. The last comes from slot 7, so 0.35 goes straight through the gain law and gives
    // 0.25.
    const Case cases[] = {
        { kSlot, 0.0f, 1.3218254f }, { kSlot, 0.7f, 0.4791f }, { kSlot, 0.8048f, 0.0f }, { kSlot, 1.0f, 0.0f },
        { 7, 0.35f, 0.25f }, // another module's parameter is used as it is
    };
    for (const auto& c : cases)
    {
        host.GetProcessModulations(c.sourceHost)[0].SetValue(c.sourceValue);
        host.ProcessCable(c.sourceHost, 0, kSlot, 1);
        // The block's sound doesn't matter here; running it makes the module work out its targets
        // from the cable's value.
        Run(16, 0, 0, 0);
        EXPECT_NEAR(module.TargetLeft(1), c.gainOfB * kCentre, 2e-4) << c.sourceHost << " " << c.sourceValue;
    }
}

TEST_F(MixerFixture, PansAndGainsComeFromTheAudioSideTable)
{
    // These two edits are deliberately not committed. If the audio step read them, chain B would
    // be fully left at a gain of 2.04; it must be fully right at the default unity gain.
    Edit()[5].SetValue(0.0);
    Edit()[1].SetValue(1.0);
    Process()[5].SetValue(1.0); // chain B to the right only
    Run(16, 0, 0, 0);
    EXPECT_NEAR(module.TargetLeft(1), 0.0f, 1e-6);
    EXPECT_NEAR(module.TargetRight(1), 1.0f, 1e-6);
}

// The mixer expects lanes. A mono or stereo block goes through untouched, and the host is told of
// it by exactly one assert whose condition is false.
TEST_F(MixerFixture, OtherSignalKindsPassUnchanged)
{
    for (int kind : { Mono, Stereo })
    {
        SignalBuffer audio(128);
        if (kind == Mono)
            for (float& s : audio.AsMono()->samples)
                s = 0.375f;
        else
        {
            StereoBlock* s = audio.AsStereo();
            s->count = 128;
            for (int k = 0; k < 128; ++k)
            {
                s->left[k] = 0.25f;
                s->right[k] = -0.5f;
            }
        }
        host.asserts.clear();
        EXPECT_EQ(module.ProcessAudio(audio, &frame), &frame);
        ASSERT_EQ(audio.kind, kind);
        if (kind == Mono)
            EXPECT_EQ(static_cast<MonoBlock*>(audio.payload)->samples[100], 0.375f);
        else
            EXPECT_EQ(static_cast<StereoBlock*>(audio.payload)->right[100], -0.5f);
        EXPECT_EQ(host.asserts, std::vector<bool> { false });
        audio.Clear();
    }
    // Nothing moved: the first lane block still fades in from silence.
    const StereoBlock first = Run(128, 0.0f, 1.0f, 0.0f);
    // Chain B's gain and the output's gain both ramp up from 0 in this block. At sample 64 each is
    // halfway, so the product is 0.5 x 0.5 times the centred pan, about 0.177. Had the blocks
    // above moved the ramps, it would be higher.
    EXPECT_NEAR(first.left[64], 0.25f * kCentre, 1e-6);
}

TEST_F(MixerFixture, TheScopeFollowsThePeriodOfTheFirstVoice)
{
    processor->SetSampleRate(44100.0, 128);
    ASSERT_EQ(module.GetSampleRate(), 44100);
    // Pitch 69 is 440 Hz, so one period is 44100 / 440 = 100.23 samples.
    const double period = 44100.0 / PitchToHz(69.0);
    EXPECT_NEAR(period, 100.23, 0.005);

    Run(128, 0, 0, 0);
    EXPECT_EQ(module.GetScope().Position(), 0.0f); // no voice: the picture stays

    frame.voices.AddVoice(VoderirFrame::Voice(1001, 69, 80.0f, 69.0f, false, 0));
    double expected = 0.0;
    for (int block = 0; block < 20; ++block)
    {
        // The read position goes back by the block's 128 samples and then forward by whole periods
        // until it rounds to 0 or more. From 0 that gives -128, -27.77, then 72.45; the next block
        // gives -55.55, then 44.68. Whole periods keep the picture at the same phase.
        Run(128, 0, 0, 0);
        expected -= 128.0;
        while (std::floor(expected + 0.5) < 0.0)
            expected += period;
        ASSERT_NEAR(module.GetScope().Position(), expected, 1e-3) << block;
    }
}

// Compares the scope's picture from block to block, first without a voice and then with one, while
// the same 440 Hz sine plays on without a break.
TEST_F(MixerFixture, ASteadyNoteGivesAStillPictureAndItsLevel)
{
    processor->SetSampleRate(44100.0, 128);
    Process()[0].SetValue(0.7);
    Process()[4].SetValue(0.5);
    Process()[1].SetValue(0.0);
    const double w = 2.0 * M_PI * PitchToHz(69.0) / 44100.0;
    // Counts samples across blocks, so the sine continues in phase from one block to the next.
    long t = 0;
    auto block = [&] {
        SignalBuffer audio(128);
        FillLanes(audio, 128, [&](int l, int k) { return l == 0 ? 0.5f * float(std::sin(w * double(t + k))) : 0.0f; },
                  [&](int l, int k) { return l == 0 ? 0.5f * float(std::sin(w * double(t + k))) : 0.0f; });
        module.ProcessAudio(audio, &frame);
        audio.Clear();
        t += 128;
    };
    auto picture = [&] {
        std::vector<float> p;
        for (int k = 0; k < 64; ++k)
            p.push_back(module.GetScope().Point(0, k));
        return p;
    };
    auto largestChange = [](const std::vector<float>& a, const std::vector<float>& b) {
        float d = 0.0f;
        for (size_t k = 0; k < a.size(); ++k)
            d = std::max(d, std::abs(a[k] - b[k]));
        return d;
    };

    for (int i = 0; i < 20; ++i)
        block(); // the history fills
    // Without a voice the history slides under a fixed read position.
    auto before = picture();
    block();
    // The new block shifts the wave by 128 samples, about 1.28 periods, so the same points now
    // show another phase.
    EXPECT_GT(largestChange(before, picture()), 0.3f);

    frame.voices.AddVoice(VoderirFrame::Voice(1001, 69, 80.0f, 69.0f, false, 0));
    // One block with the voice has to pass before comparing, since it moves the read position from
    // its fixed place to one that follows the period.
    block();
    for (int i = 0; i < 10; ++i)
    {
        before = picture();
        block();
        // The sine turns by 0.0627 radians a sample, so at an amplitude of 0.7071 it changes by at
        // most about 0.044 between neighbouring samples. The limit of 0.05 thus leaves room for
        // positions rounded to whole samples.
        EXPECT_LT(largestChange(before, picture()), 0.05f) << i; // within half a sample of the period
    }
    // Lane A at unity, centred: the sum of both sides is a sine of amplitude 2 * 0.5 * 0.7071.
    EXPECT_NEAR(module.GetScope().Level(0), kCentre / std::sqrt(2.0f), 0.03f);
    EXPECT_EQ(module.GetScope().Level(1), 0.0f);
}

TEST_F(MixerFixture, StateTextHoldsOneBlockPerChainAndTheOutput)
{
    ByteBuffer writer;
    ASSERT_TRUE(module.Save(writer, nullptr));
    // The text goes chain by chain, while the table holds the gains first and the pans after them.
    // Chain A's block therefore pairs parameters 0 and 4, and the output's block holds a gain
    // alone.
    EXPECT_EQ(TrimmedLines(Text(writer)), "chainA :\n{\n   gain : 0.00\n   pan : 0.50\n}\n"
                            "chainB :\n{\n   gain : 0.70\n   pan : 0.50\n}\n"
                            "chainC :\n{\n   gain : 0.00\n   pan : 0.50\n}\n"
                            "output :\n{\n   gain : 0.70\n}\n");

    const float values[7] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.05f, 0.95f, 0.6f };
    for (int i = 0; i < 7; ++i)
        Edit()[i].SetValue(values[i]);
    host.Connect(12, 3, kSlot, 2); // chain C's gain from another module
    host.Connect(kSlot, 0, kSlot, 5); // chain B's pan from chain A's gain
    writer = ByteBuffer();
    module.Save(writer, nullptr);
    StateText state(Text(writer));

    // Emptied so that the list afterwards holds just the cables the restored mixer makes.
    host.connections.clear();
    MixerProcessor restored(host, 27, state.Data());
    const ModulationDesc* r = host.GetRenderModulations(27);
    // Parameters 2 and 5 are left out because they were saved as cables; they are checked through
    // the connections below.
    for (int i : { 0, 1, 3, 4, 6 })
        EXPECT_NEAR(r[i].Value(), values[i], 1e-6) << i;
    ASSERT_EQ(host.connections.size(), 2u); // in the order of the blocks
    // Chain B's block is read before chain C's, so its pan cable comes first although it was
    // connected second. The source stays slot 26, as saved, while the destination becomes slot 27,
    // where the mixer was restored.
    EXPECT_EQ(host.connections[0].srcHost, kSlot);
    EXPECT_EQ(host.connections[0].dstParameter, 5);
    EXPECT_EQ(host.connections[1].srcHost, 12);
    EXPECT_EQ(host.connections[1].srcParameter, 3);
    EXPECT_EQ(host.connections[1].dstHost, 27);
    EXPECT_EQ(host.connections[1].dstParameter, 2);
}

// The output has no pan, chainD is no block of the mixer, and the last gain stands outside any
// block, so these three are skipped. What is taken is the output's gain of 0.2 and chain C's pan
// of 0.25; the rest keep their defaults.
TEST_F(MixerFixture, LoadReadsOnlyTheKeysOfEachBlock)
{
    StateText state("output :\n{\npan : 0.9\ngain : 0.2\n}\nchainD :\n{\ngain : 1\n}\n"
                    "chainC :\n{\npan : 0.25\n}\ngain : 0.9\n");
    MixerProcessor restored(host, 28, state.Data());
    const ModulationDesc* r = host.GetRenderModulations(28);
    const float expected[8] = { 0.0f, 0.7f, 0.0f, 0.2f, 0.5f, 0.5f, 0.25f, 0.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(r[i].Value(), expected[i]) << i;
}

TEST(MixerAmpLayout, OnlyTheAmpInSlotThreeNamedExactly)
{
    struct Case
    {
        int slot;
        const char* name;
        bool amp;
    };
    // The name must match to the letter: a trailing space, another case, an empty name or the
    // right name in slot 2 leaves the plain layout. The last column reads MASTER in both layouts.
    const Case cases[] = { { 3, "Halvard AMP", true }, { 3, "Halvard AMP ", false }, { 3, "halvard amp", false },
                           { 2, "Halvard AMP", false }, { 3, "", false } };
    for (const auto& c : cases)
    {
        SlotHost host;
        // Named before the mixer is built, so the slot is already filled when the mixer looks at
        // it.
        host.records[c.slot].name = c.name;
        MixerProcessor mixer(host, 26, LoadData {});
        const MixerModule& m = mixer.Module();
        EXPECT_EQ(m.HasAmpLayout(), c.amp) << c.slot << " " << c.name;
        EXPECT_EQ(m.ColumnCaption(0), c.amp ? "TRANS." : "");
        EXPECT_EQ(m.ColumnCaption(1), c.amp ? "HALVARD AMP" : "");
        EXPECT_EQ(m.ColumnCaption(2), c.amp ? "SYNTH" : "");
        EXPECT_EQ(m.ColumnCaption(3), "MASTER");
    }
}

TEST_F(MixerFixture, PanelListsTheChainSlotsAndDrawsTheirPictures)
{
    // Slots 4 and 32 carry the right name but lie outside the range the mixer lists, and slot 8's
    // name merely begins with it, so none of the three may appear.
    for (int slot : { 4, 7, 9, 11, 13, 20, 31, 32 })
        host.records[slot].name = "Chain";
    host.records[8].name = "Chains";
    host.records[9].SetColour(0xff112233);
    module.PaintBackground("Mixer");
    std::vector<int> listed;
    // The listed pointers refer to the host's own records, so subtracting the start of that array
    // gives the slot number.
    for (const SlotInfo* s : module.GetChainSlots())
        listed.push_back(int(s - host.records));
    EXPECT_EQ(listed, (std::vector<int> { 7, 9, 11, 13, 20, 31 }));

    Edit()[0].SetValue(0.5);
    host.Connect(kSlot, 0, kSlot, 1); // chain B follows the complement of chain A
    ModuleAPI& api = processor->GetModuleAPI();
    api.ClearDrawList();
    Sprite parent(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    module.DrawControls(parent, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));

    std::vector<int> widgets;
    for (const WidgetRecord& w : api.GetWidgets())
    {
        widgets.push_back(w.parameter);
        EXPECT_EQ(w.host, kSlot);
    }
    // The order is that of the columns: gain then pan for chains A, B and C, then the output's
    // gain.
    EXPECT_EQ(widgets, (std::vector<int> { 0, 4, 1, 5, 2, 6, 3 }));

    std::vector<const Sprite*> lines;
    for (const Sprite& s : api.GetDrawList())
        if (s.kind == Sprite::pointLine)
            lines.push_back(&s);
    ASSERT_EQ(lines.size(), 4u); // the first four chain slots
    EXPECT_EQ(lines[0]->LineCount(), 64);
    EXPECT_EQ(lines[1]->color.r, Color(0xff112233).r);
    // A line is a tenth of its chain's gain value thick, so chain A at 0.5 gives 0.05. Chain B is
    // drawn with the value its cable gives it, the complement of 0.5, not with its own stored one.
    EXPECT_NEAR(lines[1]->LineThickness(), Mixer::ComplementValue(0.5f) / 10.0f, 1e-6);
    EXPECT_NEAR(lines[0]->LineThickness(), 0.05f, 1e-6);
    EXPECT_EQ(lines[3]->LinePoints()[10], 0.5f); // the output column has no picture
}

TEST_F(MixerFixture, ParameterFacesAndTheFaderScale)
{
    Edit()[2].SetValue(0.35);
    Edit()[6].SetValue(0.25);
    const auto fader = module.Describe(2, true);
    ASSERT_TRUE(fader.has_value());
    EXPECT_FLOAT_EQ(fader->value, 0.35f);
    EXPECT_TRUE(fader->caption.empty());
    const auto pan = module.Describe(6, false);
    ASSERT_TRUE(pan.has_value());
    // The pan is written as a whole percentage: 0.25 becomes 25.
    EXPECT_EQ(pan->text, "25");
    EXPECT_TRUE(pan->caption.empty());
    // The parameters end at 6, so 7 has no face.
    EXPECT_FALSE(module.Describe(7, false).has_value());

    EXPECT_NEAR(MixerModule::FaderPositionOfDB(0.0f), 0.7f, 1e-6);
    // The position undoes the gain law: 0.7 times the square root of the linear gain. +6 dB is a
    // gain of 1.995, which lands at 0.989, just below the top.
    EXPECT_NEAR(MixerModule::FaderPositionOfDB(6.0f), 0.7f * std::sqrt(std::pow(10.0f, 0.3f)), 1e-5);
    // The formula alone would give 0.0007 here; levels this low are put exactly at the bottom.
    EXPECT_EQ(MixerModule::FaderPositionOfDB(-120.0f), 0.0f);
    std::vector<std::string> labels;
    for (const auto& l : MixerModule::kScaleLabels)
        labels.push_back(l.text);
    EXPECT_EQ(labels, (std::vector<std::string> { "+6", "+0", "-6", "-12", "-24", "-90" }));
}

TEST_F(MixerFixture, TheAudioStepAllocatesNothing)
{
    processor->SetSampleRate(44100.0, 128);
    frame.voices.AddVoice(VoderirFrame::Voice(1001, 69, 80.0f, 69.0f, false, 0));
    SignalBuffer audio(128);
    // Starts after the sample rate, voice and buffer are set up. FillLanes runs inside the watch,
    // so refilling the buffer as lanes after each stereo result must not allocate either, and the
    // voice makes the scope follow a period as it does in play.
    allocation_counter::ScopedAllocationWatch watch;
    for (int i = 0; i < 10; ++i)
    {
        FillLanes(audio, 128, [](int, int k) { return 0.01f * float(k); }, [](int, int) { return 0.1f; });
        module.ProcessAudio(audio, &frame);
    }
    EXPECT_EQ(watch.Count(), 0);
    audio.Clear();
}
