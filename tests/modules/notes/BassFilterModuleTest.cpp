/*
 * Passes hand-made frames through the bass filter and checks the one voice that it lets out. A
 * test starts, moves or ends voices in source, Run processes the frame, and the held voice is then
 * read from the result or from StateFrame. Two limits decide the outcome: `to`, the highest pitch
 * admitted, and a jump of 3.5 semitones, which ends the held voice. Further tests cover the
 * switch, the state text, the panel and extreme frames.
 */
#include "NoteModuleRig.h"

#include "modules/notes/BassFilterModule.h"
#include "modules/notes/BassFilterProcessor.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace note_tests;

namespace
{
struct BassFilterFixture : NoteModuleFixture<BassFilterModule>
{
    // Replaces the module and empties the source, so no held voice carries over. The host stays,
    // and with it the parameter settings made earlier in the test.
    void Use(const std::string& state)
    {
        module = Make(state);
        source = FrameSource();
    }
    // The id must belong to a voice that is live in source, as the result of the search is used
    // directly.
    void Move(int id, float pitch) { source.frame.voices.FindVoice(id)->SetPitch(pitch); }
    std::vector<float> Pitches()
    {
        std::vector<float> p;
        for (int i = 0; i < module->StateFrame().voices.LiveCount(); ++i)
            p.push_back(module->StateFrame().voices.voices[i].Pitch());
        return p;
    }
};
}

TEST_F(BassFilterFixture, AdmissionTakesTheLowestNewNoteAtOrBelowTheHighestBassPitch)
{
    // Two old voices at once: the first in input order, even when the second is lower.
    source.Start(8001, 43.0f);
    source.Start(8002, 40.0f);
    source.Age();
    EXPECT_EQ(Notes(*Run()), (std::vector<int> { 43 }));
    EXPECT_EQ(module->GetOutputCount(), 1) << "the switch lamp lights";
    const int held = module->StateFrame().voices.voices[0].id;
    EXPECT_NE(held, 8001) << "a voice of its own";
    // Another frame changes nothing. The 40 is lower but was already old on arrival, and a
    // takeover needs a new note.
    EXPECT_EQ(Notes(*Run()), (std::vector<int> { 43 }));

    struct Case
    {
        float pitch;
        std::vector<int> notes;
        bool newId;
    };
    const Case cases[] = {
        { 45.0f, { 43 }, false }, // not lower than the held note
        { 46.0f, { 43 }, false }, // above the highest bass pitch
        { 38.0f, { 38 }, true },  // lower: takes over at once
    };
    int id = 8100;
    // The cases build on each other: 43 stays held through the first two, and in the third 38
    // takes over from it. The source notes also pile up.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        // Read before the frame runs, since a takeover replaces the voice and its id.
        const int before = module->StateFrame().voices.voices[0].id;
        source.Start(++id, c.pitch);
        EXPECT_EQ(Notes(*Run()), c.notes);
        EXPECT_EQ(module->StateFrame().voices.voices[0].id != before, c.newId);
    }

    Use(""); // held 40: a new 43 is ignored, a new 38 takes over under a new id in the same frame
    source.Start(8150, 40.0f);
    Run();
    const int forty = module->StateFrame().voices.voices[0].id;
    source.Start(8151, 43.0f);
    EXPECT_EQ(Notes(*Run()), (std::vector<int> { 40 }));
    source.Start(8152, 38.0f);
    EXPECT_EQ(Notes(*Run()), (std::vector<int> { 38 }));
    EXPECT_NE(module->StateFrame().voices.voices[0].id, forty);

    Use("");
    source.Start(8201, 46.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Run()->voices.LiveCount(), 0) << "46 never, whatever its age";
    // The default limit of 45 is itself admitted, while 46 above is just past it.
    source.Start(8202, 45.0f);
    EXPECT_EQ(Notes(*Run()), (std::vector<int> { 45 }));
}

TEST_F(BassFilterFixture, TheHeldVoiceFollowsOnWholeSemitonesUntilAJumpOf3AndAHalf)
{
    source.Start(8301, 40.4f);
    Run();
    const int id = module->StateFrame().voices.voices[0].id;
    EXPECT_EQ(Pitches(), (std::vector<float> { 40.0f }));
    // Rounds to 41, and the voice keeps its id because it follows the source instead of being
    // admitted anew.
    Move(8301, 40.6f);
    Run();
    EXPECT_EQ(Pitches(), (std::vector<float> { 41.0f }));
    EXPECT_EQ(module->StateFrame().voices.voices[0].id, id);
    Move(8301, 43.5f); // a glide above `to` in steps below 3.5 is still followed
    Run();
    // Each move is measured from the held whole pitch: 43.5 is 2.5 above 41 and gives 44, and 46.9
    // is 2.9 above 44 and gives 47.
    Move(8301, 46.9f);
    Run();
    EXPECT_EQ(Pitches(), (std::vector<float> { 47.0f }));
    EXPECT_EQ(module->StateFrame().voices.voices[0].id, id);

    Move(8301, 50.5f); // 3.5 from the held 47
    Run();
    // Exactly 3.5 already counts as a jump, so the old voice ends. Admission goes by the note the
    // source voice started with, 40, and not by its present pitch. The replacement therefore
    // starts in the same frame at 51, far above `to`.
    EXPECT_EQ(module->StateFrame().voices.LiveCount(), 1) << "note 40 is at most `to`: admitted again";
    EXPECT_NE(module->StateFrame().voices.voices[0].id, id);
    EXPECT_EQ(Pitches(), (std::vector<float> { 51.0f }));

    Use("to : 30\n");
    source.Start(8302, 28.0f);
    Run();
    const int low = module->StateFrame().voices.voices[0].id;
    // The pitch is now above the limit of 30, but the starting note of 28 still qualifies.
    Move(8302, 32.0f); // a jump of 4 ends it, and note 28 is admitted again
    Run();
    EXPECT_NE(module->StateFrame().voices.voices[0].id, low);
    source.End(8302);
    EXPECT_EQ(Run()->voices.LiveCount(), 0);
}

TEST_F(BassFilterFixture, TheSwitchOnlyGatesAdmission)
{
    source.Start(8401, 40.0f);
    Run();
    host.Set(BassFilterModule::kSwitch, 0.0);
    EXPECT_TRUE(module->IsSwitchedOff());
    // Lower than the held 40 and new, so with the switch on it would take over.
    source.Start(8402, 36.0f);
    EXPECT_EQ(Notes(*Run()), (std::vector<int> { 40 })) << "the held voice goes on";
    source.End(8401);
    source.End(8402);
    EXPECT_EQ(Run()->voices.LiveCount(), 0);
    // Nothing is held any more, and 38 would qualify by pitch, so the silence comes from the
    // switch alone.
    source.Start(8403, 38.0f);
    EXPECT_EQ(Run()->voices.LiveCount(), 0);
    // A value between the ends, such as 0.3, counts as on.
    host.Set(BassFilterModule::kSwitch, 0.3);
    EXPECT_FALSE(module->IsSwitchedOff());
}

TEST_F(BassFilterFixture, StateTextRoundTripsAndBadValuesGiveZero)
{
    host.Edit(BassFilterModule::kSwitch).SetValue(1.0);
    ByteBuffer writer;
    ASSERT_TRUE(module->Save(writer, nullptr));
    EXPECT_EQ(Text(writer), "enabled : 1.00\nto : 45\n");
    EXPECT_EQ(host.GetParameterFlags(0, BassFilterModule::kSwitch), 3);
    Use("enabled : 0.00\nto : 52\n");
    ByteBuffer back;
    module->Save(back, nullptr);
    EXPECT_EQ(Text(back), "enabled : 0.00\nto : 52\n");

    struct Case
    {
        const char* state;
        int to;
    };
    // Text that is no number and a number too large for an int both give 0. The 200 is kept as it
    // is, and the key with a capital letter is not recognised, so the default of 45 stays.
    for (const Case& c : { Case { "to : 52\n", 52 }, Case { "to : bass\n", 0 }, Case { "to : 9999999999\n", 0 },
                           Case { "to : 200\n", 200 }, Case { "To : 30\n", 45 } })
    {
        Use(c.state);
        EXPECT_EQ(module->GetTo(), c.to) << c.state;
    }
    Use("to : 200\n");
    // The list ends at item 126. Only the selection shown is limited, as GetTo still returned 200
    // for this state above.
    EXPECT_EQ(module->Selector().SelectedIndex(), 126) << "the nearest end item";

    host.Connect(5, 2, 0, BassFilterModule::kSwitch);
    ByteBuffer cabled;
    module->Save(cabled, nullptr);
    const std::string text = Text(cabled);
    EXPECT_EQ(text.rfind("enabled : Cable", 0), 0u) << text;
    // Clears the cable in the host, so that it can only come back from the saved text.
    host.Edit(BassFilterModule::kSwitch) = ModulationDesc();
    Use(text);
    EXPECT_TRUE(host.Edit(BassFilterModule::kSwitch).IsCable());
}

TEST_F(BassFilterFixture, PanelSelectorSwitchLampAndFaces)
{
    auto& selector = module->Selector();
    EXPECT_EQ(selector.GetNumItems(), 127);
    // Items are MIDI notes, and the octave is the note divided by 12, less 1: 45 gives 3 - 1 = 2,
    // and 28 gives 2 - 1 = 1.
    EXPECT_EQ(selector.GetItemName(45), "A 2");
    EXPECT_EQ(selector.GetItemName(28), "E 1");
    selector.DoAction(50);
    EXPECT_EQ(module->GetTo(), 50);

    TexturedFakeAPI textured;
    BassFilterModule drawn(textured, LoadData {});
    drawn.PaintBackground("Bass Filter");
    EXPECT_TRUE(AnyTextureHolds(textured, "HIGHEST BASS PITCH"));
    const Sprite panel(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    drawn.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    // The selector shows the default limit, note 45.
    EXPECT_TRUE(AnyTextureHolds(textured, "A 2"));
    ASSERT_EQ(textured.widgets.size(), 1u);
    EXPECT_EQ(textured.widgets[0].parameter, BassFilterModule::kSwitch);

    EXPECT_EQ(drawn.DescribeSwitch(false).kind, VoderirModule::ParameterFace::powerSwitch);
    SecretTexture none;
    drawn.DrawParameter(1, &none, false);
    // There is no parameter 1 to draw, so its texture stays empty, while parameter 0 gets a face.
    EXPECT_TRUE(none.IsEmpty());
    SecretTexture face;
    drawn.DrawParameter(0, &face, true);
    EXPECT_FALSE(face.IsEmpty());
    const PanelAppearance a = drawn.Apperance();
    EXPECT_EQ(a.width, 1.5f);
    EXPECT_EQ(a.switchStyle, 0);

    BassFilterProcessor processor(host, 7, LoadData {});
    EXPECT_EQ(std::string(processor.GetName()), "Bass Filter");
}

TEST_F(BassFilterFixture, HostileFramesStaySaneWithoutAllocating)
{
    // The highest MIDI note as the limit lets as many of the extreme notes as possible past
    // admission.
    Use("to : 127\n");
    // Built before the watch starts, so that their own allocations are not counted.
    const std::vector<VoderirFrame> frames = HostileFrames();
    allocation_counter::ScopedAllocationWatch watch;
    // The module is not renewed between rounds, so each frame meets whatever voice the one before
    // it left held.
    for (int round = 0; round < 40; ++round)
        for (const VoderirFrame& f : frames)
        {
            const VoderirFrame* out = module->ProcessFrame(&f);
            ExpectSane(out);
            ExpectFiniteHistories(out);
            EXPECT_LE(out->voices.LiveCount(), 1);
        }
    // The watch spans the checks in the loop as well, so those must not allocate either while they
    // pass.
    EXPECT_EQ(watch.Count(), 0);
}
