// The Retuning module: the ring of n steps, its degrees, panel and state; the microtonal mode on
// Scala files the tests write; the factory rows; hostile frames.
#include "NoteModuleRig.h"

#include "app/ByteBuffer.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/NoteConversions.h"
#include "modules/notes/RetuningProcessors.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace note_tests;

namespace
{
// Builds a Scala scale of n equal steps: a comment, the description, the count, then n - 1 tones
// in cents and 2/1 as the nth. std::to_string writes a decimal point, which marks a Scala tone as
// cents and not a ratio; for n = 19 the first is 63.157895.
std::string EdoText(int n)
{
    std::string s = "! edo.scl\n!\n" + std::to_string(n) + " equal divisions\n " + std::to_string(n) + "\n";
    for (int i = 1; i < n; ++i)
        s += " " + std::to_string(1200.0 * i / n) + "\n";
    return s + " 2/1\n";
}

struct RetuningFixture : NoteModuleFixture<RetuningModule>
{
    // The process id keeps test processes that run side by side out of each other's files;
    // TearDown removes the directory with everything in it.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("strandel-retuning-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text)
    {
        const auto p = dir / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    void Use(const std::string& state)
    {
        // The new module is built on the same host, and its table published, before the old one is
        // destroyed; the fresh source drops any sounding notes.
        module = Make(state);
        source = FrameSource();
    }
    std::string Saved()
    {
        ByteBuffer writer;
        EXPECT_TRUE(module->Save(writer, nullptr));
        return Text(writer);
    }
    // The output pitch of a new note at pitch p (the source is emptied first).
    float PitchOf(float p)
    {
        source = FrameSource();
        // An empty frame goes through first, so the note of an earlier call has ended before 7000
        // starts again. The result is -1 unless the output has exactly one live voice; the tests
        // read that as a dropped note.
        Run();
        source.Start(7000, p);
        const VoderirFrame* out = Run();
        return out->voices.LiveCount() == 1 ? out->voices.voices[0].Pitch() : -1.0f;
    }
    void SetDegree(int i, double v, bool on)
    {
        // A value of 0.5 leaves the degree at home and 1.0 moves it one step up; high is its on
        // switch. Publish then hands both to the audio side.
        host.Edit(i).SetValue(v);
        host.Edit(i).high = on ? 1.0f : 0.0f;
        Publish(host);
    }
};
}

TEST_F(RetuningFixture, TheRingMapRetunesAndDropsSwitchedOffDegrees)
{
    for (float p : { 40.0f, 52.3f, 64.0f, 100.5f })
        EXPECT_FLOAT_EQ(PitchOf(p), p) << "defaults: unchanged";
    source = FrameSource();
    source.Start(7100, 60.0f);
    EXPECT_NE(Ids(*Run()), (std::vector<int> { 7100 })) << "a new id";

    SetDegree(0, 1.0, true); // degree 0 one step up
    // With the key centre at 40 and 12 steps, 40, 52 and 64 are all degree 0, so each moves up by
    // one.
    for (float p : { 40.0f, 52.0f, 64.0f })
        EXPECT_FLOAT_EQ(PitchOf(p), p + 1.0f);
    // A pitch between two keys blends the retuned keys on both sides: 40.4 takes 0.6 * T(40) + 0.4
    // * T(41), both 41. 39.5 lies halfway between T(39) = 39 and T(40) = 41, which gives 40.
    EXPECT_FLOAT_EQ(PitchOf(40.4f), 0.6f * 41.0f + 0.4f * 41.0f) << "T(41) is 41";
    EXPECT_FLOAT_EQ(PitchOf(39.5f), 0.5f * 39.0f + 0.5f * 41.0f);

    SetDegree(0, 0.5, true);
    SetDegree(3, 0.5, false);
    EXPECT_EQ(PitchOf(43.0f), -1.0f) << "degree 3 is off";
    EXPECT_EQ(PitchOf(55.0f), -1.0f);
    EXPECT_EQ(module->DegreeLabel(3), "x");
    EXPECT_EQ(module->DegreeLabel(4), PitchName(44, false));
    // Switching a degree off ends its note at the next frame; switched on again, a note up to 9
    // frames old is picked up, an older one is not.
    source = FrameSource();
    Run();
    source.Start(7200, 45.0f);
    EXPECT_EQ(Run()->voices.LiveCount(), 1);
    SetDegree(5, 0.5, false);
    // The note ages by one with each Run: 1 in the first, 2 to 8 in these seven. The next Run sees
    // age 9 and picks it up; the one after, switched off, is age 10, and the last comes at 11, too
    // old.
    EXPECT_EQ(Run(7)->voices.LiveCount(), 0);
    SetDegree(5, 0.5, true);
    EXPECT_EQ(Run()->voices.LiveCount(), 1) << "age 9";
    SetDegree(5, 0.5, false);
    Run();
    SetDegree(5, 0.5, true);
    EXPECT_EQ(Run()->voices.LiveCount(), 0) << "age 11";

    Use("notesInScale : 18\nkeyCenter : 40\n");
    // The state has no pc lines, which leaves every degree off, so they are switched on by hand
    // before the table is published.
    for (int j = 0; j < 18; ++j)
        host.Edit(j).high = 1.0f;
    Publish(host);
    EXPECT_FLOAT_EQ(PitchOf(58.0f), 52.0f) << "k + n maps to k + 12";
    // 18 steps share one octave of 12 semitones, so a step is 12/18 = 0.667 semitones; the label
    // below shows it as 67 cents.
    EXPECT_NEAR(PitchOf(41.0f), 40.0f + 12.0f / 18.0f, 1e-5);
    EXPECT_EQ(module->DegreeLabel(1), "67");

    Use("");
    for (int i = 0; i < 10; ++i)
        source.Start(7300 + i, 50.0f + i);
    EXPECT_EQ(Run()->voices.LiveCount(), 8) << "at most 8 voices";
}

TEST_F(RetuningFixture, StateTextBoundsDegreesAndTheRingDrag)
{
    EXPECT_EQ(Saved(), "notesInScale : 12\nkeyCenter : 40\npc0 : 0.50\npc1 : 0.50\npc2 : 0.50\npc3 : 0.50\n"
                       "pc4 : 0.50\npc5 : 0.50\npc6 : 0.50\npc7 : 0.50\npc8 : 0.50\npc9 : 0.50\npc10 : 0.50\n"
                       "pc11 : 0.50\n");
    EXPECT_EQ(host.GetParameterFlags(0, 11), 3);
    // Degrees 3, 5 and 6 have no line and come up switched off; saving leaves their lines out
    // again, so the text survives the round trip.
    Use("notesInScale : 7\nkeyCenter : 45\npc0 : 0.75\npc1 : 0.50\npc2 : 0.50\npc4 : 0.25\n");
    EXPECT_EQ(module->GetNotesInScale(), 7);
    EXPECT_EQ(module->GetKeyCentre(), 45);
    EXPECT_EQ(host.Edit(3).high, 0.0f) << "no key: off";
    EXPECT_FLOAT_EQ(float(host.Edit(0).Value()), 0.75f);
    EXPECT_EQ(host.Edit(0).high, 1.0f) << "the flag is set after the value";
    EXPECT_EQ(Saved(), "notesInScale : 7\nkeyCenter : 45\npc0 : 0.75\npc1 : 0.50\npc2 : 0.50\npc4 : 0.25\n");

    struct Case
    {
        const char* state;
        int n, k;
    };
    // Values out of range are pulled to the nearest limit: the step count stays in 6..18 and the
    // key centre in 28..92. The selector starts at 6, so its index is n - 6.
    for (const Case& c : { Case { "notesInScale : 0\n", 6, 40 }, Case { "notesInScale : 25\n", 18, 40 },
                           Case { "keyCenter : 5\n", 12, 28 }, Case { "keyCenter : 200\n", 12, 92 } })
    {
        Use(c.state);
        EXPECT_EQ(module->GetNotesInScale(), c.n) << c.state;
        EXPECT_EQ(module->GetKeyCentre(), c.k) << c.state;
        EXPECT_EQ(module->NotesInScale().SelectedIndex(), c.n - 6);
    }

    // Item 3 means 6 + 3 = 9 steps. The root list starts at 28 in the same way, so item 64 is key
    // 92, G#6.
    module->NotesInScale().DoAction(3);
    EXPECT_EQ(module->GetNotesInScale(), 9);
    EXPECT_EQ(host.Edit(8).high, 1.0f) << "a new n resets every degree to on";
    module->Root().DoAction(0);
    EXPECT_EQ(module->GetKeyCentre(), 28);
    EXPECT_EQ(module->Root().GetItemName(64), "G#6");

    struct Drag
    {
        float x, y;
        int i, n;
        double value;
        bool on;
    };
    // Angles run clockwise from the top around (0.5, 0.5), and degree i is at home at i/n of a
    // turn. One step away is 0.5 in value: a quarter turn is step 3 of 12, so degree 2 gets 0.5 +
    // 0.5 = 1.0.
    for (const Drag& d : { Drag { 0.5f, 0.0f, 0, 12, 0.5, true },      // top: degree 0 at home
                           Drag { 1.0f, 0.5f, 3, 12, 0.5, true },      // right: a quarter turn
                           Drag { 1.0f, 0.5f, 2, 12, 1.0, true },      // a step beyond 2
                           Drag { 0.5f, 0.0f, 11, 12, 1.0, true },     // across the top, nearest
                           Drag { 0.5f, 0.45f, 0, 12, 0.5, false } })  // near the centre: off
    {
        double value = -1.0;
        bool on = !d.on;
        RetuningModule::RingDrag(d.x, d.y, d.i, d.n, value, on);
        EXPECT_NEAR(value, d.value, 1e-9) << d.i << " at " << d.x << "," << d.y;
        EXPECT_EQ(on, d.on);
    }
}

TEST_F(RetuningFixture, PanelButtonQueuesTheBrowseCommandAndMarkersAreWidgets)
{
    TexturedFakeAPI textured;
    RetuningModule drawn(textured, LoadData {});
    drawn.PaintBackground("Retuning");
    const Sprite panel(600, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    drawn.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    EXPECT_EQ(textured.widgets.size(), 12u);
    EXPECT_TRUE(textured.commands.empty());
    // A click on the button's centre: x 0.62 + 0.18 of 600, y 0.13 + 0.04 of 200.
    mouse.mx = int(0.80f * 600);
    mouse.my = int(0.17f * 200);
    mouse.click = 1;
    drawn.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    ASSERT_EQ(textured.commands.size(), 1u);
    EXPECT_EQ(textured.commands[0].kind, 8);
    EXPECT_EQ(textured.commands[0].text, "*.scl,*.kbm");
    EXPECT_EQ(drawn.Apperance().width, 3.0f);

    // Degree 0's marker (top of the ring) pressed and dragged to the right: a step up; dragged to
    // the centre: off.
    MouseState press;
    press.mx = 300;
    press.my = int(0.28f * 200) + 2;
    press.pressed = press.justPressed = 1;
    drawn.DrawControls(panel, press, *reinterpret_cast<RenderComponent*>(pageStorage));
    MouseState drag = press;
    drag.justPressed = 0;
    drag.dragging = 1;
    // The offsets dx and dy are measured from the press. Pointing right is a quarter turn, three
    // steps away from degree 0's home, but the value stops at 1.0, one step up.
    drag.dx = int(0.93f * 600) - press.mx;
    drag.dy = int(0.59f * 200) - press.my;
    drawn.DrawControls(panel, drag, *reinterpret_cast<RenderComponent*>(pageStorage));
    EXPECT_FLOAT_EQ(float(drawn.GetModulations()[0].Value()), 1.0f);
    EXPECT_EQ(drawn.GetModulations()[0].high, 1.0f);
    drag.dx = 0;
    drag.dy = int(0.59f * 200) - press.my;
    drawn.DrawControls(panel, drag, *reinterpret_cast<RenderComponent*>(pageStorage));
    EXPECT_EQ(drawn.GetModulations()[0].high, 0.0f) << "near the centre: off";
    EXPECT_EQ(drawn.DegreeLabel(0), "x");
    MouseState released;
    drawn.DrawControls(panel, released, *reinterpret_cast<RenderComponent*>(pageStorage));
    drawn.DrawControls(panel, drag, *reinterpret_cast<RenderComponent*>(pageStorage));
    EXPECT_EQ(drawn.GetModulations()[0].high, 0.0f) << "released: the selection is gone";

    // In the microtonal mode the tuning's panel is drawn and the button still browses.
    ASSERT_EQ(drawn.LoadResource(Write("12.scl", EdoText(12))), "");
    // Clears the widgets of earlier frames so that only the next one counts. The mouse still
    // carries its click on the button, which queues the second command.
    textured.widgets.clear();
    drawn.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    EXPECT_EQ(textured.commands.size(), 2u);
    EXPECT_TRUE(textured.widgets.empty()) << "no ring markers";
    SecretTexture face;
    drawn.DrawParameter(1, &face, false);
    EXPECT_TRUE(face.ContainsText(PitchName(41, false)));
    SecretTexture off;
    drawn.DrawParameter(0, &off, false);
    EXPECT_TRUE(off.ContainsText("x"));
}

TEST_F(RetuningFixture, ScalaFilesPutItInTheMicrotonalModeForGood)
{
    // The extension decides whether a file is taken: a scale named .txt is refused and the ring
    // mode stays, while upper-case .SCL is accepted.
    EXPECT_EQ(module->LoadResource(Write("t.txt", EdoText(19))), "Wrong file format");
    EXPECT_FALSE(module->IsMicrotonal());
    const std::string edo = Write("19.SCL", EdoText(19));
    EXPECT_EQ(module->LoadResource(edo), "");
    ASSERT_TRUE(module->IsMicrotonal());
    // Key 64 is four keys above the middle key 60: 4 * 63.158 = 252.63 cents, so 60 + 2.526 =
    // 62.526.
    EXPECT_NEAR(PitchOf(64.0f), 62.526f, 1e-3);
    EXPECT_NEAR(PitchOf(64.3f), 62.526f, 1e-3) << "whole keys only";
    for (int j = 40; j < 80; ++j)
        ASSERT_NEAR((module->Microtonal().TunedPitch(j + 1) - module->Microtonal().TunedPitch(j)) * 100.0,
                    1200.0 / 19.0, 1e-6);

    // Every bad file: the error, and the 19 tones stay in use.
    const std::vector<std::pair<std::string, std::string>> bad = {
        { "a.scl", "desc\n" }, { "b.scl", "desc\n 0\n" }, { "c.scl", "desc\n 2\n 2/1\n" },
        { "d.scl", "desc\n 1\n\n" }, { "e.scl", "desc\n 1\n 0/1\n" }, { "f.scl", "desc\n 1\n 3/0\n" },
        { "g.scl", "desc\n 1\n -3/2\n" }, { "h.scl", "desc\n 1\n 1e999.\n" },
        { "i.kbm", "12\n0\n127\n60\n60\n440\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n0\n" },
        { "j.kbm", "12\n0\n127\n60\n60\n440\n12\nx\n" },
    };
    for (const auto& [name, text] : bad)
    {
        EXPECT_EQ(module->LoadResource(Write(name, text)), "Error loading tuning file") << name;
        // A refused file, scale or mapping, must leave the loaded tuning as it was.
        EXPECT_NEAR(PitchOf(64.0f), 62.526f, 1e-3) << name;
    }
    EXPECT_EQ(module->LoadResource((dir / "missing.scl").string()), "Error loading tuning file");

    // The microtonal state text holds the tuning in use (not the refused mapping): its cents
    // from 1, the mapping lines, no key lines at size 0.
    const std::string text = Saved();
    EXPECT_EQ(text.rfind("cents 1 : 63.16\ncents 2 : 126.32\n", 0), 0u) << text;
    EXPECT_NE(text.find("cents 19 : 1200.00\nkey count : 0\nfirst key : 0\nlast key : 127\nmiddle key : 60\n"
                        "tuning constant : 60\ntuning freq : 261.63\ndegrees : 0\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("key 0"), std::string::npos);
    Use(text);
    EXPECT_TRUE(module->IsMicrotonal());
    // The tolerance is wider than above because the saved cents and frequency are rounded to two
    // decimals.
    EXPECT_NEAR(PitchOf(64.0f), 62.526f, 2e-3);

    Use("file : \"" + edo + "\"\n");
    EXPECT_TRUE(module->IsMicrotonal());
    EXPECT_NEAR(PitchOf(64.0f), 62.526f, 1e-3);
}

TEST_F(RetuningFixture, MicrotonalStateKeepsNegativeTonesAndFailsCleanly)
{
    ASSERT_EQ(module->LoadResource(Write("neg.scl", "neg\n 3\n -20.0\n 700.0\n 2/1\n")), "");
    // Maps three keys from 60 up to degree 0, nothing (x) and degree 2. The saved text writes the
    // unmapped key as _.
    ASSERT_EQ(module->LoadResource(Write("m.kbm", "3\n0\n127\n60\n60\n261.6255653\n3\n0\nx\n2\n")), "");
    const std::string text = Saved();
    EXPECT_EQ(text.rfind("cents 1 : -20.00\ncents 2 : 700.00\ncents 3 : 1200.00\nkey count : 3\n", 0), 0u) << text;
    EXPECT_NE(text.find("key 0 : 0\nkey 1 : _\nkey 2 : 2\n"), std::string::npos) << text;
    Use(text);
    ASSERT_TRUE(module->IsMicrotonal());
    EXPECT_EQ(module->Microtonal().GetScale().tones[0].cents, -20.0) << "the negative tone is kept";
    // 62 is the third key of the map, degree 2, at 700 cents: 60 + 7 = 67.
    EXPECT_NEAR(module->Microtonal().TunedPitch(62), 67.0, 1e-3) << "degree 2 is 700 cents";
    EXPECT_EQ(PitchOf(61.0f), -1.0f) << "unmapped";

    // The Load defaults: middle and reference 63 at 440 Hz, octave degree 7.
    Use("cents 1 : 100.00\n");
    ASSERT_TRUE(module->IsMicrotonal());
    const Tunings::KeyboardMapping k = module->Microtonal().GetMapping();
    EXPECT_EQ(k.middleNote, 63);
    EXPECT_EQ(k.tuningConstantNote, 63);
    EXPECT_EQ(k.tuningFrequency, 440.0);
    EXPECT_EQ(k.octaveDegrees, 7);
    EXPECT_EQ(k.lastMidi, 127);
    EXPECT_NEAR(module->Microtonal().TunedPitch(63), 69.0, 1e-9);

    // Three texts that must fail: a tone that is no number, a mapping without a mapped key, and a
    // frequency of 0.
    for (const char* state : { "cents 1 : abc\n", "cents 1 : 100.00\nkey count : 1\nkey 0 : _\n",
                               "cents 1 : 100.00\ntuning freq : 0\n" })
    {
        // Built empty and then loaded by hand, because a constructor gives no result to check.
        auto m = std::make_unique<RetuningModule>(host, LoadData {});
        const StateText text(state);
        EXPECT_FALSE(m->Load(text.Data())) << state;
        EXPECT_FALSE(m->IsMicrotonal()) << state;
    }
}

TEST(RetuningRows, EachNameBuildsItsProcessor)
{
    struct Case
    {
        const char* name;
        const char* processorName;
    };
    NoteHost host;
    VoderirEngine engine { nullptr };
    const StateText state("notesInScale : 9\n");
    const LoadData data = state.Data();
    for (const Case& c : { Case { "Retuning", "Retuning" }, Case { "microtonal", "Retuning" },
                           Case { "Temperament", "Temperament" } })
    {
        std::string error;
        std::unique_ptr<VSTHostProcessor> p(CreateBuiltInProcessor(host, c.name, &data, engine, 9, error));
        ASSERT_NE(p, nullptr) << error;
        EXPECT_EQ(p->GetName(), c.processorName);
        if (auto* r = dynamic_cast<RetuningProcessor*>(p.get()))
            EXPECT_EQ(r->Module().GetNotesInScale(), 9);
        // Temperament has a processor type of its own but takes its step count from the same
        // notesInScale key.
        if (auto* t = dynamic_cast<TemperamentProcessor*>(p.get()))
            EXPECT_EQ(t->Module().GetNotesInScale(), 9);
    }
}

TEST_F(RetuningFixture, HostileFramesInBothModesGiveOnlyPlayableNotesWithoutAllocating)
{
    const std::vector<VoderirFrame> frames = HostileFrames();
    auto microtonal = Make("");
    ASSERT_EQ(microtonal->LoadResource(Write("19.scl", EdoText(19))), "");
    // Each module takes one frame before the watch starts, so anything a first call sets up isn't
    // counted.
    for (RetuningModule* m : { module.get(), microtonal.get() })
        m->ProcessFrame(&frames[0]);
    allocation_counter::ScopedAllocationWatch watch;
    // The frames are reused for 20 rounds, so whatever a module keeps from one hostile frame meets
    // the next. The checks run inside the watch too, so they mustn't allocate either when they
    // pass.
    for (int round = 0; round < 20; ++round)
        for (const VoderirFrame& f : frames)
            for (RetuningModule* m : { module.get(), microtonal.get() })
            {
                const VoderirFrame* out = m->ProcessFrame(&f);
                ExpectSane(out);
                ExpectFiniteHistories(out);
                EXPECT_LE(out->voices.LiveCount(), 8);
            }
    EXPECT_EQ(watch.Count(), 0);
}
