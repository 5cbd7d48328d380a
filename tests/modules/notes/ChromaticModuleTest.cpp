/*
 * Runs a module that turns gliding pitches into semitone notes, either bending a held note within
 * a chosen range or striking a new one. The tests change voices in the source frame, call Run and
 * compare the output voice's id, pitch and strike with those of the block before. The two
 * selectors hold the settings, which also travel through the state text. Further tests feed
 * malformed frames under an allocation watch and search drawn textures for the captions.
 */
#include "NoteModuleRig.h"

#include "modules/framework/TexturedFakeAPI.h"
#include "modules/notes/ChromaticModule.h"
#include "modules/notes/ChromaticProcessor.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace note_tests;

namespace
{
using ChromaticFixture = NoteModuleFixture<ChromaticModule>;

// Moves a voice that is already in the input. The id has to be present there, as the found pointer
// is used without a check.
void Bend(FrameSource& source, int id, float pitch)
{
    source.frame.voices.FindVoice(id)->SetPitch(pitch);
}
}

TEST_F(ChromaticFixture, TheSelectedItemsSetTheBendRangeAndTheStrikeOfARestruckNote)
{
    struct Case
    {
        int bendItem, strikeItem;
        float bentTo;
        bool restruck;
        float strike; // of the re-struck note
    };
    // The distance is taken from the rounded pitch: 62.4 rounds to 62, two semitones from 60 and
    // within range 2, while 62.6 rounds to 63 and is three away, so it strikes again. Likewise
    // 64.4 rounds to 64 and just fits range 4.
    const Case cases[] = {
        { 0, 0, 60.6f, true, 40.0f },  // no bends: every change of semitone strikes again, at the level
        { 0, 1, 60.6f, true, 100.0f }, // preserve: the input's strike
        { 2, 0, 62.4f, false, 0.0f },  // two semitones: 62 is still a bend of 60
        { 2, 1, 62.6f, true, 100.0f },
        { 4, 0, 64.4f, false, 0.0f },
    };
    int id = 7000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bendItem << " " << c.strikeItem << " " << c.bentTo);
        // A new module and an empty source keep the notes of one case from being taken as held
        // notes in the next.
        module = Make("");
        source = FrameSource();
        module->BendSelector().DoAction(c.bendItem);
        module->GetStrikeSelector().DoAction(c.strikeItem);
        EXPECT_EQ(module->GetMaxBend(), c.bendItem);
        EXPECT_EQ(module->GetStrikeMode(), c.strikeItem);

        source.Start(++id, 60.0f, 100.0f);
        const int first = Run()->voices.voices[0].id;
        // The level drops to 40 after a start at 100, so that the two strike modes give different
        // numbers: 40 from the present level, 100 from the original strike.
        source.frame.voices.FindVoice(id)->SetLevel(40.0f);
        Bend(source, id, c.bentTo);
        const VoderirFrame& out = *Run();
        ASSERT_EQ(out.voices.LiveCount(), 1);
        const Voice& v = out.voices.voices[0];
        // A new output id is the sign of a new note. A bend keeps the id that the first block gave
        // out.
        EXPECT_EQ(v.id != first, c.restruck);
        if (c.restruck)
        {
            EXPECT_EQ(v.note, int(std::lround(c.bentTo)));
            EXPECT_FLOAT_EQ(v.strike, c.strike);
        }
        // With no bends allowed the pitch sits on the semitone; with a range it bends.
        EXPECT_FLOAT_EQ(v.Pitch(), c.bendItem == 0 ? float(v.note) : c.bentTo);
    }
}

TEST_F(ChromaticFixture, SelectorsNameTheirItemsAndAReloadShowsTheFirstOnes)
{
    auto& bend = module->BendSelector();
    auto& strike = module->GetStrikeSelector();
    EXPECT_EQ(bend.GetNumItems(), 5);
    EXPECT_EQ(bend.GetItemName(0), "NO BENDS ALLOWED");
    EXPECT_EQ(bend.GetItemName(1), "ALLOW BENDS OF 1 SEMITONE");
    EXPECT_EQ(bend.GetItemName(4), "ALLOW BENDS OF 4 SEMITONES");
    // Names outside the list read as a dash, below zero as well as past the end.
    EXPECT_EQ(bend.GetItemName(5), "-");
    EXPECT_EQ(strike.GetItemName(1), "PRESERVE STRIKE");
    EXPECT_EQ(strike.GetItemName(-1), "-");

    bend.DoAction(3);
    strike.DoAction(1);
    ByteBuffer writer;
    EXPECT_TRUE(module->Save(writer, nullptr));
    EXPECT_EQ(Text(writer), "bends : 3\nstrike : 1\n");
    module = Make(Text(writer));
    EXPECT_EQ(module->BendSelector().SelectedIndex(), 3);
    EXPECT_EQ(module->GetStrikeSelector().SelectedIndex(), 1);
    // Out of range clamped, no number or an unknown key ignored.
    struct Case
    {
        const char* block;
        int bends, strike;
    };
    // 99 stops at the last item, 4, and -3 at 0. The key "bend" is not "bends" and has no effect.
    // Where a key appears twice the first value counts, so 2 wins over 4.
    const Case cases[] = { { "bends : 99\nstrike : -3\n", 4, 0 }, { "bends : x\nstrike : 1\n", 0, 1 },
                           { "bend : 3\n", 0, 0 },                 { "bends : 2\nbends : 4\n", 2, 0 } };
    for (const Case& c : cases)
    {
        module = Make(c.block);
        EXPECT_EQ(module->BendSelector().SelectedIndex(), c.bends) << c.block;
        EXPECT_EQ(module->GetStrikeSelector().SelectedIndex(), c.strike) << c.block;
    }
}

TEST_F(ChromaticFixture, AnEmptyInputEmptiesTheStateAndHostileFramesStaySaneWithoutAllocating)
{
    source.Start(7101, 60.0f);
    source.Start(7102, 64.0f);
    EXPECT_EQ(Run()->voices.LiveCount(), 2);
    // The voices vanish without an End call, so the module has to notice by itself that its held
    // notes are gone.
    source = FrameSource();
    EXPECT_EQ(Run()->voices.LiveCount(), 0);

    // The frames are built before the watch starts, because filling the vector allocates and would
    // be counted.
    const std::vector<VoderirFrame> frames = HostileFrames();
    module->BendSelector().DoAction(2);
    allocation_counter::ScopedAllocationWatch watch;
    for (int round = 0; round < 40; ++round)
        for (const VoderirFrame& f : frames)
        {
            // Both helpers process the frame again, so it arrives twice in a row and meets the
            // state it has just left behind.
            ExpectSane(module->ProcessFrame(&f));
            ExpectFiniteHistories(module->ProcessFrame(&f));
        }
    EXPECT_EQ(watch.Count(), 0);
}

TEST_F(ChromaticFixture, PanelCaptionSelectorsAndProcessor)
{
    const PanelAppearance a = module->Apperance();
    EXPECT_EQ(a.width, 1.5f);
    EXPECT_EQ(a.switchStyle, 0);

    TexturedFakeAPI textured;
    ChromaticModule panel(textured, LoadData {});
    panel.PaintBackground("Chromatic");
    const Sprite sprite(300, 200);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    panel.DrawControls(sprite, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    // No selector was touched on this module, so the two item texts are those of index 0. The
    // third text is the fixed caption.
    EXPECT_TRUE(AnyTextureHolds(textured, "NO BENDS ALLOWED"));
    EXPECT_TRUE(AnyTextureHolds(textured, "REEVALUATE STRIKE"));
    EXPECT_TRUE(AnyTextureHolds(textured, "TRIGGER INSTEAD OF BENDING"));

    ChromaticProcessor processor(host, 7, LoadData {});
    EXPECT_EQ(std::string(processor.GetName()), "Chromatic");
}
