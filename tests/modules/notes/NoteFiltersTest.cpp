// The pitch, scale and strike filters: routing of new notes to the passed or the rejected frame,
// their state texts, panels, factory rows and hostile frames.
#include "NoteModuleRig.h"

#include "engine/VoderirEngine.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/FrameReference.h"
#include "modules/notes/NoteFilterProcessors.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace note_filters_test
{

using namespace note_tests;

namespace
{
// Shared by the three filters. The base depends on the template parameter, so its members must be
// reached through this->.
template <typename Module>
struct FilterFixture : NoteModuleFixture<Module>
{
    // Starts a case afresh with a new module and a source without voices, so notes of the previous
    // case cannot reach the new module. The host stays the same.
    void Use(const std::string& state)
    {
        this->module = this->Make(state);
        this->source = FrameSource();
    }
    // Starts each pitch as a new voice and runs one frame.
    void StartAll(const std::vector<float>& pitches, int firstId)
    {
        // Ids count up from firstId: four pitches with 100 become 100 to 103. The tests use
        // another hundred for each group, which keeps ids from clashing within one source.
        for (size_t i = 0; i < pitches.size(); ++i)
            this->source.Start(firstId + int(i), pitches[i]);
        this->Run();
    }
    std::vector<int> PassedNotes() { return Notes(this->module->Passed()); }
    std::vector<int> RejectedNotes() { return Notes(this->module->Rejected()); }
};

using PitchFilterFixture = FilterFixture<PitchFilterModule>;
using ScaleFilterFixture = FilterFixture<ScaleFilterModule>;
using StrikeFilterFixture = FilterFixture<StrikeFilterModule>;

// Compares the text as written, line breaks included. EXPECT is used because gtest's ASSERT macros
// cannot return from a function that has a value to return.
std::string Saved(VoderirModule& m)
{
    ByteBuffer writer;
    EXPECT_TRUE(m.Save(writer, nullptr));
    return Text(writer);
}
}

TEST_F(PitchFilterFixture, NewNotesAreRoutedOnceByTheRangeBothEndsIncluded)
{
    // Without state text the range is 40 to 64, so the two middle voices, ids 101 and 102, pass
    // and their neighbours one semitone outside do not.
    StartAll({ 39.0f, 40.0f, 64.0f, 65.0f }, 100);
    EXPECT_EQ(PassedNotes(), (std::vector<int> { 40, 64 }));
    EXPECT_EQ(RejectedNotes(), (std::vector<int> { 39, 65 }));
    EXPECT_EQ(Ids(module->Passed()), (std::vector<int> { 101, 102 })) << "input ids are kept";
    EXPECT_EQ(module->GetPassedCount(), 2);
    EXPECT_EQ(module->GetRejectedCount(), 2);

    // A bend out of the range keeps the note where it started, and its pitch follows exactly.
    source.frame.voices.FindVoice(102)->SetPitch(67.3f);
    Run();
    EXPECT_EQ(PassedNotes(), (std::vector<int> { 40, 64 }));
    EXPECT_FLOAT_EQ(module->Passed().voices.FindVoice(102)->Pitch(), 67.3f);
    // One voice ends on each side: 101 was passed and 100 rejected, so both output frames must
    // drop a note.
    source.End(101);
    source.End(100);
    Run();
    EXPECT_EQ(PassedNotes(), (std::vector<int> { 64 }));
    EXPECT_EQ(RejectedNotes(), (std::vector<int> { 65 }));

    // A switched-off filter passes every new note; the notes routed before stay where they are.
    host.Set(PitchFilterModule::kSwitch, 0.0);
    StartAll({ 90.0f }, 200);
    EXPECT_EQ(PassedNotes(), (std::vector<int> { 64, 90 }));
    EXPECT_EQ(RejectedNotes(), (std::vector<int> { 65 }));

    // The ends are not swapped: no pitch is at least 70 and at most 60, so even 65, which lies
    // between them, is rejected.
    Use("from : 70\nto : 60\n");
    StartAll({ 59.0f, 65.0f, 71.0f }, 300);
    EXPECT_TRUE(PassedNotes().empty()) << "from above to: nothing passes";
    EXPECT_EQ(RejectedNotes().size(), 3u);

    Use("");
    source.Start(400, 50.0f);
    source.Age(); // already sounding when the module starts: in neither frame
    Run();
    EXPECT_TRUE(PassedNotes().empty());
    EXPECT_TRUE(RejectedNotes().empty());
}

TEST_F(PitchFilterFixture, AFrameKeepsEightVoicesAndTheQuietestMakesRoom)
{
    // Voices 500 to 507 at pitches 41 to 48 all lie in the range and fill the passed frame. Only
    // 503 starts with 20 instead of 100, so it is the one to give way.
    for (int i = 0; i < 8; ++i)
        source.Start(500 + i, 41.0f + i, i == 3 ? 20.0f : 100.0f);
    Run();
    // Started after a frame has run, so that the eight places are already taken when 520 arrives.
    source.Start(520, 55.0f);
    Run();
    ASSERT_EQ(module->Passed().voices.LiveCount(), 8);
    EXPECT_EQ(module->Passed().voices.FindVoice(503), nullptr) << "the quietest went";
    EXPECT_NE(module->Passed().voices.FindVoice(520), nullptr);

    // The range is as wide as it can be, so 5 and 10 are missing from the passed frame because of
    // the playable limits, not because of the filter's range.
    Use("from : 0\nto : 127\n");
    StartAll({ 5.0f, 10.0f, 11.0f, 127.0f }, 600);
    EXPECT_EQ(PassedNotes(), (std::vector<int> { 11, 127 })) << "only notes in 11..127 sound";
}

TEST_F(PitchFilterFixture, StateTextPanelAndFrameReferences)
{
    EXPECT_EQ(Saved(*module), "enabled : 1.00\nfrom : 40\nto : 64\n");
    EXPECT_EQ(host.GetParameterFlags(0, PitchFilterModule::kSwitch), 3);
    struct Case
    {
        const char* state;
        int from, to;
    };
    // A word reads as 0, and so does a number too large for an int. 200 and -4 are kept without
    // clamping. "From" with a capital is not the key, so the defaults 40 and 64 remain.
    for (const Case& c : { Case { "from : 30\nto : 90\n", 30, 90 }, Case { "from : low\nto : 9999999999\n", 0, 0 },
                           Case { "from : 200\nto : -4\n", 200, -4 }, Case { "From : 30\n", 40, 64 } })
    {
        Use(c.state);
        EXPECT_EQ(module->GetFrom(), c.from) << c.state;
        EXPECT_EQ(module->GetTo(), c.to) << c.state;
    }
    Use("enabled : 0.00\nfrom : 30\nto : 90\n");
    EXPECT_EQ(Saved(*module), "enabled : 0.00\nfrom : 30\nto : 90\n");

    // Parameters 8 and 9 point at the two frames and give 0 as modulations.
    for (int i : { RoutingFilterModule::kRejectedReference, RoutingFilterModule::kPassedReference })
    {
        const ModulationDesc& d = host.Edit(i);
        EXPECT_EQ(d.kind, 112);
        EXPECT_EQ(d.Value(), 0.0);
        // Compared by address: a reference leads to the module's own frame, so its reader sees the
        // notes of the latest run.
        EXPECT_EQ(notes::ReferencedFrame(d),
                  i == RoutingFilterModule::kPassedReference ? &module->Passed() : &module->Rejected());
    }

    // The item index is the note number itself, so item 45 sets 45, and item 64 is named E 4.
    module->LowPitchSelector().DoAction(45);
    module->HighPitchSelector().DoAction(70);
    EXPECT_EQ(module->GetFrom(), 45);
    EXPECT_EQ(module->GetTo(), 70);
    EXPECT_EQ(module->HighPitchSelector().GetItemName(64), "E 4");

    TexturedFakeAPI textured;
    // A second module on a host with textures, where drawn text can be looked up. Empty load data
    // gives the default range, hence the names E 2 for 40 and E 4 for 64 below.
    PitchFilterModule drawn(textured, LoadData {});
    drawn.PaintBackground("Pitch Filter");
    EXPECT_TRUE(AnyTextureHolds(textured, "FROM"));
    EXPECT_TRUE(AnyTextureHolds(textured, "TO"));
    const Sprite panel(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    drawn.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    EXPECT_TRUE(AnyTextureHolds(textured, "E 2"));
    EXPECT_TRUE(AnyTextureHolds(textured, "E 4"));
    // ASSERT rather than EXPECT: the next line indexes the list, which must not happen when it is
    // empty.
    ASSERT_EQ(textured.widgets.size(), 1u);
    EXPECT_EQ(textured.widgets[0].parameter, PitchFilterModule::kSwitch);
    EXPECT_EQ(drawn.Apperance().width, 1.5f);
}

TEST_F(ScaleFilterFixture, NotesOnWholeSemitonesPassWhenInTheScale)
{
    // The default is root 0 and mode 1, C major, so the black keys 61 and 63 are rejected.
    StartAll({ 60.0f, 61.0f, 62.0f, 63.0f, 64.0f }, 100);
    EXPECT_EQ(PassedNotes(), (std::vector<int> { 60, 62, 64 }));
    EXPECT_EQ(RejectedNotes(), (std::vector<int> { 61, 63 }));

    // A bend to another semitone re-triggers: routed again by its new note, under a new id.
    Use("");
    StartAll({ 64.0f }, 200);
    // The input voice keeps id 200 throughout, so a change in the output's id can only come from
    // the filter's re-trigger.
    const int first = module->Passed().voices.voices[0].id;
    source.frame.voices.FindVoice(200)->SetPitch(64.4f);
    Run();
    EXPECT_EQ(Ids(module->Passed()), (std::vector<int> { first })) << "64.4 is still 64";
    EXPECT_FLOAT_EQ(module->Passed().voices.voices[0].Pitch(), 64.0f);
    // 64.6 rounds to 65, an F, which is in C major and starts again in the passed frame. The later
    // 66 is not in the scale, so the note moves over to the rejected frame.
    source.frame.voices.FindVoice(200)->SetPitch(64.6f);
    Run();
    ASSERT_EQ(PassedNotes(), (std::vector<int> { 65 }));
    EXPECT_NE(module->Passed().voices.voices[0].id, first);
    source.frame.voices.FindVoice(200)->SetPitch(66.0f);
    Run();
    EXPECT_TRUE(PassedNotes().empty());
    EXPECT_EQ(RejectedNotes(), (std::vector<int> { 66 }));

    struct Case
    {
        const char* state;
        std::vector<float> pitches;
        std::vector<int> passed;
    };
    // Root 9 with mode 2 is A minor: 57, 60 and 64 belong to it, 61 does not. Roots wrap by
    // octaves, 14 - 12 and -10 + 12 both giving 2; C++'s % alone would leave -10 negative. Mode 0
    // passes every semitone but still rounds 61.3 to 61. Mode 7 has no scale and passes nothing,
    // unless the filter is switched off.
    const Case cases[] = {
        { "root : 9\nmode : 2\n", { 57.0f, 60.0f, 61.0f, 64.0f }, { 57, 60, 64 } },
        { "root : 14\nmode : 1\n", { 62.0f, 63.0f, 66.0f, 65.0f }, { 62, 66 } }, // root 14 is D
        { "root : -10\nmode : 1\n", { 62.0f, 63.0f }, { 62 } },                 // so is -10
        { "mode : 0\n", { 61.3f, 63.0f }, { 61, 63 } },
        { "mode : 7\n", { 60.0f, 62.0f }, {} },
        { "enabled : 0.00\nmode : 7\n", { 60.0f, 61.0f }, { 60, 61 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        Use(c.state);
        StartAll(c.pitches, 300);
        EXPECT_EQ(PassedNotes(), c.passed);
        // Whatever the input's bend, the output pitch is the whole note; this holds for the
        // switched-off filter too.
        for (int i = 0; i < module->Passed().voices.LiveCount(); ++i)
            EXPECT_FLOAT_EQ(module->Passed().voices.voices[i].Pitch(), float(module->Passed().voices.voices[i].note));
    }
}

TEST_F(ScaleFilterFixture, StateTextAndSelectors)
{
    EXPECT_EQ(Saved(*module), "enabled : 1.00\nroot : 0\nmode : 1\n");
    Use("root : 9\nmode : 2\n");
    EXPECT_EQ(Saved(*module), "enabled : 1.00\nroot : 9\nmode : 2\n");
    // Numbers outside the lists are kept as loaded, so the selector has to give an empty name for
    // item 7 instead of reading past its names.
    Use("root : 99\nmode : 7\n");
    EXPECT_EQ(module->GetRoot(), 99) << "not clamped";
    EXPECT_EQ(module->Key().GetItemName(7), "");
    EXPECT_EQ(module->Key().GetItemName(2), "MINOR");
    EXPECT_EQ(module->Root().GetItemName(1), PitchName(1, false));
    EXPECT_EQ(module->Root().GetNumItems(), 12);
    // A choice in a selector must reach the saved state, not just the panel.
    module->Root().DoAction(4);
    module->Key().DoAction(0);
    EXPECT_EQ(Saved(*module), "enabled : 1.00\nroot : 4\nmode : 0\n");
    EXPECT_EQ(host.Edit(RoutingFilterModule::kPassedReference).kind, 112);

    TexturedFakeAPI textured;
    ScaleFilterModule drawn(textured, LoadData {});
    const Sprite panel(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    drawn.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    EXPECT_TRUE(AnyTextureHolds(textured, "MAJOR"));
    ASSERT_EQ(textured.widgets.size(), 1u);
}

TEST_F(StrikeFilterFixture, NotesPassFromTheThresholdAndTheMeterShowsTheStrongest)
{
    // The strike is set before the first Run, because a note is routed once, in the frame in which
    // it starts. The default threshold of 0.5 stands for 64 of 128: 64.0 just passes and 63.9 does
    // not.
    source.Start(100, 60.0f).strike = 64.0f;
    source.Start(101, 62.0f).strike = 100.0f;
    source.Start(102, 64.0f).strike = 63.9f;
    Run();
    EXPECT_EQ(Ids(module->Passed()), (std::vector<int> { 100, 101 }));
    EXPECT_EQ(Ids(module->Rejected()), (std::vector<int> { 102 }));
    EXPECT_FLOAT_EQ(module->GetMeter(), 100.0f / 128.0f);

    // A weak note that swells stays rejected; the meter counts every current voice.
    source.frame.voices.FindVoice(102)->strike = 120.0f;
    Run();
    EXPECT_EQ(Ids(module->Rejected()), (std::vector<int> { 102 }));
    EXPECT_FLOAT_EQ(module->GetMeter(), 120.0f / 128.0f);

    // The threshold is read from the processing table.
    host.Edit(StrikeFilterModule::kThreshold).SetValue(0.0);
    // Edit changed the descriptor, but the filter still works with the old 0.5, so a strike of 1
    // is rejected. Set is what brings the new value to the processing side.
    source.Start(103, 66.0f).strike = 1.0f;
    Run();
    EXPECT_EQ(Ids(module->Rejected()), (std::vector<int> { 102, 103 })) << "not yet published";
    host.Set(StrikeFilterModule::kThreshold, 0.0);
    // With a threshold of 0 even a strike of 0 passes, since the comparison includes the
    // threshold.
    source.Start(104, 67.0f).strike = 0.0f;
    Run();
    EXPECT_NE(module->Passed().voices.FindVoice(104), nullptr);
    // 1.0 stands for 128, above the strongest strike of 127, so the top setting rejects even that.
    host.Set(StrikeFilterModule::kThreshold, 1.0);
    source.Start(105, 68.0f).strike = 127.0f;
    Run();
    EXPECT_EQ(module->Passed().voices.FindVoice(105), nullptr);
    EXPECT_EQ(module->Passed().voices.voices[0].strike, 127.0f) << "the strike of an output voice is its level";
}

TEST_F(StrikeFilterFixture, ThresholdStateTextPanelAndRow)
{
    struct Case
    {
        const char* state;
        double threshold;
        const char* saved;
    };
    // The threshold is the text's number divided by 128: 96 gives 0.75. Unlike the pitch range it
    // is clamped, so 500 becomes 1.0 and is saved as 128, and -3 becomes 0. A word reads as 0,
    // while a missing key keeps 64.
    for (const Case& c : { Case { "", 0.5, "enabled : 1.00\nfrom : 64\n" },
                           Case { "from : 96\n", 0.75, "enabled : 1.00\nfrom : 96\n" },
                           Case { "from : 500\n", 1.0, "enabled : 1.00\nfrom : 128\n" },
                           Case { "from : -3\n", 0.0, "enabled : 1.00\nfrom : 0\n" },
                           Case { "from : many\n", 0.0, "enabled : 1.00\nfrom : 0\n" } })
    {
        Use(c.state);
        EXPECT_DOUBLE_EQ(host.Edit(StrikeFilterModule::kThreshold).Value(), c.threshold) << c.state;
        EXPECT_EQ(Saved(*module), c.saved);
    }
    EXPECT_EQ(host.Edit(RoutingFilterModule::kRejectedReference).Value(), 0.0);

    const auto face = module->DescribeThreshold(true);
    EXPECT_EQ(face.caption, "THRESHOLD");
    EXPECT_EQ(face.kind, VoderirModule::ParameterFace::valueLabel);
    SecretTexture none;
    // Parameter 3 has no face here, so the texture must stay empty; the threshold gets a texture
    // of its own so that the two results cannot mix.
    module->DrawParameter(3, &none, false);
    EXPECT_TRUE(none.IsEmpty());
    SecretTexture knob;
    module->DrawParameter(StrikeFilterModule::kThreshold, &knob, false);
    EXPECT_FALSE(knob.IsEmpty());

    TexturedFakeAPI textured;
    StrikeFilterModule drawn(textured, LoadData {});
    const Sprite panel(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    drawn.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    EXPECT_GE(textured.widgets.size(), 1u);
}

TEST(NoteFilterRows, EachNameBuildsItsProcessorWithTheStateOfThePatch)
{
    struct Case
    {
        const char* name;
        const char* processorName;
    };
    // Names match without regard to case, and "note filter" is a second name for the pitch filter,
    // which still reports "Pitch Filter".
    const Case cases[] = { { "Pitch Filter", "Pitch Filter" }, { "note filter", "Pitch Filter" },
                           { "Scale Filter", "Scale Filter" }, { "STRIKE FILTER", "Strike Filter" } };
    NoteHost host;
    VoderirEngine engine { nullptr };
    // One text serves all rows: the pitch filter takes from and the scale filter takes root, each
    // passing over the key it does not know.
    const StateText state("from : 30\nroot : 5\n");
    const LoadData data = state.Data();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        // The factory hands over ownership; on failure the pointer is null and error holds the
        // reason, which the assertion prints.
        std::unique_ptr<VSTHostProcessor> p(CreateBuiltInProcessor(host, c.name, &data, engine, 9, error));
        ASSERT_NE(p, nullptr) << error;
        EXPECT_EQ(p->GetName(), c.processorName);
        // The cast gives null for the other processors, so each row checks only the state of its
        // own type; the strike filter is checked by name alone.
        if (auto* f = dynamic_cast<PitchFilterProcessor*>(p.get()))
            EXPECT_EQ(f->Module().GetFrom(), 30);
        if (auto* f = dynamic_cast<ScaleFilterProcessor*>(p.get()))
            EXPECT_EQ(f->Module().GetRoot(), 5);
    }
}

TEST(NoteFiltersHostile, HostileFramesGiveOnlyPlayableNotesWithoutAllocating)
{
    NoteHost host;
    // Opens the filters as wide as they go, pitch 0 to 127, every semitone and a strike threshold
    // of 0, so that bad voices are not kept out of the passed frame by an ordinary rejection.
    const StateText state("from : 0\nto : 127\nmode : 0\n");
    PitchFilterModule pitch(host, state.Data());
    ScaleFilterModule scale(host, state.Data());
    StrikeFilterModule strike(host, state.Data());
    Publish(host);
    const std::vector<VoderirFrame> frames = HostileFrames();
    // One frame goes through each module before the watch starts, so memory taken on the first
    // call is not counted.
    for (VoderirModule* m : std::initializer_list<VoderirModule*> { &pitch, &scale, &strike })
        m->ProcessFrame(&frames[0]);
    allocation_counter::ScopedAllocationWatch watch;
    // The frames repeat, so each one is also met by modules still holding the voices of the one
    // before, the first following the last.
    for (int round = 0; round < 20; ++round)
        for (const VoderirFrame& f : frames)
            for (RoutingFilterModule* m : std::initializer_list<RoutingFilterModule*> { &pitch, &scale, &strike })
            {
                // Both outputs are checked, since a bad voice could end up in either. These checks
                // run under the watch too, so they must not allocate when they succeed.
                ExpectSane(m->ProcessFrame(&f));
                ExpectSane(&m->Rejected());
                EXPECT_LE(m->Passed().voices.LiveCount(), VoderirFrame::maxVoices);
            }
    EXPECT_EQ(watch.Count(), 0);
}
} // namespace note_filters_test
