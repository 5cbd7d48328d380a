/*
 * Sends notes through the transposer and checks the shifted whole notes and pitches, when a
 * running note restarts, and which notes are refused. Octaves, semitones and cents are set as knob
 * values from 0 to 1, and the helpers below turn a wanted shift into such a value. The shift adds
 * to the exact pitch, while the whole note comes from rounding the complete shift, cents included.
 * A change of that whole note gives the voice a new id; a smaller change only moves its pitch.
 * State text, panel faces and extreme values are covered as well.
 */
#include "NoteModuleRig.h"

#include "modules/notes/TransposeModule.h"
#include "modules/notes/TransposeProcessor.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace note_tests;

namespace
{
// Knob values that give a shift: the inverse of floor(v x (steps - 1) + lowest + 0.5).
double SemitonesValue(int s) { return (s + 12) / 24.0; }
// 30 cents is 0.8, which reads back as floor(0.8 x 100 - 50 + 0.5) = 30. The range is -50 to 50.
double CentsValue(int c) { return (c + 50) / 100.0; }
// One octave up is 0.75, which reads back as floor(0.75 x 4 - 2 + 0.5) = 1. The range is -2 to 2.
double OctavesValue(int o) { return (o + 2) / 4.0; }

struct TransposeFixture : NoteModuleFixture<TransposeModule>
{
    // Edit changes the edit side alone. Set comes last because it brings the whole shift to the
    // processing side, so no frame runs with half of it.
    void Shift(int octaves, int semitones, int cents, bool on = true)
    {
        host.Edit(TransposeModule::kOctaves).SetValue(OctavesValue(octaves));
        host.Edit(TransposeModule::kSemitones).SetValue(SemitonesValue(semitones));
        host.Edit(TransposeModule::kCents).SetValue(CentsValue(cents));
        host.Set(TransposeModule::kSwitch, on ? 1.0 : 0.0);
    }
    // Hides the fixture's Run and dereferences its result, so that a frame's notes can be read
    // directly.
    const VoderirFrame& Run() { return *NoteModuleFixture::Run(); }
};
}

TEST_F(TransposeFixture, DefaultsPassNotesOffAndDropAnOctaveWhenSwitchedOn)
{
    EXPECT_EQ(module->Describe(TransposeModule::kSemitones, false)->text, "0");
    EXPECT_EQ(module->Describe(TransposeModule::kCents, false)->text, "0");
    EXPECT_EQ(module->Describe(TransposeModule::kOctaves, false)->text, "-1");
    EXPECT_EQ(host.GetParameterFlags(0, TransposeModule::kSwitch), 4);

    source.Start(3001, 60.0f, 100.0f);
    const VoderirFrame& off = Run();
    EXPECT_EQ(Notes(off), (std::vector<int> { 60 }));
    EXPECT_NE(off.voices.voices[0].id, 3001); // renumbered even when off
    EXPECT_EQ(off.voices.voices[0].age, 1);

    host.Set(TransposeModule::kSwitch, 1.0);
    const VoderirFrame& on = Run();
    // The default octave of -1 shows only now: 60 - 12 = 48.
    EXPECT_EQ(Notes(on), (std::vector<int> { 48 }));
    EXPECT_FLOAT_EQ(on.voices.voices[0].Pitch(), 48.0f);
}

TEST_F(TransposeFixture, ShiftsMapNotesAndPitchesAndTheWholeNoteIncludesTheCents)
{
    struct Case
    {
        int octaves, semitones, cents;
        float pitch;
        int note;
        float shifted;
    };
    // A half rounds up, whatever the sign of the shift. 50 cents on 60 is 60.5 and gives 61, while
    // 49 cents gives 60. -50 cents is 59.5 and gives 60 again. Two octaves, 12 semitones and 50
    // cents make 96.5 and give 97.
    const Case cases[] = {
        { 0, 7, 0, 60.3f, 67, 67.3f },  { 0, 0, 50, 60.0f, 61, 60.5f }, { 0, 0, 49, 60.0f, 60, 60.49f },
        { 2, 12, 50, 60.0f, 97, 96.5f }, { 0, 0, -50, 60.0f, 60, 59.5f }, { -2, -12, -50, 60.0f, 24, 23.5f },
    };
    int id = 4000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.octaves << " " << c.semitones << " " << c.cents);
        source = FrameSource();
        Shift(c.octaves, c.semitones, c.cents);
        // The note is set apart from the pitch: with a pitch of 60.3 the result has to be note 67
        // from 60, but pitch 67.3.
        source.Start(++id, c.pitch, 100.0f).note = 60;
        const VoderirFrame& out = Run();
        ASSERT_EQ(Notes(out), (std::vector<int> { c.note }));
        EXPECT_NEAR(out.voices.voices[0].Pitch(), c.shifted, 1e-4f);
        EXPECT_NE(out.voices.voices[0].id, id);
        source.End(id);
        EXPECT_EQ(Run().voices.numVoices, 0);
    }
}

TEST_F(TransposeFixture, AWholeNoteChangeRestartsInTheSameFrameWhileCentsOnlyMoveThePitch)
{
    Shift(0, 7, 0);
    source.Start(3001, 60.0f, 90.0f);
    // Copied as a number, so that it still names the first voice after later frames.
    const int first = Run().voices.voices[0].id;
    Run();

    // 7 semitones and 30 cents make 7.3, which still rounds to 7, so the voice goes on and only
    // its pitch moves.
    host.Set(TransposeModule::kCents, CentsValue(30));
    const VoderirFrame& cents = Run();
    ASSERT_EQ(Notes(cents), (std::vector<int> { 67 }));
    EXPECT_EQ(cents.voices.voices[0].id, first);
    EXPECT_NEAR(cents.voices.voices[0].Pitch(), 67.3f, 1e-4f);

    // The cents are still 30: 5.3 rounds to 5, which gives 65 and, as the whole note differs, a
    // new voice.
    host.Set(TransposeModule::kSemitones, SemitonesValue(5));
    const VoderirFrame& moved = Run();
    ASSERT_EQ(Notes(moved), (std::vector<int> { 65 }));
    EXPECT_NE(moved.voices.voices[0].id, first);
    EXPECT_EQ(moved.voices.voices[0].age, 1);
    EXPECT_FLOAT_EQ(moved.voices.voices[0].strike, 90.0f); // the restart strikes at the input's level

    host.Set(TransposeModule::kSwitch, 0.0); // the switch is a change of whole note too
    EXPECT_EQ(Notes(Run()), (std::vector<int> { 60 }));
}

TEST_F(TransposeFixture, AtMostEightVoicesAndShiftedNotesOutsideTheRangeNeverSound)
{
    for (int i = 0; i < 9; ++i)
        source.Start(3001 + i, 50.0f + float(i), 100.0f);
    EXPECT_EQ(Run().voices.numVoices, 8);
    source.End(3001);
    EXPECT_EQ(Notes(Run()), (std::vector<int> { 51, 52, 53, 54, 55, 56, 57 })); // the ninth stays silent

    source = FrameSource();
    // A shift of -36 takes note 40 down to 4, where it is refused.
    Shift(-2, -12, 0);
    source.Start(3101, 40.0f, 100.0f);
    EXPECT_EQ(Run().voices.numVoices, 0);
    // The shift is now -24 and would give 16, but the decision made at the note's start stands.
    host.Set(TransposeModule::kSemitones, SemitonesValue(0));
    EXPECT_EQ(Run().voices.numVoices, 0); // refused for its whole life
}

TEST_F(TransposeFixture, StateTextRoundTripsInKeyOrderAndClampsBadValues)
{
    Shift(1, -3, 20);
    ByteBuffer writer;
    ASSERT_TRUE(module->Save(writer, nullptr));
    // -3 semitones is 9 / 24 = 0.375 and is written as 0.38. Reading it gives floor(0.38 x 24 - 12
    // + 0.5) = -3, so two decimals are enough to find the same step again.
    EXPECT_EQ(Text(writer), "semitones : 0.38\ncents : 0.70\noctaves : 0.75\nswitch : 1.00\n");

    module = Make(Text(writer));
    EXPECT_EQ(module->Describe(TransposeModule::kSemitones, false)->text, "-3");
    EXPECT_EQ(module->Describe(TransposeModule::kCents, false)->text, "+20");
    EXPECT_EQ(module->Describe(TransposeModule::kOctaves, false)->text, "+1");

    // Numbers beyond 0 to 1 are clamped to the ends of the knob, +12 and -2. The switch as a
    // nested block and the unknown key at the end must not upset the other values.
    module = Make("semitones : 99999\ncents : loud\noctaves : -7\nswitch : Cable {\nhost : 64\nparameter : 2\n}\n"
                  "transpose : 1\n");
    EXPECT_EQ(module->Describe(TransposeModule::kSemitones, false)->text, "+12");
    EXPECT_EQ(module->Describe(TransposeModule::kCents, false)->text, "0") << "no number: the default stays";
    EXPECT_EQ(module->Describe(TransposeModule::kOctaves, false)->text, "-2");
}

TEST_F(TransposeFixture, FacesAndPanel)
{
    struct Case
    {
        int parameter;
        const char* caption;
        int steps;
    };
    // The step counts include both ends and zero: -12 to 12 is 25, -50 to 50 is 101, and -2 to 2
    // is 5.
    for (const Case& c : { Case { 1, "SEMITONES", 25 }, Case { 2, "CENTS", 101 }, Case { 3, "OCTAVES", 5 } })
    {
        const auto face = module->Describe(c.parameter, true);
        ASSERT_TRUE(face.has_value());
        EXPECT_EQ(face->caption, c.caption);
        EXPECT_EQ(face->steps, c.steps);
        EXPECT_TRUE(face->focused);
    }
    EXPECT_EQ(module->Describe(7, false)->kind, VoderirModule::ParameterFace::powerSwitch);
    // Connecting parameter 7 changes its face from a switch to a knob label, as the switch is then
    // no longer set by hand.
    host.Connect(5, 0, 0, 7);
    EXPECT_EQ(module->Describe(7, false)->kind, VoderirModule::ParameterFace::knobLabel);
    EXPECT_FALSE(module->Describe(0, false).has_value());
    EXPECT_FALSE(module->Describe(4, false).has_value());

    const PanelAppearance a = module->Apperance();
    EXPECT_EQ(a.width, 2.0f);
    EXPECT_EQ(a.switchStyle, 3);
    const Sprite panel(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    module->DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    // The power switch of the base, then the three knobs as working widgets.
    std::vector<int> widgets;
    for (const auto& w : host.widgets)
        widgets.push_back(w.parameter);
    EXPECT_EQ(widgets, (std::vector<int> { TransposeModule::kSwitch, 1, 2, 3 }));

    TransposeProcessor processor(host, 7, LoadData {});
    EXPECT_EQ(std::string(processor.GetName()), "Transposer");
    EXPECT_EQ(std::string(TransposeProcessor::kDescription), "Transpose notes in octaves, semitones and cents");
}

TEST_F(TransposeFixture, HostileFramesAndKnobValuesGiveSaneNotesWithoutAllocating)
{
    const std::vector<VoderirFrame> frames = HostileFrames();
    const double values[] = { std::nan(""), 1e300, -1e300, 0.5, 1.0 };
    allocation_counter::ScopedAllocationWatch watch;
    for (int round = 0; round < 40; ++round)
    {
        // Writes straight to the processing side, past the clamping that a state text goes
        // through. The index moves on by one each round, so in 40 rounds each parameter gets each
        // of the five values eight times. In round 0, parameters 1, 2 and 3 take entries 1, 2 and
        // 3, and parameter 7 takes entry 2.
        for (int p : { 1, 2, 3, 7 })
            host.GetProcessModulations(0)[p].scale = float(values[(round + p) % 5]);
        for (const VoderirFrame& f : frames)
            ExpectSane(module->ProcessFrame(&f));
    }
    // The frames were built before the watch began, so the count covers the processing and its
    // checks.
    EXPECT_EQ(watch.Count(), 0);
}
