// The FM engine on MIDI buffers: pitch, texts, voice choice, releases, hold and controllers.
#include "SynthTestRig.h"

#include "modules/synths/engines/DX10.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace synth_tests;
using juce::MidiMessage;

// The carrier step dcar covers a phase range of 2 per cycle, so the frequency is dcar x rate / 2.
// At 440 Hz and 44100 the step is about 0.01995.
TEST(DX10Engine, ProgramZeroPlaysNote69At440Hz)
{
    DX10 dx;
    EXPECT_STREQ(DX10::FactoryProgram(0).name, "E.Piano Pad");
    dx.NoteOn(69, 100);
    EXPECT_NEAR(dx.GetVoice(0).dcar * 44100.0 / 2.0, 440.0, 0.01); // the phase runs from -1 to 1
    // The new rate is used by the next note. It takes voice 1 because voice 0 is still sounding,
    // and note 81 lies an octave above 69, hence 880 Hz.
    dx.SetSampleRate(48000.0f);
    dx.NoteOn(81, 100);
    EXPECT_NEAR(dx.GetVoice(1).dcar * 48000.0 / 2.0, 880.0, 0.02);
}

TEST(DX10Engine, ParameterTexts)
{
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Parameter 11 spreads 0..1 over -3..3 and parameter 12 over -100..100. The two cases of 15
    // fit 25 x value squared: 0.5 gives 6.25.
    for (const Case& c : { Case { 11, 0.0f, "-3" }, Case { 11, 1.0f, "3" }, Case { 11, 0.5f, "0" },
                           Case { 12, 0.0f, "-100" }, Case { 12, 1.0f, "100" }, Case { 15, 1.0f, "25.00" },
                           Case { 15, 0.5f, "6.25" }, Case { 3, 0.23f, "2" }, Case { 4, 1.0f, "0.750" },
                           Case { 4, 0.6f, "0.333" }, Case { 4, 0.7f, "0.500" }, Case { 4, 0.184f, "0.007" }, Case { 0, 0.5f, "50" } })
        EXPECT_EQ(DX10::DisplayText(c.index, c.value), c.text) << c.index << " " << c.value;

    DX10 dx;
    EXPECT_EQ(dx.GetParameterName(0), "attack");
    EXPECT_EQ(dx.GetParameterName(15), "lfo rate");
    // An index past the end is answered with the name of parameter 15.
    EXPECT_EQ(dx.GetParameterName(40), "lfo rate");
    EXPECT_EQ(dx.GetParameterLabel(12), "cents");
    EXPECT_EQ(dx.GetParameterLabel(11), "");
    EXPECT_EQ(dx.GetParameterDisplay(15), "6.25");
    EXPECT_EQ(dx.CanDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(dx.CanDo("sendVstEvents"), -1);
}

TEST(DX10Engine, ProgramsAndCopies)
{
    DX10 dx;
    char name[24];
    // Programs run from 0 to 21; index 22 is refused by the name lookup, the copy and the program
    // change alike.
    EXPECT_TRUE(dx.GetProgramNameIndexed(0, 21, name));
    EXPECT_STREQ(name, "Scratch");
    EXPECT_FALSE(dx.GetProgramNameIndexed(0, 22, name));
    EXPECT_FALSE(dx.CopyProgram(22));

    Render(dx, Midi({ MidiMessage::programChange(1, 22) }), 1);
    EXPECT_EQ(dx.GetCurrentProgram(), 0);
    Render(dx, Midi({ MidiMessage::programChange(1, 7) }), 1);
    EXPECT_EQ(dx.GetCurrentProgram(), 7);
    dx.SetParameter(0, 0.9f);
    EXPECT_TRUE(dx.CopyProgram(3));
    dx.SetProgram(3);
    // The 0.9 was set while program 7 was current, so reading it under program 3 shows that the
    // copy carried the edited value.
    EXPECT_FLOAT_EQ(dx.GetParameter(0), 0.9f);
    dx.GetProgramName(name);
    EXPECT_STREQ(name, "Harp");
}

TEST(DX10Engine, NinthNoteTakesTheQuietestVoice)
{
    DX10 dx;
    juce::MidiBuffer eight;
    // Velocities fall from 100 to 30, so note 67 in voice 7 is the softest.
    for (int i = 0; i < 8; ++i)
        eight.addEvent(MidiMessage::noteOn(1, 60 + i, uint8_t(100 - 10 * i)), 0);
    Render(dx, eight, 4);
    EXPECT_EQ(dx.GetActiveVoices(), 8);
    Render(dx, Midi({ MidiMessage::noteOn(1, 90, uint8_t(100)) }), 1);
    EXPECT_EQ(dx.GetVoice(7).note, 90); // the softest note had the lowest env

    // Equal envs: the lower voice number.
    DX10 same;
    // Equal velocities started together decay in step, which leaves a tie for the ninth note to
    // break.
    juce::MidiBuffer equal;
    for (int i = 0; i < 8; ++i)
        equal.addEvent(MidiMessage::noteOn(1, 60 + i, uint8_t(80)), 0);
    Render(same, equal, 1);
    Render(same, Midi({ MidiMessage::noteOn(1, 90, uint8_t(80)) }), 1);
    EXPECT_EQ(same.GetVoice(0).note, 90);
}

TEST(DX10Engine, ReleasesHoldAndControllers)
{
    DX10 dx;
    dx.SetProgram(9); // FM Trumpet: no decay while held
    Render(dx, Midi({ MidiMessage::noteOn(1, 60, uint8_t(100)) }), 1);
    // With a steady envelope while the key is down, any later fall must come from the release.
    const float held = dx.GetVoice(0).env;
    Render(dx, {}, 20);
    EXPECT_FLOAT_EQ(dx.GetVoice(0).env, held);

    // A note-on with velocity 0 releases like a note-off.
    Render(dx, Midi({ MidiMessage::noteOn(1, 60, uint8_t(0)) }), 1);
    EXPECT_FLOAT_EQ(dx.GetVoice(0).catt, 1.0f);
    Render(dx, {}, 400);
    EXPECT_EQ(dx.GetActiveVoices(), 0);
    EXPECT_TRUE(Render(dx, {}, 2).Silent());

    // Hold: the note-off marks the voice, later note-offs leave it alone.
    Render(dx, Midi({ MidiMessage::controllerEvent(1, 64, 127), MidiMessage::noteOn(1, 62, uint8_t(100)),
                      MidiMessage::noteOff(1, 62) }),
           1);
    // MIDI notes end at 127, so no later note-off can match a voice marked 128. That is why the
    // one for 62 below changes nothing.
    EXPECT_EQ(dx.GetVoice(0).note, 128);
    Render(dx, Midi({ MidiMessage::controllerEvent(1, 64, 0), MidiMessage::noteOff(1, 62) }), 1);
    EXPECT_FLOAT_EQ(dx.GetVoice(0).cdec, 1.0f); // clearing the hold released nothing
    // Controller 123 lets every voice die away by 0.99 a sample.
    Render(dx, Midi({ MidiMessage::controllerEvent(1, 123, 0) }), 1);
    EXPECT_FLOAT_EQ(dx.GetVoice(0).cdec, 0.99f);
    EXPECT_FALSE(dx.IsHolding());
    // At 0.99 a sample a voice loses 60 dB in about 688 samples, so far fewer blocks are needed
    // than for the release above.
    Render(dx, {}, 10);
    EXPECT_EQ(dx.GetActiveVoices(), 0);
}

TEST(DX10Engine, PitchWheelChangesOnlyLaterNotes)
{
    DX10 dx;
    Render(dx, Midi({ MidiMessage::noteOn(1, 69, uint8_t(100)) }), 1);
    const float before = dx.GetVoice(0).dcar;
    Render(dx, Midi({ MidiMessage::pitchWheel(1, 16383), MidiMessage::noteOn(1, 69, uint8_t(100)) }), 1);
    EXPECT_FLOAT_EQ(dx.GetVoice(0).dcar, before);
    // The wheel fully up raises the new note by two semitones, a ratio of about 1.1225, while
    // voice 0 keeps the step it started with.
    EXPECT_NEAR(dx.GetVoice(1).dcar / before, std::pow(2.0, 2.0 / 12.0), 1e-4);
    Render(dx, Midi({ MidiMessage::pitchWheel(1, 0) }), 1);
    // Fully down is 8192 steps below the centre: 1 - 0.1091 = 0.8909, two semitones lower.
    EXPECT_NEAR(dx.GetPitchBend(), 1.0 - 8192 * 0.000013318, 1e-6);
}

TEST(DX10Engine, SilenceIsExactZerosAndMidiAloneIsRendered)
{
    DX10 dx;
    const Output quiet = Render(dx, {}, 3);
    EXPECT_TRUE(quiet.Silent());
    const Output played = Render(dx, Midi({ MidiMessage::noteOn(1, 60, uint8_t(100)) }), 2);
    EXPECT_FALSE(played.Silent());
    // Both channels carry the same samples exactly, so no tolerance is needed.
    EXPECT_EQ(played.left, played.right);
}
