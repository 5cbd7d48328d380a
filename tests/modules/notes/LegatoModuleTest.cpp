/*
 * Feeds scripted voices frame by frame into a module that thins out overlapping notes and
 * lengthens released ones, and compares the ids that come out. A new note can silence sounding
 * ones within a pitch range, and a silenced voice returns if its input still lives when the new
 * one ends. A released voice can be held for a set time until another starts. The rest covers the
 * state text, the selectors and panel, and a run over hostile frames.
 */
#include "NoteModuleRig.h"

#include "modules/notes/LegatoModule.h"
#include "modules/notes/LegatoProcessor.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using namespace note_tests;

namespace
{
struct LegatoFixture : NoteModuleFixture<LegatoModule>
{
    void Use(const std::string& state)
    {
        // The source is replaced along with the module, so no voice of an earlier case reaches the
        // new one. The host stays, and with it the parameter values.
        module = Make(state);
        source = FrameSource();
    }
};
}

TEST_F(LegatoFixture, DefaultsFollowTheInputAndASameNoteReplacesTheSoundingOne)
{
    auto& first = source.Start(6001, 60.2f, 80.0f, 0.3f);
    first.strike = 20.0f;
    const VoderirFrame* out = Run();
    ASSERT_EQ(Ids(*out), (std::vector<int> { 6001 }));
    // A reference into the module's own frame, so its values are checked before the next Run.
    const Voice& v = out->voices.voices[0];
    EXPECT_EQ(v.age, 1);
    EXPECT_FLOAT_EQ(v.strike, 80.0f) << "the strike is the level of the first frame";
    EXPECT_FLOAT_EQ(v.Pitch(), 60.2f);
    EXPECT_FLOAT_EQ(v.Brightness(), 0.3f);
    source.frame.voices.FindVoice(6001)->SetLevel(0.2f);
    // A level of 0.2 on a voice that goes on comes out as 1, so a very quiet voice is not taken
    // for an ended one.
    EXPECT_FLOAT_EQ(Run()->voices.voices[0].Level(), 1.0f);

    // 60.2 and 59.8 both round to 60, and equal rounded pitches replace each other even without a
    // stealing range.
    source.Start(6002, 59.8f, 90.0f); // the same rounded pitch
    EXPECT_EQ(Ids(*Run()), (std::vector<int> { 6002 }));
    source.End(6002);
    EXPECT_EQ(Ids(*Run()), (std::vector<int> { 6001 })) << "the replaced voice comes back";
    // The voice restarts: its age counts from 1 again although its input has been running since
    // the first frame.
    EXPECT_EQ(module->LegatoFrame().voices.voices[0].age, 1);
}

TEST_F(LegatoFixture, StealingWithinTheRangeAndTheVoiceThatComesBack)
{
    struct Case
    {
        const char* name;
        bool releaseNewFirst;
        std::vector<int> afterFirstRelease, afterSecondRelease;
    };
    // In the first case the older voice is still held in the input when the newer one ends, so it
    // returns. In the second its input has already ended, and nothing is left to bring back.
    const Case cases[] = {
        { "D4 released first brings C4 back", true, { 6101 }, {} },
        { "C4 released first brings nothing back", false, { 6102 }, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Use("stealing : 2\n");
        source.Start(6101, 60.0f, 70.0f);
        Run(3);
        // 62 is exactly 2 above 60, so the edge of the range still steals.
        source.Start(6102, 62.0f, 90.0f);
        EXPECT_EQ(Ids(*Run()), (std::vector<int> { 6102 }));
        EXPECT_TRUE(module->IsStealingActive());
        source.End(c.releaseNewFirst ? 6102 : 6101);
        const VoderirFrame& after = *Run();
        EXPECT_EQ(Ids(after), c.afterFirstRelease);
        if (c.releaseNewFirst)
        {
            EXPECT_EQ(after.voices.voices[0].age, 1) << "back as a new voice under its old id";
            EXPECT_EQ(after.voices.voices[0].note, 60);
        }
        // Releases whichever voice is left, after which both cases end in silence.
        source.End(c.releaseNewFirst ? 6101 : 6102);
        EXPECT_EQ(Ids(*Run()), c.afterSecondRelease);
    }

    // Of two candidates of equal level the earlier goes.
    Use("stealing : 2\n");
    source.Start(6201, 60.0f, 50.0f);
    source.Start(6202, 63.0f, 50.0f);
    Run();
    source.Start(6203, 61.5f, 90.0f); // rounds to 62: both lie within 2
    // One new voice takes one old voice. The closer 6202, one semitone away, stays, and 6201, two
    // away, goes, so the order of start decides here and not the distance.
    EXPECT_EQ(Ids(*Run()), (std::vector<int> { 6202, 6203 }));
    EXPECT_EQ(module->StealMap().Size(), 1);

    // A note that is not taken in steals nothing.
    Use("stealing : 2\n");
    // Pitch 12 is playable and pitch 10 is not. They lie within 2 of each other, so the range
    // alone would have allowed the theft.
    source.Start(6301, 12.0f, 50.0f);
    Run();
    source.Start(6302, 10.0f, 90.0f);
    EXPECT_EQ(Ids(*Run()), (std::vector<int> { 6301 }));
    EXPECT_EQ(module->StealMap().Size(), 0);
}

TEST_F(LegatoFixture, NotesOutsideTheRangeAndTheNinthVoiceNeverSound)
{
    source.Start(6401, 10.0f);
    source.Start(6402, 128.0f);
    EXPECT_EQ(Run()->voices.LiveCount(), 0);

    source = FrameSource();
    // Pitches from 40 to 64 in steps of 3 keep the voices from replacing each other, so the limit
    // of eight is what drops the ninth.
    for (int i = 0; i < 9; ++i)
        source.Start(6501 + i, 40.0f + 3.0f * float(i));
    EXPECT_EQ(Run()->voices.LiveCount(), 8);
    // Dropping a voice for lack of room counts as stealing too.
    EXPECT_TRUE(module->IsStealingActive());
    // This frees a place while the ninth voice is still held in the input, yet it must not slip in
    // late.
    source.End(6501);
    const VoderirFrame* out = Run();
    EXPECT_EQ(out->voices.LiveCount(), 7) << "the ninth was dropped for its whole life";
    EXPECT_EQ(out->voices.FindVoice(6509), nullptr);
}

TEST_F(LegatoFixture, AReleasedVoiceIsHeldAtItsRecentMeanUntilANewVoice)
{
    Use("extending : 100\n");
    // 100 / 2.9 is 34.48, cut to 34. Results beyond the int range stop at its ends, and an
    // infinite frame length gives 0.
    EXPECT_EQ(LegatoModule::ExtensionFrames(100, 2.9f), 34);
    EXPECT_EQ(LegatoModule::ExtensionFrames(INT_MAX, NAN), INT_MAX) << "at least 0.1 ms a frame, within int";
    EXPECT_EQ(LegatoModule::ExtensionFrames(INT_MIN, 0.0f), INT_MIN);
    EXPECT_EQ(LegatoModule::ExtensionFrames(100, INFINITY), 0);
    source.Start(6601, 60.0f, 80.0f);
    for (int k = 0; k < 30; ++k)
    {
        source.frame.voices.FindVoice(6601)->SetPitch(60.0f + 0.01f * float(k));
        Run();
    }
    // The pitches follow k from 0 to 29; the last 20 are k = 10 to 29, whose mean is 19.5, so the
    // held pitch is 60.195.
    const float mean = 60.0f + 0.01f * 19.5f; // the last 20 pitches
    source.End(6601);
    int held = 0;
    // 40 frames are more than the extension can last, so the loop ends by the voice falling silent
    // and held counts its real length.
    for (int f = 0; f < 40; ++f)
    {
        const VoderirFrame* out = Run();
        if (out->voices.LiveCount() == 0)
            break;
        ++held;
        EXPECT_NEAR(out->voices.voices[0].Pitch(), mean, 1e-4f);
        EXPECT_TRUE(module->IsExtendingActive());
    }
    // One frame fewer than the 34 that ExtensionFrames gives for 100 ms at 2.9 ms a frame.
    EXPECT_EQ(held, 33);
    EXPECT_FALSE(module->IsExtendingActive());

    source.Start(6602, 60.0f);
    Run();
    source.End(6602);
    // Five frames are well within the extension, so the old voice is still being held when the new
    // one starts.
    Run(5);
    source.Start(6603, 70.0f);
    EXPECT_EQ(Ids(*Run()), (std::vector<int> { 6603 })) << "a new voice cuts the extension";
}

TEST_F(LegatoFixture, StateTextAndTheSwitch)
{
    Use("stealing : 2\nextending : 100\n");
    ByteBuffer writer;
    ASSERT_TRUE(module->Save(writer, nullptr));
    EXPECT_EQ(Text(writer), "stealing : 2\nextending : 100\n");

    struct Case
    {
        const char* state;
        int stealing, extending;
    };
    // Leading digits count, so 12ms reads as 12, and a negative number is kept. Text without
    // digits, a number too large for an int, a missing line and a key in the wrong case all give
    // 0.
    const Case cases[] = {
        { "stealing : abc\nextending : 12ms\n", 0, 12 }, { "stealing : 30\n", 30, 0 },
        { "Stealing : 5\n", 0, 0 },    { "stealing : 99999999999\nextending : -4\n", 0, -4 },
        { "stealing :\n", 0, 0 },
    };
    for (const Case& c : cases)
    {
        Use(c.state);
        EXPECT_EQ(module->GetStealing(), c.stealing) << c.state;
        EXPECT_EQ(module->GetExtending(), c.extending) << c.state;
    }
    EXPECT_EQ(module->RangeSelector().SelectedIndex(), 0);
    Use("stealing : 30\nextending : 500\n");
    // The stored 30 itself is kept, as the cases above show; just the selector falls back to its
    // last item.
    EXPECT_EQ(module->RangeSelector().SelectedIndex(), 12) << "the nearest end item";
    EXPECT_EQ(module->ExtensionSelector().SelectedIndex(), 100);

    Use("");
    host.Set(LegatoModule::kSwitch, 0.0);
    source.Start(6701, 60.0f);
    // Both voices share a rounded pitch and start while the module is off, when it passes them
    // through. Once it is on, the later one alone is left, which shows that it kept track
    // meanwhile.
    source.Start(6702, 60.0f);
    EXPECT_EQ(Run(), &source.frame) << "off: the input itself";
    host.Set(LegatoModule::kSwitch, 1.0);
    EXPECT_EQ(Ids(*Run()), (std::vector<int> { 6702 })) << "the frames seen while off count";
}

TEST_F(LegatoFixture, SelectorsMetersAndPanel)
{
    auto& range = module->RangeSelector();
    auto& extension = module->ExtensionSelector();
    EXPECT_EQ(range.GetNumItems(), 13);
    EXPECT_EQ(range.GetItemName(0), "NO NOTE STEALING");
    EXPECT_EQ(range.GetItemName(12), "STEAL NOTE RANGE 12");
    EXPECT_EQ(extension.GetNumItems(), 101);
    EXPECT_EQ(extension.GetItemName(0), "NO NOTE EXTENSION");
    EXPECT_EQ(extension.GetItemName(100), "100 MS NOTE EXTENSION");
    // An item's index is its value, in semitones for the range and in milliseconds for the
    // extension.
    range.DoAction(3);
    extension.DoAction(40);
    EXPECT_EQ(module->GetStealing(), 3);
    EXPECT_EQ(module->GetExtending(), 40);

    const Sprite panel(300, 200);
    MouseState away;
    // The pointer is kept off the panel for the meter checks.
    away.mx = away.my = -100;
    EXPECT_EQ(range.Meter(panel, away), 0.0f);
    // The pitches are 10 apart, wider than the range of 3 chosen above, so it is the ninth voice
    // finding no room that lights the meter.
    for (int i = 0; i < 9; ++i)
        source.Start(6801 + i, 30.0f + 10.0f * float(i));
    Run();
    EXPECT_EQ(range.Meter(panel, away), 1.0f) << "lit while stealing";
    EXPECT_EQ(extension.Meter(panel, away), 0.0f);

    TexturedFakeAPI textured;
    LegatoModule drawn(textured, LoadData {});
    // The two captions are there once the module is constructed; the text of the selected item is
    // looked for after drawing.
    EXPECT_TRUE(AnyTextureHolds(textured, "MORE LEGATO, LESS POLYPHONY"));
    EXPECT_TRUE(AnyTextureHolds(textured, "MORE LEGATO, LONGER NOTES"));
    alignas(64) unsigned char pageStorage[64] = {};
    MouseState mouse;
    drawn.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    EXPECT_TRUE(AnyTextureHolds(textured, "NO NOTE STEALING"));
    ASSERT_EQ(textured.widgets.size(), 1u);
    EXPECT_EQ(textured.widgets[0].parameter, LegatoModule::kSwitch);
    EXPECT_EQ(drawn.Apperance().width, 1.5f);

    LegatoProcessor processor(host, 7, LoadData {});
    EXPECT_EQ(std::string(processor.GetName()), "Legato");
}

TEST_F(LegatoFixture, HostileFramesStaySaneWithoutAllocating)
{
    Use("stealing : 12\nextending : 100\n");
    const std::vector<VoderirFrame> frames = HostileFrames();
    // No frame runs before the watch here, so whatever the module needs must be allocated by the
    // time Use returns, and the first frame counts as well.
    allocation_counter::ScopedAllocationWatch watch;
    for (int round = 0; round < 40; ++round)
        for (const VoderirFrame& f : frames)
        {
            const VoderirFrame* out = module->ProcessFrame(&f);
            ExpectSane(out);
            // The histories are checked besides the current values, since a NaN stored there could
            // surface in a later mean pitch.
            ExpectFiniteHistories(out);
        }
    EXPECT_EQ(watch.Count(), 0);
}
