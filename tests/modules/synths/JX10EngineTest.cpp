// The subtractive engine on MIDI buffers: periods, texts, voice modes, glide, bends and controllers.
#include "SynthTestRig.h"

#include "modules/synths/engines/JX10.h"

#include <gtest/gtest.h>

using namespace synth_tests;
using juce::MidiMessage;

namespace
{
// The engine on preset 0 with some parameters changed.
struct Engine : JX10
{
    // The pairs go through SetParameter in the order listed, before the test renders anything, so
    // a note's very first block already hears them. With an empty list the engine stays as its
    // default constructor leaves it.
    explicit Engine(std::initializer_list<std::pair<int, float>> changes = {})
    {
        for (const auto& [i, v] : changes)
            SetParameter(i, v);
    }
};

juce::MidiBuffer On(int channel, int note, int velocity = 100)
{
    // The cast picks the overload that takes a velocity from 0 to 127; juce also has one taking a
    // float from 0 to 1, and a plain int would fit both equally well.
    return Midi({ MidiMessage::noteOn(channel, note, uint8_t(velocity)) });
}
juce::MidiBuffer Off(int note)
{
    return Midi({ MidiMessage::noteOff(1, note) });
}
}

TEST(JX10Engine, Note69HasAHalfPeriodOf50Samples)
{
    Engine jx;
    Render(jx, On(1, 69), 1);
    // Periods are held as half periods in samples: 44100 / (2 * 440) = 50.11. The next check turns
    // the same number back into a frequency.
    EXPECT_NEAR(jx.GetVoice(0).target, 50.11, 0.01);
    EXPECT_NEAR(44100.0 / (2.0 * jx.GetVoice(0).target), 440.0, 0.1);
}

TEST(JX10Engine, ParameterTexts)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Texts are compared with their padding, so a lost space fails. Neighbouring values may share
    // a text: 0.55 and 0.7 both read MONO, and parameter 20 shows 50 at both 0.25 and 0.75, with
    // PWM in front only at the lower one.
    for (const Case& c : { Case { 20, 0.25f, "PWM  50" }, Case { 20, 0.75f, "     50" }, Case { 10, 0.04f, "   OFF  " },
                           Case { 10, 0.75f, "50" }, Case { 3, 0.0f, "POLY    " }, Case { 3, 0.14f, "POLY    " },
                           Case { 3, 0.26f, "P-LEGATO" }, Case { 3, 0.4f, "P-GLIDE " }, Case { 3, 0.55f, "MONO    " },
                           Case { 3, 0.7f, "MONO    " }, Case { 3, 0.8f, "M-LEGATO" }, Case { 3, 1.0f, "M-GLIDE " },
                           Case { 0, 0.5f, "  75:25" }, Case { 1, 0.25f, "-12" }, Case { 2, 0.5f, "0.0" },
                           Case { 22, 0.0f, "-2" }, Case { 22, 1.0f, "2" }, Case { 23, 0.5f, "0.0" },
                           Case { 19, 0.81f, "5.312" }, Case { 5, 0.5f, "0.00" }, Case { 6, 0.555f, "55.5" } })
        EXPECT_EQ(JX10::DisplayText(c.index, c.value), c.text) << c.index << " " << c.value;
    Engine jx;
    EXPECT_EQ(jx.GetParameterName(0), "osc mix");
    EXPECT_EQ(jx.GetParameterName(30), "tuning");
    EXPECT_EQ(jx.GetParameterLabel(1), "semi ");
    EXPECT_EQ(jx.GetParameterLabel(30), "% ");
}

TEST(JX10Engine, PresetsAreCompleteAndNamed)
{
    for (int i = 0; i < JX10::numPresets; ++i)
    {
        const JX10::Preset& p = JX10::FactoryPreset(i);
        EXPECT_GT(std::strlen(p.name), 0u) << i;
        // The texts above show this parameter as 0.0 at 0.5, so every preset must keep it centred.
        EXPECT_FLOAT_EQ(p.values[23], 0.5f) << p.name;
        for (float v : p.values)
        {
            EXPECT_GE(v, 0.0f) << p.name;
            EXPECT_LE(v, 1.0f) << p.name;
            // Values have to be whole hundredths: 0.55 gives 55 and passes, while 0.555 gives
            // 55.5, half a step from the nearest integer.
            EXPECT_NEAR(v * 100.0f, std::round(v * 100.0f), 1e-3) << p.name;
        }
    }
    EXPECT_STREQ(JX10::FactoryPreset(13).name, "303 Saw Bass");
    EXPECT_FLOAT_EQ(JX10::FactoryPreset(13).values[6], 0.55f);
    EXPECT_STREQ(JX10::FactoryPreset(44).name, "Squelchy Frog");
    Engine jx;
    char name[24];
    // Preset 44 exists, as just checked, so 45 is the first index both calls must refuse.
    EXPECT_FALSE(jx.GetProgramNameIndexed(0, 45, name));
    EXPECT_FALSE(jx.CopyProgram(45));
}

TEST(JX10Engine, NinthPolyNoteTakesTheQuietestVoiceNotAttacking)
{
    Engine all;
    juce::MidiBuffer eight;
    for (int i = 0; i < 8; ++i)
        eight.addEvent(MidiMessage::noteOn(1, 60 + i, uint8_t(100)), 0);
    Render(all, eight, 1);
    Render(all, On(1, 90), 1);
    EXPECT_EQ(all.GetVoice(0).note, 90); // every voice attacking: voice 0

    Engine jx;
    Render(jx, eight, 200); // preset 0 has a fast attack: all decay to sustain
    // Notes 60 to 67 fill voices 0 to 7 in order, which puts 63 in voice 3. Sixty blocks of
    // release leave it quieter than the seven held notes, so the ninth note lands there.
    Render(jx, Off(63), 60);
    Render(jx, On(1, 90), 1);
    EXPECT_EQ(jx.GetVoice(3).note, 90);
}

TEST(JX10Engine, VelocityZeroAndNoteOffReleaseEveryChannel)
{
    Engine jx;
    Render(jx, Midi({ MidiMessage::noteOn(2, 60, uint8_t(100)), MidiMessage::noteOn(5, 60, uint8_t(100)) }), 1);
    // A note-on with velocity 0 counts as a note-off, and it comes on channel 3 although the notes
    // began on 2 and 5: release goes by note number alone.
    Render(jx, Midi({ MidiMessage::noteOn(3, 60, uint8_t(0)) }), 1);
    EXPECT_EQ(jx.GetVoice(0).envl, 0.0f);
    EXPECT_EQ(jx.GetVoice(1).envl, 0.0f);
    EXPECT_EQ(jx.GetVoice(0).note, 0);
}

TEST(JX10Engine, MonoStackChangesPitchWithoutRestartingTheEnvelope)
{
    Engine jx { { 3, 0.55f } }; // MONO
    ASSERT_EQ(jx.GetMode(), 4);
    Render(jx, On(1, 60), 30);
    const float first = jx.GetVoice(0).target;
    const float env = jx.GetVoice(0).env;
    Render(jx, On(1, 64), 1);
    EXPECT_EQ(jx.GetVoice(0).note, 64);
    EXPECT_EQ(jx.GetVoice(1).note, 60); // on the stack
    EXPECT_LT(jx.GetVoice(0).envl, 2.0f); // no new attack
    EXPECT_NEAR(jx.GetVoice(0).env, env, 0.05f);
    Render(jx, Off(64), 1);
    EXPECT_EQ(jx.GetVoice(0).note, 60);
    // The period equals the first note's target after a single block, so it was set in one step
    // and did not creep there.
    EXPECT_FLOAT_EQ(jx.GetVoice(0).period, first); // back without glide

    // Releasing the first key while the second sounds only takes it off the stack.
    Render(jx, On(1, 67), 1);
    Render(jx, Off(60), 1);
    EXPECT_EQ(jx.GetVoice(0).note, 67);
    EXPECT_GT(jx.GetVoice(0).envl, 0.0f);
    EXPECT_EQ(jx.GetVoice(1).note, 0);
    Render(jx, Off(67), 1);
    EXPECT_EQ(jx.GetVoice(0).envl, 0.0f);
}

TEST(JX10Engine, GlideModes)
{
    struct Case
    {
        float mode;
        bool firstGlides;  // a lone note after another starts from the last note's pitch
        bool heldGlides;   // a note played while another is held does
    };
    for (const Case& c : { Case { 0.0f, false, false }, Case { 0.26f, false, true }, Case { 0.4f, true, true },
                           Case { 1.0f, true, true } })
    {
        Engine jx { { 3, c.mode }, { 5, 0.5f } };
        Render(jx, On(1, 48), 2);
        Render(jx, Off(48), 2);
        Render(jx, On(1, 60), 1, 1);
        // In the mono modes the sounding note is in voice 0. In the poly modes the released 48
        // still occupies voice 0, so 60 starts in voice 1.
        const JX10::Voice& lone = jx.GetVoice(jx.GetMode() >= 4 ? 0 : 1);
        // 60 is an octave above 48, so a glide starts at about twice the target period and a
        // direct start at once the target; 1.5 separates the two.
        EXPECT_EQ(lone.period > lone.target * 1.5f, c.firstGlides) << c.mode;

        Render(jx, On(1, 36), 1, 1);
        int v = 0;
        while (v < 7 && jx.GetVoice(v).note != 36)
            ++v;
        // 36 lies two octaves below the held 60, so a glide starts at about a quarter of the
        // target period; 0.75 separates that from a direct start.
        EXPECT_EQ(jx.GetVoice(v).period < jx.GetVoice(v).target * 0.75f, c.heldGlides) << c.mode;
    }
}

TEST(JX10Engine, PitchWheelBendsOnlyItsChannelAlsoSoundingNotes)
{
    Engine jx;
    Render(jx, Midi({ MidiMessage::noteOn(2, 60, uint8_t(100)), MidiMessage::noteOn(3, 60, uint8_t(100)) }), 1);
    Render(jx, Midi({ MidiMessage::pitchWheel(3, 16383) }), 1);
    EXPECT_FLOAT_EQ(jx.GetPitchBend(2), 1.0f);
    // The bend is a factor on the period, so bending up makes it smaller: the full wheel is just
    // under 8 semitones here, about 0.63.
    EXPECT_NEAR(jx.GetPitchBend(3), std::pow(2.0, -8.0 * (16383.0 / 8192.0 - 1.0) / 12.0), 1e-6);
}

TEST(JX10Engine, HighNotesFallOctavesAndController123Silences)
{
    Engine jx { { 22, 1.0f } };
    Render(jx, On(1, 127), 1);
    // Note 127 is 12543.9 Hz, a half period of 1.76 samples at 44100, which is under the floor of
    // 3 even before parameter 22 raises it. Each octave down doubles the period until it clears
    // the floor; the detuned period below must clear it too.
    EXPECT_GE(jx.GetVoice(0).target, 3.0f);
    EXPECT_GE(jx.GetVoice(0).target * jx.GetDetune(), 3.0f);
    Render(jx, Midi({ MidiMessage::controllerEvent(1, 123, 0) }), 1);
    EXPECT_EQ(jx.GetActiveVoices(), 0);
    EXPECT_TRUE(Render(jx, {}, 2).Silent());
}

TEST(JX10Engine, VelocityOffShapesAsVelocity80)
{
    Engine off { { 10, 0.0f } };
    Engine at80 { { 10, 0.0f } };
    Render(off, On(1, 60, 20), 1);
    Render(at80, On(1, 60, 80), 1);
    EXPECT_FLOAT_EQ(off.GetVoice(0).lev, at80.GetVoice(0).lev);
    EXPECT_FLOAT_EQ(off.GetVoice(0).fc, at80.GetVoice(0).fc);
    // Only level and filter pretend velocity 80; this gain still follows the played velocity, 20 /
    // 127 = 0.157.
    EXPECT_FLOAT_EQ(off.GetVoice(0).velocityGain, 20.0f / 127.0f);
}

TEST(JX10Engine, SilenceIsExactZeros)
{
    Engine jx;
    EXPECT_TRUE(Render(jx, {}, 2).Silent());
    const Output played = Render(jx, On(1, 60), 4);
    EXPECT_FALSE(played.Silent());
    EXPECT_EQ(played.left, played.right);
}
