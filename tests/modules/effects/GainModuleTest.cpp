/*
 * Pins down how the gain module turns its knob into decibels, glides towards that gain and applies
 * it to notes and audio. ProcessFrame moves the smoothed gain one step and returns a scaled copy
 * of the note frame; ProcessAudio then multiplies the samples by the gain reached, so the frame
 * step has to come first. Settings live in two rows: captions, saving and dragging use the edit
 * row, while the glide reads the audio-side row. Tests either write the audio-side row directly or
 * commit the edit row into it.
 */
#include "EffectTestRig.h"

#include "modules/effects/GainModule.h"
#include "modules/effects/GainProcessor.h"
#include "modules/framework/GainConversions.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include "render/SecretTexture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effect_tests;

namespace
{
// The host is declared before the processor built on it, and module refers into that processor, so
// this order must stay.
struct GainFixture : ::testing::Test
{
    static constexpr int kSlot = 9;
    SlotHost host;
    std::unique_ptr<GainProcessor> processor = std::make_unique<GainProcessor>(host, kSlot, LoadData {});
    GainModule& module = processor->Module();
    VoderirFrame frame;

    // Without this commit the audio side would not hold the defaults the processor put in the edit
    // row.
    GainFixture() { host.Commit(kSlot); }

    ModulationDesc* Edit() { return host.GetRenderModulations(kSlot); }
    ModulationDesc* Process() { return host.GetProcessModulations(kSlot); }

    // A voice with the given newest level and a few harmonics.
    VoderirFrame::Voice& AddVoice(float level)
    {
        // The first argument grows with the voice count, so two added voices differ in it. The
        // third is the strike, 80, which later checks scale.
        VoderirFrame::Voice v(1001 + frame.voices.numVoices, 64, 80.0f, 64.0f, false, 0);
        v.SetLevel(level);
        // The two amplitudes differ (0.5 and 0.25 for the first harmonic), so mixing them up would
        // show.
        for (int h = 0; h < VoderirFrame::numHarmonics; ++h)
            v.harmonics[h] = Harmonic { 330.0 * (h + 1), 0.5f / float(h + 1), 0.25f / float(h + 1) };
        return *frame.voices.AddVoice(v);
    }

    void RunFrames(int n)
    {
        // The results are dropped and the input frame stays as it was, so this advances nothing
        // but the module's own state, chiefly the glide.
        for (int i = 0; i < n; ++i)
            module.ProcessFrame(&frame);
    }
};
}

TEST(GainLaw, KnobValuesGiveTheirGainAndText)
{
    struct Case
    {
        float knob;
        double gain;
        const char* text;
    };
    // The knob is linear in decibels: dB = 50 × knob - 40, so 0.8 gives 0 and 0.56 gives 28 - 40 =
    // -12. Close to the bottom it mutes instead: 0.011 still gives -39.45 dB, but 0.009 gives a
    // gain of 0.
    const Case cases[] = {
        { 0.8f, 1.0, "0dB" },
        { 1.0f, 3.16228, "10dB" },
        { 0.5f, std::pow(10.0, -15.0 / 20.0), "-15dB" },
        { 0.56f, std::pow(10.0, -12.0 / 20.0), "-12dB" },
        { 0.011f, std::pow(10.0, -39.45 / 20.0), "-39dB" },
        { 0.009f, 0.0, "MUTE" },
        { 0.0f, 0.0, "MUTE" },
        { -3.0f, 0.0, "MUTE" },      // clamped to the knob's range
        { 7.0f, 3.16228, "10dB" },
        { NAN, 0.0, "MUTE" },        // a value that is not a number mutes rather than spreading
    };
    for (const auto& c : cases)
    {
        // The tolerance is absolute up to a gain of 1 and relative above it, which leaves room for
        // the rounded 3.16228.
        EXPECT_NEAR(GainModule::TargetGain(c.knob), c.gain, 1e-4 * std::max(1.0, c.gain)) << c.knob;
        EXPECT_EQ(GainModule::ValueText(c.knob), c.text) << c.knob;
    }
}

TEST_F(GainFixture, DefaultsFlagsFacesAndWidth)
{
    EXPECT_FLOAT_EQ(Edit()[GainModule::kEnable].scale, 1.0f);
    EXPECT_FLOAT_EQ(Edit()[GainModule::kGain].scale, 0.8f);
    EXPECT_EQ(host.GetParameterFlags(kSlot, 0), 3);
    EXPECT_EQ(host.GetParameterFlags(kSlot, 1), 0);
    EXPECT_EQ(module.GetCategory(), 2);
    EXPECT_FLOAT_EQ(module.Apperance().width, 1.5f);
    EXPECT_FALSE(module.IsSwitchedOff());

    const SteppedFace power = module.Describe(0, true);
    EXPECT_EQ(power.kind, VoderirModule::ParameterFace::powerSwitch);
    EXPECT_EQ(power.caption, " ");
    EXPECT_TRUE(power.focused);

    // No commit follows: the face reads the edit row, so a knob shows its new value before the
    // audio side has it.
    Edit()[GainModule::kGain].SetValue(0.56);
    const SteppedFace knob = module.Describe(1, false);
    EXPECT_EQ(knob.kind, VoderirModule::ParameterFace::knobLabel);
    EXPECT_EQ(knob.caption, "GAIN");
    EXPECT_EQ(knob.text, "-12dB");
    EXPECT_EQ(knob.steps, 51);
    EXPECT_FLOAT_EQ(knob.value, 0.56f);
    EXPECT_FLOAT_EQ(knob.highest, 1.0f);
    SecretTexture face;
    module.DrawParameter(1, &face, false);
    EXPECT_TRUE(face.ContainsText("GAIN"));
    EXPECT_TRUE(face.ContainsText("-12dB")) << "the value inside the captioned knob";

    // An index past the module's two parameters gives a placeholder face, not a failure.
    const SteppedFace other = module.Describe(5, false);
    EXPECT_EQ(other.caption, "...");
    EXPECT_TRUE(other.text.empty());
    EXPECT_EQ(other.steps, 0);
}

TEST_F(GainFixture, TheAppliedGainGlidesOnePolePerFrame)
{
    Process()[GainModule::kGain].SetValue(1.0); // +10 dB
    // The gain starts at 1 and covers 2% of the remaining distance per frame. With a target of
    // 3.1623, one frame gives 1 + 0.02 × 2.1623 = 1.0432, and after 100 frames it is about 2.875.
    const double target = DBToGain(10.0f, -100.0f);
    int done = 0;
    // The counts are totals, so they must rise: the loop runs just the frames still missing.
    for (int n : { 1, 10, 100, 400 })
    {
        RunFrames(n - done);
        done = n;
        EXPECT_NEAR(module.GetSmoothedGain(), target - (target - 1.0) * std::pow(0.98, n), 1e-9) << n;
    }
}

TEST_F(GainFixture, SwitchedOffTheFramePassesWhileTheGainGlidesBackToUnity)
{
    AddVoice(0.5f);
    Process()[GainModule::kGain].SetValue(1.0);
    // 50 frames reach about 2.37, far enough from 1 for the way back to be visible.
    RunFrames(50);
    const double reached = module.GetSmoothedGain();
    ASSERT_GT(reached, 2.0);

    Process()[GainModule::kEnable].SetValue(0.5); // 0.5 or less is off
    const VoderirFrame* out = module.ProcessFrame(&frame);
    // Off means a target of 1, not a jump to it: 2.375 becomes about 2.347 in the first frame.
    EXPECT_NEAR(module.GetSmoothedGain(), 0.98 * reached + 0.02, 1e-12);
    // The module hands out a frame of its own even when off, so the input can serve as the
    // reference. The level stays at 0.5, which shows that the floor of 1.0 is skipped as well.
    ASSERT_NE(out, &frame);
    const auto& v = out->voices.voices[0];
    EXPECT_EQ(v.strike, frame.voices.voices[0].strike);
    EXPECT_EQ(v.Level(), 0.5f);
    EXPECT_EQ(v.harmonics[3].amplitude, frame.voices.voices[0].harmonics[3].amplitude);

    SignalBuffer audio(4);
    audio.AsMono()->samples[0] = 1.0f;
    module.ProcessAudio(audio, out); // the audio still follows the glide
    // The mono block has been replaced by a stereo one, so the payload is fetched again after the
    // call.
    EXPECT_FLOAT_EQ(static_cast<StereoBlock*>(audio.payload)->left[0], float(module.GetSmoothedGain()));
    RunFrames(1000);
    EXPECT_NEAR(module.GetSmoothedGain(), 1.0, 1e-6);
    audio.Clear();
}

TEST_F(GainFixture, VoicesScaleByTheRootAfterTheFloorAndHarmonicsByTheGain)
{
    AddVoice(0.5f);
    AddVoice(4.0f);
    frame.voices.voices[1].strike = 100.0f;
    Process()[GainModule::kGain].SetValue(0.5); // -15 dB
    RunFrames(30);
    // The 31st step towards 0.1778, leaving g near 0.617 and its root s near 0.786. The quiet
    // voice is raised from 0.5 to 1.0 and then scaled to 0.786; the loud one goes from 4 to 3.14,
    // and the strikes from 80 and 100 to 62.9 and 78.6.
    const VoderirFrame* out = module.ProcessFrame(&frame);
    const double g = module.GetSmoothedGain();
    const float s = float(std::sqrt(g));

    const auto& quiet = out->voices.voices[0];
    const auto& loud = out->voices.voices[1];
    EXPECT_FLOAT_EQ(quiet.Level(), s); // the floor of 1.0 comes first
    EXPECT_FLOAT_EQ(loud.Level(), 4.0f * s);
    EXPECT_FLOAT_EQ(quiet.strike, 80.0f * s);
    EXPECT_FLOAT_EQ(loud.strike, 100.0f * s);
    for (int h : { 0, 10 })
    {
        // Harmonics take the full gain, not its root; frequency, pitch and brightness must come
        // through untouched.
        EXPECT_FLOAT_EQ(loud.harmonics[h].amplitude, frame.voices.voices[1].harmonics[h].amplitude * float(g));
        EXPECT_FLOAT_EQ(loud.harmonics[h].smoothedAmplitude,
                        frame.voices.voices[1].harmonics[h].smoothedAmplitude * float(g));
        EXPECT_EQ(loud.harmonics[h].frequency, frame.voices.voices[1].harmonics[h].frequency);
    }
    EXPECT_EQ(loud.Pitch(), frame.voices.voices[1].Pitch());
    EXPECT_EQ(loud.Brightness(), frame.voices.voices[1].Brightness());
    EXPECT_EQ(loud.levelHistory.Ago(1), frame.voices.voices[1].levelHistory.Ago(1)); // only the newest
}

TEST_F(GainFixture, AFreshModulePassesAudioAndLevelsAtTheFloorUnchanged)
{
    AddVoice(2.0f);
    const VoderirFrame* out = module.ProcessFrame(&frame);
    // Equality is exact because the default knob, 0.8, aims at the gain of 1 the glide starts
    // from. The level of 2 lies above the floor, so that changes nothing either.
    EXPECT_EQ(out->voices.voices[0].Level(), 2.0f);
    EXPECT_EQ(out->voices.voices[0].strike, 80.0f);

    SignalBuffer audio(128);
    MonoBlock* mono = audio.AsMono();
    for (int k = 0; k < 128; ++k)
        mono->samples[k] = 0.25f * std::sin(0.1f * float(k));
    module.ProcessAudio(audio, out);
    // The payload is cast by hand below, so the test has to stop here if the kind is not stereo.
    ASSERT_EQ(audio.kind, Stereo);
    const auto* stereo = static_cast<const StereoBlock*>(audio.payload);
    for (int k = 0; k < 128; ++k)
    {
        EXPECT_EQ(stereo->left[k], 0.25f * std::sin(0.1f * float(k)));
        EXPECT_EQ(stereo->right[k], stereo->left[k]);
    }
    audio.Clear();
}

TEST_F(GainFixture, MonoInGivesEqualScaledStereoAndTheMeterReadsTheSum)
{
    Process()[GainModule::kGain].SetValue(0.5);
    RunFrames(20);
    const float g = float(module.GetSmoothedGain());

    SignalBuffer audio(128);
    for (float& s : audio.AsMono()->samples)
        s = 0.5f;
    module.ProcessAudio(audio, &frame);
    const auto* stereo = static_cast<const StereoBlock*>(audio.payload);
    for (int k : { 0, 64, 127 })
    {
        EXPECT_FLOAT_EQ(stereo->left[k], 0.5f * g);
        EXPECT_FLOAT_EQ(stereo->right[k], 0.5f * g);
    }
    // Both channels carry 0.5 × g, so their sum is g. The meter uses the knob's scale in reverse,
    // (dB + 40) / 50: g is about 0.727 here, or -2.77 dB, and reads about 0.745.
    EXPECT_NEAR(module.GetMeter(), (20.0 * std::log10(double(g)) + 40.0) / 50.0, 1e-5);

    // With no samples the meter falls to a finite floor: (-100 + 40) / 50 = -1.2.
    SignalBuffer empty(0);
    empty.AsMono();
    module.ProcessAudio(empty, &frame);
    EXPECT_FLOAT_EQ(module.GetMeter(), -1.2f); // -100 dB
    audio.Clear();
    empty.Clear();
}

TEST_F(GainFixture, StateTextSavesBothKeysAndRestores)
{
    ByteBuffer writer;
    ASSERT_TRUE(module.Save(writer, nullptr));
    EXPECT_EQ(Text(writer), "enable : 1.00\ngain : 0.80\n");

    struct Case
    {
        const char* body;
        float enable, gain;
    };
    const Case cases[] = {
        { "gain : 0.50\n", 1.0f, 0.5f },                      // on at -15 dB
        { "enable : 0.00\nvolume : 0.1\ngain : 0.25\n", 0.0f, 0.25f }, // unknown keys ignored
        { "gain : loud\n", 1.0f, 0.8f },                     // not a number: the default stays
        { "gain : 7\n", 1.0f, 1.0f },                        // clamped
        { "", 1.0f, 0.8f },
    };
    int slot = 20;
    for (const auto& c : cases)
    {
        // Data() passes a plain pointer into this object's tree, so the state must outlive the
        // constructor call below. A new slot per case keeps one case's values out of the next.
        StateText state(c.body);
        GainProcessor restored(host, ++slot, state.Data());
        EXPECT_FLOAT_EQ(host.GetRenderModulations(slot)[0].Value(), c.enable) << c.body;
        EXPECT_FLOAT_EQ(host.GetRenderModulations(slot)[1].Value(), c.gain) << c.body;
    }

    StateText half("gain : 0.50\n");
    GainProcessor restored(host, 40, half.Data());
    // The constructor filled the edit row; without the commit the glide would not see the restored
    // 0.5. 2000 frames then bring it to -15 dB, 10^-0.75.
    host.Commit(40);
    for (int i = 0; i < 2000; ++i)
        restored.Module().ProcessFrame(&frame);
    EXPECT_NEAR(restored.Module().GetSmoothedGain(), std::pow(10.0, -0.75), 1e-6);
}

TEST_F(GainFixture, ACabledGainIsSavedAsACableAndReconnected)
{
    host.Connect(4, 2, kSlot, GainModule::kGain);
    ByteBuffer writer;
    module.Save(writer, nullptr);
    StateText state(Text(writer));
    // Forgetting the first connection ensures that the one found below was made by the restored
    // processor, in slot 30.
    host.connections.clear();
    GainProcessor restored(host, 30, state.Data());
    ASSERT_EQ(host.connections.size(), 1u);
    EXPECT_EQ(host.connections[0].srcHost, 4);
    EXPECT_EQ(host.connections[0].srcParameter, 2);
    EXPECT_EQ(host.connections[0].dstHost, 30);
    EXPECT_EQ(host.connections[0].dstParameter, GainModule::kGain);
}

TEST_F(GainFixture, TheAudioStepsAllocateNothing)
{
    AddVoice(0.5f);
    frame.controllers.assign(40, { 7, 100 });
    Process()[GainModule::kGain].SetValue(0.3);
    SignalBuffer audio(128);
    audio.AsMono();
    // The watch starts after the set-up, which may allocate. The first pass still turns the mono
    // block into stereo, and the frames carry 40 controllers, so both the conversion and the frame
    // copy have to manage without the heap.
    allocation_counter::ScopedAllocationWatch watch;
    for (int i = 0; i < 10; ++i)
        module.ProcessAudio(audio, module.ProcessFrame(&frame));
    EXPECT_EQ(watch.Count(), 0);
    audio.Clear();
}

// 1 cm of drag to the right at 80 dpi raises the gain knob by a tenth of its range.
TEST_F(GainFixture, TheGainKnobOnThePanelFollowsADrag)
{
    const Sprite panel(100, 300);
    alignas(64) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage);
    const float before = Edit()[GainModule::kGain].scale;
    MouseState mouse;
    mouse.mx = 50;
    // The knob spans 0.3 to 0.6 of the panel's height, 90 to 180 pixels, so this is its centre.
    mouse.my = 135;
    mouse.pressed = mouse.justPressed = 1;
    // Two passes are needed: the first takes hold of the knob under the press, the second moves it
    // by dx.
    module.DrawControls(panel, mouse, page);
    mouse.justPressed = 0;
    mouse.dragging = 1;
    mouse.dx = 31;
    module.DrawControls(panel, mouse, page);
    // 80 dpi is 31.5 pixels per centimetre, so 31 pixels are 0.984 cm and add 0.0984. From 0.8
    // that ends near 0.898, short of the clamp at 1.
    EXPECT_NEAR(Edit()[GainModule::kGain].scale, before + 31.0f / (80.0f / 2.54f) / 10.0f, 1e-4f);
    bool registered = false;
    for (const WidgetRecord& w : module.GetAPI().GetWidgets())
        registered = registered || w.parameter == GainModule::kGain;
    EXPECT_TRUE(registered);
}
