// The code module on note frames: how it holds, fades and admits notes, its state and its labels.
#include "TemporaryHomeEnvironment.h"
#include "modules/notes/NoteModuleRig.h"

#include "engine/VoderirEngine.h"
#include "modules/framework/CodeModule.h"
#include "modules/framework/CodeProcessor.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/ReleaseTime.h"
#include "render/SecretTexture.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace note_tests;

namespace
{
struct CodeFixture : NoteModuleFixture<CodeModule>
{
    // Gives the pitches consecutive ids in the order listed, so Chord(3001, { 60, 64 }) starts
    // 3001 and 3002. The tests end single notes by these ids.
    void Chord(int firstId, std::initializer_list<float> pitches, float level = 100.0f)
    {
        int id = firstId;
        for (float p : pitches)
            source.Start(id++, p, level);
    }
};
}

TEST_F(CodeFixture, StartsHoldingChordsWithTheSwitchOffAndItsFlagsSet)
{
    EXPECT_EQ(module->GetMode(), CodeModule::holdChord);
    EXPECT_FLOAT_EQ(float(host.Edit(CodeModule::kRelease).Value()), 0.7f);
    EXPECT_EQ(host.Edit(CodeModule::kSwitch).Value(), 0.0);
    EXPECT_EQ(host.GetParameterFlags(0, CodeModule::kSwitch), 4);
    const PanelAppearance look = module->Apperance();
    EXPECT_EQ(look.width, 5.0f);
    EXPECT_EQ(look.switchStyle, 3);
    EXPECT_EQ(look.colour, Color(0xFF000000));
}

TEST_F(CodeFixture, WithTheSwitchAtHalfOrBelowReleasedNotesEndInTheirFrame)
{
    // 0.5 itself still counts as off. With the switch off both modes behave alike: an ended note
    // is gone from the next frame, with no fade and no hold.
    for (int mode : { CodeModule::pianoType, CodeModule::holdChord })
        for (double s : { 0.0, 0.5 })
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " switch " << s);
            module = Make("kind : " + std::to_string(mode) + "\n");
            host.Set(CodeModule::kSwitch, s);
            // Drops the notes of the previous round, so the ids can be used again.
            source = FrameSource();
            Chord(3001, { 60.0f, 64.0f });
            EXPECT_EQ(Notes(*Run(5)), (std::vector<int> { 60, 64 }));
            source.End(3001);
            EXPECT_EQ(Ids(*Run()), (std::vector<int> { 3002 }));
            source.End(3002);
            EXPECT_EQ(Run()->voices.numVoices, 0);
            EXPECT_EQ(module->GetMeter(), 0.0f);
        }
}

// v = 0.5: 2500 ms for 60 dB, so a level of 100 reaches 1 (40 dB) after two thirds of it.
TEST_F(CodeFixture, PianoTypeFadesAReleasedNoteOverTheReleaseTimeOnItsNearestSemitone)
{
    module = Make("kind : 0\nrelease : 0.5\nswitch : 1\n");
    // Pitch 60.3 comes out as 60, and stays there while the note fades.
    source.Start(3001, 60.3f, 100.0f);
    Run(10);
    source.End(3001);
    const VoderirFrame* out = Run();
    ASSERT_EQ(out->voices.numVoices, 1);
    EXPECT_EQ(out->voices.voices[0].Pitch(), 60.0f);
    float last = out->voices.voices[0].Level();
    EXPECT_NEAR(module->GetMeter(), last / 127.0f, 1e-6f);
    // Starts at 1 because the frame that followed the note's end has been run already. The limit
    // of 5000 ends the loop if a note never fades out.
    int frames = 1;
    for (out = Run(); out->voices.numVoices == 1 && frames < 5000; out = Run(), ++frames)
    {
        EXPECT_LT(out->voices.voices[0].Level(), last);
        last = out->voices.voices[0].Level();
    }
    // Two thirds of 2500 ms is about 1667 ms, which at 2.9 ms a frame makes about 575 frames.
    EXPECT_NEAR(frames, 2.0 / 3.0 * 2500.0 / 2.9, 2.0);
}

TEST(CodeReleaseTime, AReleaseOfZeroEndsNotesForAnyFrameLengthAndFactorsStayInRange)
{
    // A release of zero wins over any frame length, even NaN or a negative one, so the factor is 0
    // and the note ends at once.
    for (float ms : { 0.0f, 2.9f, 1000.0f, NAN, -5.0f })
        EXPECT_EQ(ReleaseDecayFactor(ms, 0.0f), 0.0f) << ms;
    EXPECT_EQ(ReleaseDecayFactor(0.0f, 0.5f), 1.0f);
    // A frame as long as the whole release time falls by 60 dB, a factor of 0.001.
    EXPECT_NEAR(ReleaseDecayFactor(2500.0f, 0.5f), 0.001f, 1e-6f);
    // A negative frame length must not raise the level, so the factor stops at 1. A NaN length
    // gives 0, which ends the note instead of spreading NaN into its level.
    EXPECT_LE(ReleaseDecayFactor(-100.0f, 0.5f), 1.0f);
    EXPECT_EQ(ReleaseDecayFactor(NAN, 0.5f), 0.0f);
}

TEST_F(CodeFixture, HoldChordWithTheSwitchOnIgnoresNewNotesAndKeepsLevelsUntilPianoTypeFades)
{
    Chord(3001, { 60.0f, 64.0f, 67.0f }, 90.0f);
    Run(3);
    host.Set(CodeModule::kSwitch, 1.0);
    // All three keys are let go and a new one is pressed in the same frame. For 200 frames the
    // chord must stay exactly as it was, with no fade and no 72.
    source.End(3001);
    source.End(3002);
    source.End(3003);
    Chord(3010, { 72.0f });
    for (int i = 0; i < 200; ++i)
    {
        const VoderirFrame* out = Run();
        ASSERT_EQ(Notes(*out), (std::vector<int> { 60, 64, 67 }));
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(out->voices.voices[k].Level(), 90.0f);
    }
    module->SetMode(CodeModule::pianoType);
    EXPECT_LT(Run()->voices.voices[0].Level(), 90.0f);
    // From level 90 to 1 is about 39 dB, which at the default release of 0.7 takes roughly 3.2 s
    // or 1100 frames, so 3000 leave room. Note 3010 is still sounding in the source, yet it is not
    // let in after the change of mode.
    EXPECT_EQ(Run(3000)->voices.numVoices, 0) << "a note that began while holding is never taken";
}

TEST_F(CodeFixture, TheNinthNoteEvictsTheQuietestAndUnplayableNotesAreNotTaken)
{
    host.Set(CodeModule::kSwitch, 1.0);
    module->SetMode(CodeModule::pianoType);
    // Fills all eight places. Note 4005, at level 20, is the quietest and so the one that has to
    // go.
    for (int i = 0; i < 8; ++i)
        source.Start(4000 + i, 50.0f + float(i), i == 5 ? 20.0f : 80.0f);
    Run();
    source.Start(4100, 70.0f, 100.0f);
    const VoderirFrame* out = Run();
    ASSERT_EQ(out->voices.numVoices, 8);
    EXPECT_EQ(out->voices.FindVoice(4005), nullptr);
    // The newcomer goes to the last place instead of the slot of the evicted note.
    EXPECT_EQ(out->voices.voices[7].id, 4100);
    EXPECT_EQ(out->voices.voices[7].age, 1);
    EXPECT_EQ(out->voices.voices[7].Level(), 100.0f);

    source = FrameSource();
    module = Make("kind : 0\nswitch : 1\n");
    // A note whose strike is 0 is not admitted, nor is one at pitch 10. Pitch 11 is still
    // playable.
    source.Start(5001, 60.0f, 100.0f).strike = 0.0f;
    source.Start(5002, 10.0f, 100.0f);
    source.Start(5003, 11.0f, 100.0f);
    EXPECT_EQ(Ids(*Run()), (std::vector<int> { 5003 }));
}

TEST_F(CodeFixture, StateRoundTripsAndUnknownKindsReadAsPianoType)
{
    module = Make("kind : 0\nrelease : 0.25\nswitch : 1\n");
    ByteBuffer writer;
    ASSERT_TRUE(module->Save(writer, nullptr));
    EXPECT_EQ(Text(writer), "kind : 0\nrelease : 0.25\nswitch : 1.00\n");
    const auto again = Make(Text(writer));
    EXPECT_EQ(again->GetMode(), CodeModule::pianoType);
    EXPECT_FLOAT_EQ(float(host.Edit(CodeModule::kRelease).Value()), 0.25f);

    // A number is brought into the range 0 to 1, so 7 reads as 1, while 0.5 and -3 read as 0. Text
    // that is no number reads as 0, an empty state keeps the default of 1, and the last of several
    // kind lines counts.
    const std::pair<const char*, int> kinds[] = {
        { "kind : 1\n", 1 }, { "kind : 7\n", 1 }, { "kind : 0.5\n", 0 }, { "kind : -3\n", 0 },
        { "kind : x\n", 0 }, { "", 1 }, { "kind : 0\nkind : 1\n", 1 },
    };
    for (const auto& [state, mode] : kinds)
        EXPECT_EQ(Make(state)->GetMode(), mode) << state;
}

TEST_F(CodeFixture, ReleaseLabelsCutTheirDecimalAndTheSwitchFaceFollowsItsCable)
{
    // The time is ten seconds times the square of the knob. For 0.7 the float result falls just
    // short of 4.9, and since the label cuts instead of rounding, it reads 4.8.
    const std::pair<float, const char*> cases[] = { { 0.5f, "2.5s" }, { 1.0f, "10.0s" }, { 0.7f, "4.8s" } };
    for (const auto& [knob, text] : cases)
    {
        EXPECT_EQ(ReleaseTimeText(knob), text) << knob;
        host.Edit(CodeModule::kRelease).SetValue(knob);
        SecretTexture tex;
        module->DrawParameter(CodeModule::kRelease, &tex, false);
        EXPECT_TRUE(tex.ContainsText("RELEASE TIME"));
    }
    SecretTexture plain, cabled, other;
    module->DrawParameter(CodeModule::kSwitch, &plain, false);
    ASSERT_TRUE(host.Connect(5, 2, 0, CodeModule::kSwitch));
    module->DrawParameter(CodeModule::kSwitch, &cabled, false);
    EXPECT_FALSE(plain.IsEmpty());
    EXPECT_FALSE(cabled.IsEmpty());
    EXPECT_NE(plain.colourList.GetLength(), cabled.colourList.GetLength());
    // An index the module has no drawing for must leave the texture untouched.
    module->DrawParameter(6, &other, false);
    EXPECT_TRUE(other.IsEmpty());
}

TEST_F(CodeFixture, HostileFramesKeepEveryVoiceSaneWithoutAllocating)
{
    module = Make("kind : 0\nswitch : 1\nrelease : 0.3\n");
    auto frames = HostileFrames();
    for (auto& f : frames)
        f.controllers.reserve(8);
    // Begins after the frames are built and their room is reserved, so only allocations made while
    // processing and checking are counted.
    allocation_counter::ScopedAllocationWatch watch;
    // The module is kept for all 50 rounds, so whatever one hostile frame leaves in its state
    // meets the next one.
    for (int round = 0; round < 50; ++round)
        for (const auto& f : frames)
        {
            const VoderirFrame* out = module->ProcessFrame(&f);
            ExpectSane(out);
            ASSERT_LE(out->voices.numVoices, CodeModule::kMaxHeld);
        }
    EXPECT_EQ(watch.Count(), 0);
}

TEST(CodeProcessorRow, TheFactoryBuildsTheCodeModuleByNameInAnyCase)
{
    NoteHost host;
    VoderirEngine engine { nullptr };
    const StateText state("kind : 0\n");
    const LoadData data = state.Data();
    for (const char* name : { "Code", "CODE" })
    {
        std::string error;
        std::unique_ptr<VSTHostProcessor> p(CreateBuiltInProcessor(host, name, &data, engine, 4, error));
        ASSERT_NE(dynamic_cast<CodeProcessor*>(p.get()), nullptr) << name << ": " << error;
        // The default mode is holdChord, so pianoType shows that the state given to the factory
        // reached the module. The assertion above makes the static_cast valid.
        EXPECT_EQ(static_cast<CodeProcessor*>(p.get())->Module().GetMode(), CodeModule::pianoType);
    }
}
