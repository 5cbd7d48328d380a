/*
 * Runs the sustain module frame by frame through its three kinds: infinite, freeze and piano. A
 * test loads a state text, starts and ends notes in source, and reads the frame that Run returns.
 * That is the held frame while the switch is off and the sustain frame while it is on. Kind and
 * switch exist twice, on the edit side that the panel and the state text use and on the audio
 * side, and a commit carries them across. Further tests cover that hand-over, the state text, the
 * panel, and extreme input without allocation.
 */
#include "NoteModuleRig.h"

#include "modules/notes/SustainModule.h"
#include "modules/notes/SustainProcessor.h"
#include "render/MouseState.h"
#include "render/SecretTexture.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace note_tests;

namespace
{
struct SustainFixture : NoteModuleFixture<SustainModule>
{
    // Replaces only the module. The source keeps its notes, so a test that loads several states in
    // turn has to reset it.
    void Use(const std::string& state) { module = Make(state); }
};

const char* const kKindStates[] = { "kind : infinite\n", "kind : freeze\n", "kind : piano\n" };
}

TEST_F(SustainFixture, SwitchedOffAReleasedNoteLeavesInTheFrameItEndsForEveryKind)
{
    for (const char* state : kKindStates)
    {
        SCOPED_TRACE(state);
        Use(state);
        // The new module must not meet notes left by the previous kind.
        source = FrameSource();
        source.Start(3001, 60.2f, 100.0f);
        source.Start(3002, 64.0f, 90.0f);
        EXPECT_EQ(Notes(*Run(10)), (std::vector<int> { 60, 64 }));
        source.End(3001);
        EXPECT_EQ(Notes(*Run()), (std::vector<int> { 64 }));
        source.End(3002);
        EXPECT_EQ(Run()->voices.numVoices, 0);
    }
}

// A released chord holds still at the mean of its last 20 pitches while a held note goes on;
// the first note of the next chord ends the released notes in its own frame.
TEST_F(SustainFixture, InfiniteSustainHoldsReleasedNotesUntilTheNextNote)
{
    host.Set(SustainModule::kSwitch, 1.0);
    source.Start(3001, 60.0f, 100.0f);
    source.Start(3002, 64.0f, 100.0f);
    source.Start(3003, 67.0f, 100.0f);
    std::vector<float> fed;
    for (int i = 0; i < 30; ++i)
    {
        const float p = 60.0f + 0.01f * float(i);
        source.frame.voices.FindVoice(3001)->SetPitch(p);
        fed.push_back(p);
        Run();
    }
    float mean = 0.0f;
    // The last 20 of the 30 pitches run from 60.10 to 60.29, with a mean of 60.195. That is far
    // enough from the last pitch and from the mean of all 30, 60.145, for the tolerance of 1e-4 to
    // tell them apart.
    for (size_t i = fed.size() - 20; i < fed.size(); ++i)
        mean += fed[i];
    mean /= 20.0f;

    // Note 3003 stays held, so the same output has to carry two sustained notes and one live note.
    source.End(3001);
    source.End(3002);
    const VoderirFrame* out = nullptr;
    for (int i = 0; i < 100; ++i)
    {
        out = Run();
        ASSERT_EQ(Notes(*out), (std::vector<int> { 60, 64, 67 })) << i;
        EXPECT_NEAR(out->voices.voices[0].Pitch(), mean, 1e-4f);
        EXPECT_FLOAT_EQ(out->voices.voices[1].Pitch(), 64.0f);
    }
    // Taken before the new chord, to show below that the held note goes on as the same voice while
    // the released ones end.
    const int heldId = out->voices.voices[2].id;
    source.Start(3004, 72.0f, 100.0f);
    out = Run();
    EXPECT_EQ(Notes(*out), (std::vector<int> { 67, 72 }));
    EXPECT_EQ(out->voices.voices[0].id, heldId);
    EXPECT_NE(out->voices.voices[1].id, 3004); // the sustain frame renumbers
}

TEST_F(SustainFixture, FreezeHoldsExactlyTheSoundingChordAndAdmitsNothingUntilOff)
{
    Use("kind : freeze\n");
    source.Start(3001, 60.0f, 100.0f, 0.3f);
    source.Start(3002, 63.0f, 80.0f, 0.4f);
    // The chord has to sound before the switch goes on, because freeze takes what is sounding at
    // that moment.
    Run(5);
    host.Set(SustainModule::kSwitch, 1.0);
    const VoderirFrame* out = Run();
    // Unlike the infinite kind, freeze keeps the input's ids, so the ids alone can prove that the
    // chord stays the same.
    const std::vector<int> chord = Ids(*out);
    EXPECT_EQ(chord, (std::vector<int> { 3001, 3002 }));

    // Three changes that the frozen chord must ignore: a release, a bend and a new note.
    source.End(3001);
    source.frame.voices.FindVoice(3002)->SetPitch(70.0f); // the player bends: the frozen note stays
    source.Start(3005, 72.0f, 100.0f);
    for (int i = 0; i < 50; ++i)
    {
        out = Run();
        ASSERT_EQ(Ids(*out), chord);
        EXPECT_FLOAT_EQ(out->voices.voices[0].Pitch(), 60.0f);
        EXPECT_FLOAT_EQ(out->voices.voices[0].Level(), 100.0f);
        EXPECT_FLOAT_EQ(out->voices.voices[1].Pitch(), 63.0f);
        EXPECT_FLOAT_EQ(out->voices.voices[1].Brightness(), 0.4f);
    }
    host.Set(SustainModule::kSwitch, 0.0);
    out = Run(); // the released note goes, the note still played follows; the waiting one never enters
    EXPECT_EQ(Ids(*out), (std::vector<int> { 3002 }));
    EXPECT_FLOAT_EQ(out->voices.voices[0].Pitch(), 70.0f);
}

// T = 10000 x 0.7^2 = 4900 ms: from level 100 the fade to 1 takes log(100) / log(1000) of it.
TEST_F(SustainFixture, PianoReleaseFadesALevel100NoteOutInTwoThirdsOfTheReleaseTime)
{
    // The text has no release line, so the default knob value of 0.7 applies.
    Use("kind : piano\nenabled : 1\n");
    source.Start(3001, 60.0f, 100.0f);
    Run(3);
    source.End(3001);
    int frames = 0;
    float last = 100.0f;
    // Each pass checks one faded frame and counts it, and the level has to fall every time. The
    // bound of 5000 ends the loop if the note never dies; about 1126 frames are expected.
    for (const VoderirFrame* out = Run(); out->voices.numVoices == 1 && frames < 5000; out = Run(), ++frames)
    {
        EXPECT_LT(out->voices.voices[0].Level(), last);
        last = out->voices.voices[0].Level();
    }
    // A frame lasts 2.9 ms, so 4900 ms are about 1690 frames, and two thirds of them about 1126.
    const double expected = 2.0 / 3.0 * 4900.0 / 2.9;
    EXPECT_NEAR(frames, expected, 2.0);
}

TEST(SustainTexts, ReleaseTimeIsShownInSecondsWithTheDecimalTruncated)
{
    // The time is 10 s times the square of the knob. 0.7 as a float lies just below 0.7, so its
    // time is just below 4.9 and is cut to 4.8, where rounding would show 4.9.
    const std::pair<float, const char*> cases[] = {
        { 0.7f, "4.8s" }, { 0.0f, "0.0s" }, { 1.0f, "10.0s" }, { 0.5f, "2.5s" }, { 0.1f, "0.1s" },
    };
    for (const auto& [knob, text] : cases)
        EXPECT_EQ(SustainModule::ReleaseText(knob), text) << knob;
}

TEST_F(SustainFixture, KindWordsOtherThanTheThreeExactOnesReadAsInfinite)
{
    // The match is exact: case, added letters, quotes and a kind's number all lead to infinite,
    // which is 0. When the key is repeated, the last line wins, so piano followed by freeze gives
    // 1.
    const std::pair<const char*, int> cases[] = {
        { "kind : piano\n", 2 }, { "kind : freeze\n", 1 }, { "kind : infinite\n", 0 }, { "kind : Piano\n", 0 },
        { "kind : FREEZE\n", 0 }, { "kind : pianos\n", 0 }, { "kind : \"piano\"\n", 0 }, { "kind : 2\n", 0 },
        { "kind : \xff\x01\n", 0 }, { "", 0 }, { "kind : piano\nkind : freeze\n", 1 },
    };
    for (const auto& [state, kind] : cases)
        EXPECT_EQ(Make(state)->GetKind(), kind) << state;

    // The text names no kind, so the processor starts as infinite although its own name is Freeze.
    const StateText empty("enabled : 0\n");
    FreezeProcessor freeze(host, 8, empty.Data());
    EXPECT_EQ(freeze.Module().GetKind(), SustainModule::infinite);
    EXPECT_EQ(std::string(freeze.GetName()), "Freeze");
    EXPECT_EQ(host.GetParameterFlags(0, SustainModule::kSwitch), 4);
    EXPECT_EQ(host.GetParameterFlags(8, SustainModule::kSwitch), 4);
}

TEST_F(SustainFixture, ChoosingAKindSwitchesTheSustainOffUnlessItIsWired)
{
    SustainModule::Selector& selector = module->GetSelector();
    EXPECT_EQ(selector.NumItems(), 3);
    const char* const items[] = { "INFINITE SUSTAIN", "FREEZE CHORD", "PIANO-LIKE SUSTAIN" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(selector.ItemText(i), items[i]);
    // An index outside 0 to 2 gives an empty text at both ends.
    EXPECT_EQ(selector.ItemText(3), "");
    EXPECT_EQ(selector.ItemText(-1), "");

    host.Edit(0).SetValue(1.0);
    selector.Choose(2);
    EXPECT_EQ(selector.SelectedIndex(), 2);
    EXPECT_EQ(host.Edit(0).Value(), 0.0);

    // A switch driven by a controller or a cable is not a plain value: choosing a kind must leave
    // the connection and its scale as they were.
    for (int kind : { ModulationDesc::CONTROLLER, ModulationDesc::CABLE })
    {
        ModulationDesc wired(kind);
        wired.scale = 0.9f;
        host.Edit(0) = wired;
        selector.Choose(1);
        EXPECT_EQ(selector.SelectedIndex(), 1);
        EXPECT_EQ(host.Edit(0).kind, kind);
        EXPECT_EQ(host.Edit(0).scale, 0.9f);
        // Goes back to the first item, so that the next round's choice of 1 is a real change
        // again. It also leaves index 0 for the check after the loop.
        selector.Choose(0);
    }
    // The selection from the loop has to survive an index that does not exist.
    selector.Choose(7); // no such item
    EXPECT_EQ(selector.SelectedIndex(), 0);
}

// The audio side never runs a new kind with the old switch still on: both come in one commit.
TEST_F(SustainFixture, AKindChangeReachesTheAudioSideTogetherWithItsSwitchOff)
{
    host.Set(SustainModule::kSwitch, 1.0);
    source.Start(3001, 60.0f, 100.0f);
    EXPECT_EQ(Run(5), &module->SustainFrame());
    module->GetSelector().Choose(SustainModule::piano);
    EXPECT_EQ(module->GetKind(), SustainModule::piano);
    // The edit side already says piano here, while the audio side still works with its own copy.
    EXPECT_EQ(Run(), &module->SustainFrame()) << "not committed: the old kind, with its switch on";
    EXPECT_EQ(host.GetProcessModulations(0)[SustainModule::kSwitch].Value(), 1.0);
    // The commit is what hands over the kind and the switch. With the switch now off, the next
    // frame is the held one.
    Publish(host);
    EXPECT_EQ(Run(), &module->HeldFrame());
    EXPECT_EQ(host.GetProcessModulations(0)[SustainModule::kSwitch].Value(), 0.0);
    EXPECT_EQ(module->GetProcessKind(), SustainModule::piano);
}

TEST_F(SustainFixture, StateTextRoundTripsAndWritesTheReleaseOnlyForPiano)
{
    Use("kind : piano\nenabled : 1\nrelease : 0.4\n");
    ByteBuffer writer;
    ASSERT_TRUE(module->Save(writer, nullptr));
    EXPECT_EQ(Text(writer), "kind : piano\nenabled : 1.00\nrelease : 0.40\n");
    // Loading the module's own output closes the round trip; 0.40 has two decimals, enough to give
    // 0.4 back.
    Use(Text(writer));
    EXPECT_EQ(module->GetKind(), SustainModule::piano);
    EXPECT_FLOAT_EQ(float(host.Edit(SustainModule::kRelease).Value()), 0.4f);

    Use("kind : freeze\n");
    ByteBuffer frozen;
    module->Save(frozen, nullptr);
    EXPECT_EQ(Text(frozen), "kind : freeze\nenabled : 0.00\n");
    // The release was 0.4 from the state before, so this shows that loading a text without a
    // release line puts the default back.
    EXPECT_FLOAT_EQ(float(host.Edit(SustainModule::kRelease).Value()), SustainModule::kDefaultRelease);
}

TEST_F(SustainFixture, PanelShowsTheReleaseKnobOnlyForPianoAndRegistersTheSwitch)
{
    const Sprite panel(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    for (int kind = 0; kind < 3; ++kind)
    {
        module->GetSelector().Choose(kind);
        // The host collects sprites and widgets over calls, so each kind starts from empty lists
        // and the counts below are its own.
        host.sprites.clear();
        host.widgets.clear();
        module->DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
        // The release knob is a working widget for piano only; the switch always is.
        ASSERT_EQ(host.widgets.size(), kind == SustainModule::piano ? 2u : 1u) << kind;
        // The switch is registered last, after the release knob where there is one, so back()
        // finds it for each kind.
        EXPECT_EQ(host.widgets.back().parameter, SustainModule::kSwitch);
        if (kind == SustainModule::piano)
        {
            EXPECT_EQ(host.widgets.front().parameter, SustainModule::kRelease);
        }
        // Without textures only the header is drawn: knob, selector and switch have no face.
        EXPECT_EQ(host.sprites.size(), 1u) << kind;
    }
    const auto knob = module->Describe(SustainModule::kRelease, false);
    ASSERT_TRUE(knob.has_value());
    EXPECT_EQ(knob->caption, "RELEASE TIME");
    EXPECT_EQ(knob->text, "4.8s");
    EXPECT_EQ(module->Describe(0, true)->kind, VoderirModule::ParameterFace::powerSwitch);
    // Parameter 1 has no face, so a caller must expect an empty result.
    EXPECT_FALSE(module->Describe(1, false).has_value());
}

TEST_F(SustainFixture, HostileFramesGiveSaneNotesForEveryKindWithoutAllocating)
{
    // Built before the watch starts, as is the module below, so that only allocations made while
    // frames are processed are counted.
    const std::vector<VoderirFrame> frames = HostileFrames();
    for (const char* state : kKindStates)
    {
        Use(std::string(state) + "enabled : 1\n");
        allocation_counter::ScopedAllocationWatch watch;
        // The module keeps its state from frame to frame, so repeated rounds also bring each frame
        // after different predecessors.
        for (int round = 0; round < 40; ++round)
            for (const VoderirFrame& f : frames)
                ExpectSane(module->ProcessFrame(&f));
        EXPECT_EQ(watch.Count(), 0);
    }
}

namespace
{
// A host whose textures record, so that the panel's faces can be read back.
struct TexturedHost : NoteHost
{
    Texture* CreateTexture(int kind) override
    {
        textures.push_back(std::make_unique<SecretTexture>());
        textures.back()->kind = kind;
        return textures.back().get();
    }
    // Owns the textures, while the module gets plain pointers. The vector may grow freely: that
    // moves the unique_ptrs but not the textures they point to.
    std::vector<std::unique_ptr<SecretTexture>> textures;
};
}

TEST(SustainPanel, TheSelectorShowsTheKindAndTheReleaseKnobItsTime)
{
    // Declared before the module, so it is destroyed after it and the textures outlive their user.
    TexturedHost host;
    const StateText state("kind : piano\n");
    SustainModule module(host, state.Data());
    const Sprite panel(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    module.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    // Searches all textures, so the test does not depend on the order in which the panel creates
    // them.
    bool shown = false;
    for (const auto& t : host.textures)
        shown = shown || t->ContainsText("PIANO-LIKE SUSTAIN");
    EXPECT_TRUE(shown) << "the selector's face carries the chosen kind";
    EXPECT_EQ(module.GetSelector().currentlyDrawnIndex, SustainModule::piano);

    SecretTexture knob;
    module.DrawParameter(SustainModule::kRelease, &knob, false);
    EXPECT_TRUE(knob.ContainsText("RELEASE TIME"));
    SecretTexture unused;
    // For a parameter without a face the call returns without touching the texture.
    module.DrawParameter(1, &unused, false);
    EXPECT_TRUE(unused.IsEmpty());
}
