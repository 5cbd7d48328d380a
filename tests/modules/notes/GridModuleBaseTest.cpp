/*
 * Covers what the step-grid modules share: cell storage and state text, pattern changes, step
 * positions and the panel, using two grids of fifteen rows and one of five. A pattern request is a
 * normalized parameter that the processing side reads at once but plays from the next bar start,
 * after which it posts the pattern's exact value back; Publish commits that post to the edit
 * table. Tests of this route depend on the order of setting, playing a sixteenth and publishing.
 * Panel tests place the mouse by pixel and read back cells, widgets and sprites that the host
 * recorded. One host may serve several modules in turn.
 */
#include "GridModuleRig.h"

#include "modules/notes/ArpeggiatorModule.h"
#include "modules/notes/SequencerModule.h"
#include "modules/notes/ShredderModule.h"
#include "render/MouseState.h"
#include "render/SecretTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace grid_tests;

namespace
{
// The suite name picks the grid size: tests on this fixture use fifteen rows, those on the next
// one five.
struct GridBaseFixture : GridFixture<SequencerModule>
{
};
struct FiveRowGridFixture : GridFixture<ArpeggiatorModule>
{
};

const std::string kZeroRow = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";

// The text lives until the load returns, so the module cannot keep pointers into it.
bool Loads(VoderirModule& m, const std::string& text)
{
    const StateText state(text);
    return m.Load(state.Data());
}

std::string Saved(VoderirModule& m)
{
    ByteBuffer writer;
    EXPECT_TRUE(m.Save(writer, nullptr));
    return Text(writer);
}

// A host that records the cables it is asked to take away.
struct PanelHost : GridHost
{
    void Disconnect(PluginHostID slot, int parameter, int kind) override
    {
        disconnects.push_back({ int(slot), parameter, kind });
    }
    struct Disconnection
    {
        int host, parameter, kind;
    };
    std::vector<Disconnection> disconnects;
};

alignas(64) unsigned char pageStorage[64] = {};
RenderComponent& Page()
{
    return *reinterpret_cast<RenderComponent*>(pageStorage);
}
}

TEST_F(GridBaseFixture, APatternWriteBackThatFindsNoRoomIsPostedAgainAfterTheNextBlock)
{
    // An entry reads pattern, row, step, value. This one sets row 7 at step 5 of pattern 0 and row
    // 0 at step 0 of pattern 1.
    Use(GridText<15>({ { 0, 7, 5, 1 }, { 1, 0, 0, 1 } }));
    // 0.4 * 3 is 1.2 and rounds to pattern 1, whose exact value is 1/3. The gap between 0.4 and
    // 1/3 is what reveals whether a write-back has arrived.
    host.Set(SequencerModule::kPattern, 0.4);
    Sixteenth(4);
    ASSERT_EQ(module->RequestedPattern(), 1);
    host.refusePosts = true; // the player's queue is full
    // Sixteenth 16 is a bar start, so the pattern changes here even though the post is refused.
    // Playing does not wait for the write-back.
    Sixteenth(16);
    EXPECT_EQ(module->CurrentPattern(), 1);
    Publish(host);
    Sixteenth(17);
    Publish(host);
    EXPECT_NEAR(host.Edit(SequencerModule::kPattern).Value(), 0.4, 1e-6) << "nothing was taken";
    host.refusePosts = false;
    // The pattern does not change in this block. The post comes from the attempt still owed since
    // the bar start, so a module that posted just at the moment of change would fail here.
    Sixteenth(18);
    Publish(host);
    EXPECT_NEAR(host.Edit(SequencerModule::kPattern).Value(), 1.0 / 3.0, 1e-6);
}

TEST_F(FiveRowGridFixture, TheStateTextIsWrittenByteForByteAndReadsBack)
{
    // The closing bracket is left out because it differs: the first three patterns end in a
    // bracket and a comma, the fourth in a bare bracket.
    const std::string empty = "[ \n" + kZeroRow + ",\n" + kZeroRow + ",\n" + kZeroRow + ",\n" + kZeroRow + ",\n"
                              + kZeroRow + "\n";
    // The default pattern climbs from row 0 to row 4 and back once in eight steps, with one set
    // cell per step. Row 0 is written first, although the panel draws it at the bottom.
    const std::string expected = "switch : 0.00\npattern : 0.00\ngrid : [ \n[ \n"
                                 "[1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0],\n"
                                 "[0,1,0,0,0,0,0,1,0,1,0,0,0,0,0,1],\n"
                                 "[0,0,1,0,0,0,1,0,0,0,1,0,0,0,1,0],\n"
                                 "[0,0,0,1,0,1,0,0,0,0,0,1,0,1,0,0],\n"
                                 "[0,0,0,0,1,0,0,0,0,0,0,0,1,0,0,0]\n"
                                 "],\n"
                                 + empty + "],\n" + empty + "],\n" + empty + "]\n]\n";
    EXPECT_EQ(Saved(*module), expected);

    module->SetCell(3, 4, 15, 1);
    // This cell is set in the default pattern, so a load that merged with the defaults would bring
    // it back.
    module->SetCell(0, 0, 0, 0);
    const std::string changed = Saved(*module);
    auto again = Make(changed);
    EXPECT_EQ(again->Cell(3, 4, 15), 1);
    EXPECT_EQ(again->Cell(0, 0, 0), 0) << "a loaded grid replaces the default pattern";
    EXPECT_EQ(Saved(*again), changed);
}

TEST_F(GridBaseFixture, TheFifteenRowStateTextIsWrittenByteForByteAndReadsBack)
{
    module->SetCell(0, 0, 0, 2);
    // The last row and last step show an error in the size or order of the loops that the first
    // cell would hide.
    module->SetCell(2, 14, 15, 1);
    // Switched on, the third pattern chosen: both are kept beside the grid.
    ModulationDesc* table = module->GetModulations();
    table[0].SetValue(1.0);
    // Two decimals are enough to keep the pattern: 2/3 is written as 0.67, and 0.67 * 3 = 2.01
    // rounds to 2 again.
    table[1].SetValue(2.0 / 3.0);
    std::string expected = "switch : 1.00\npattern : 0.67\ngrid : [ \n";
    for (int p = 0; p < 4; ++p)
    {
        expected += "[ \n";
        for (int r = 0; r < 15; ++r)
        {
            std::string row = kZeroRow;
            if (p == 0 && r == 0)
                row = "[2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
            if (p == 2 && r == 14)
                row = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1]";
            expected += row + (r < 14 ? ",\n" : "\n");
        }
        expected += p < 3 ? "],\n" : "]\n";
    }
    expected += "]\n";
    EXPECT_EQ(Saved(*module), expected);
    // Cleared first, so that the switch value of 1.0 read below has to come from the text.
    table[0].SetValue(0.0);
    auto again = Make(expected);
    EXPECT_EQ(again->Cell(0, 0, 0), 2);
    EXPECT_EQ(again->Cell(2, 14, 15), 1);
    EXPECT_EQ(again->GetModulations()[0].Value(), 1.0);
    EXPECT_EQ(again->PatternOfValue(again->GetModulations()[1].Value()), 2);
    EXPECT_FALSE(again->IsSwitchedOff());
    EXPECT_EQ(Saved(*again), expected);
}

TEST_F(GridBaseFixture, LoadingFollowsTheGridRulesAndKeepsCellsReadBeforeAFailure)
{
    const std::string full15 = GridText<15>({});
    struct Case
    {
        const char* what;
        std::string text;
        bool loads;
    };
    // Pattern 0 holds 7 at step 0 of row 0 in every case, so that what a failure keeps shows.
    std::string rows14 = "grid : [\n[\n[7]";
    for (int r = 1; r < 15; ++r)
        rows14 += ",\n0";
    // Pattern 0 is complete with fifteen rows. Pattern 1 gets this row and thirteen more, which is
    // one short.
    rows14 += "\n],\n[\n[1]";
    for (int r = 1; r < 14; ++r)
        rows14 += ",\n0";
    rows14 += "\n],\n0,\n0\n]\n";
    std::string values17 = "grid : [\n[\n[7,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]";
    for (int r = 1; r < 15; ++r)
        values17 += ",\n0";
    values17 += "\n],\n0,\n0,\n0\n]\n";
    // A bare 0 in place of a list counts as an entry, so it helps to reach the required four
    // patterns or fifteen rows while leaving the cells as they were. The nested case has to come
    // back as a failed load and not use up the stack.
    const Case cases[] = {
        { "three patterns", "grid : [\n0,\n0,\n0\n]\n", false },
        { "five patterns", "grid : [\n0,\n0,\n0,\n0,\n0\n]\n", false },
        { "fourteen rows after a good pattern", rows14, false },
        { "seventeen values", values17, false },
        { "a key without a value", "grid ,\n", false },
        { "deep nesting", "grid : " + std::string(20000, '[') + std::string(20000, ']') + "\n", false },
        { "the full grid", full15, true },
        { "unknown keys are ignored", "other : 5\n" + full15, true },
    };
    for (const Case& c : cases)
    {
        auto m = Make("");
        EXPECT_EQ(Loads(*m, c.text), c.loads) << c.what;
    }
    auto m = Make("");
    EXPECT_FALSE(Loads(*m, rows14));
    EXPECT_EQ(m->Cell(0, 0, 0), 7) << "the good first pattern was read before the failure";
    // The short pattern holds a 1 in this cell, yet none of it was stored: its row count is
    // refused before its cells are written. A row that is too long behaves differently, as the
    // next load shows, because its first sixteen values are already in place when the extra one
    // turns up.
    EXPECT_EQ(m->Cell(1, 0, 0), 0);
    auto n = Make("");
    EXPECT_FALSE(Loads(*n, values17));
    EXPECT_EQ(n->Cell(0, 0, 0), 7);
    EXPECT_EQ(n->Cell(0, 0, 15), 1) << "the sixteen cells before the seventeenth value were read";
}

TEST_F(GridBaseFixture, ValuesAreDecimalIntegersKeptAsTheirLowEightBits)
{
    // Filling the row with 9 makes the cells that the text does not reach visible.
    for (int k = 0; k < 16; ++k)
        module->SetCell(0, 3, k, 9);
    std::string text = "grid : [\n[\n0";
    for (int r = 1; r < 15; ++r)
        text += r == 3 ? ",\n[x, 300, 2, 7abc, -1, 1, 2, 1, 2, 1, 2, 1]"
                : r == 4 ? ",\n[99999999999999999999, -99999999999999999999, 2147483647, \" 5\"]"
                         : ",\n0";
    text += "\n],\n0,\n0,\n0\n]\n";
    ASSERT_TRUE(Loads(*module, text));
    // 300 is 256 + 44 and leaves 44, and -1 leaves 255. Reading stops at the first character that
    // is no digit, so "7abc" gives 7 and "x" gives 0. The last four steps keep their 9, as the row
    // has just twelve values.
    const int expected[16] = { 0, 44, 2, 7, 255, 1, 2, 1, 2, 1, 2, 1, 9, 9, 9, 9 };
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(module->Cell(0, 3, k), expected[k]) << "step " << k << ": twelve values fill twelve cells";
    EXPECT_EQ(module->Cell(0, 2, 0), 0) << "a row that is no list changes nothing";
    EXPECT_EQ(module->Cell(0, 4, 0), 0) << "out of range";
    EXPECT_EQ(module->Cell(0, 4, 1), 0);
    // 2147483647 still fits an int and its low byte is 255, whereas the longer numbers before it
    // count as 0.
    EXPECT_EQ(module->Cell(0, 4, 2), 255);
}

TEST_F(GridBaseFixture, ClicksCountUpToTheMaximumAndBackToEmpty)
{
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i)
    {
        module->ClickCell(4, 9);
        seen.push_back(module->Cell(0, 4, 9));
    }
    // The sequencer's cells go up to 2, so the third click empties the cell. The arpeggiator below
    // has a maximum of 1 and needs two clicks.
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 0 }));

    ArpeggiatorModule arp(host, LoadData {});
    arp.ClickCell(1, 0);
    EXPECT_EQ(arp.Cell(0, 1, 0), 1);
    arp.ClickCell(1, 0);
    EXPECT_EQ(arp.Cell(0, 1, 0), 0);
}

TEST_F(GridBaseFixture, APatternRequestPlaysFromTheNextBarStartAndIsWrittenBack)
{
    Use(GridText<15>({ { 0, 7, 5, 1 }, { 2, 0, 0, 1 } }));
    // 0.5 * 3 is 1.5 and rounds up to pattern 2.
    host.Set(SequencerModule::kPattern, 0.5);
    Sixteenth(4);
    EXPECT_EQ(module->RequestedPattern(), 2);
    EXPECT_EQ(module->CurrentPattern(), 0);
    // Row 7 gives 48 and row 0 gives 36: seven rows make an octave in the default mode, so the
    // note tells which pattern is playing.
    EXPECT_EQ(Notes(*Sixteenth(5)), (std::vector<int> { 48 })) << "pattern 0 plays on";
    EXPECT_EQ(Notes(*Sixteenth(16)), (std::vector<int> { 36 })) << "pattern 2 from the bar start";
    EXPECT_EQ(module->CurrentPattern(), 2);
    // The audio side posts the pattern; the edit table takes it at the next commit.
    EXPECT_NEAR(host.Edit(SequencerModule::kPattern).Value(), 0.5, 1e-6) << "written by the audio side";
    // The processing side holds the exact value straight away, while the edit table keeps 0.5
    // until the commit. Reading the wrong table at this point would look like a lost write-back.
    EXPECT_NEAR(host.GetProcessModulations(0)[SequencerModule::kPattern].Value(), 2.0 / 3.0, 1e-6);
    ASSERT_EQ(host.posted.size(), 1u);
    Publish(host);
    EXPECT_NEAR(host.Edit(SequencerModule::kPattern).Value(), 2.0 / 3.0, 1e-6);
    // Publish has emptied the queue, so a post found after this block would be a repeat for an
    // unchanged pattern.
    Sixteenth(17);
    EXPECT_TRUE(host.posted.empty()) << "only a change is posted";

    // The borders lie at odd sixths: 0.16 * 3 = 0.48 still rounds to 0, 0.17 * 3 = 0.51 to 1, and
    // 0.84 * 3 = 2.52 to 3. A value that is no number selects pattern 0.
    const double values[] = { 0.0, 0.16, 0.17, 0.5, 0.84, 1.0, std::nan("") };
    const int patterns[] = { 0, 0, 1, 2, 3, 3, 0 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(SequencerModule::PatternOfValue(values[i]), patterns[i]) << values[i];
}

TEST_F(GridBaseFixture, AnyPlayPositionGivesAStepInsideTheGrid)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double positions[] = { -0.3, -100.7, -1e300, 1e300, 3.0e9, std::nan(""), inf, -inf, 0.0, 63.99 };
    // Two equal neighbours in a row form a run, which is one note lasting two steps and not two
    // strikes.
    Use(GridText<15>({ { 0, 7, 0, 1 }, { 0, 7, 1, 1 } }));
    for (double beats : positions)
    {
        // The function takes sixteenths, four to a beat. Positions such as 1e300 are finite but
        // far too large for an int, so they have to be wrapped into the grid before the
        // conversion.
        const int step = SequencerModule::StepOfSixteenths(4.0 * beats);
        if (std::isfinite(beats))
        {
            EXPECT_GE(step, 0) << beats;
            EXPECT_LT(step, 16) << beats;
        }
        else
            EXPECT_EQ(step, -1) << beats;
        ExpectSane(Frame(beats));
    }
    EXPECT_EQ(SequencerModule::StepOfSixteenths(-1.0), 15) << "the sixteenth before the song start";
    // One beat before the start is sixteenth -4, and -4 + 16 = 12. A plain remainder would give a
    // negative step.
    EXPECT_EQ(SequencerModule::StepOfSixteenths(4.0 * -1.0), 12);

    // Forward, standing still, back, no number, then on again: the notes are the grid's each time.
    EXPECT_EQ(Notes(*Sixteenth(0)), (std::vector<int> { 48 }));
    const int id = module->StateFrame().voices.voices[0].id;
    EXPECT_EQ(Ids(*Sixteenth(1)), (std::vector<int> { id })) << "a run holds its note";
    EXPECT_EQ(Ids(*Sixteenth(1)), (std::vector<int> { id })) << "standing still";
    EXPECT_TRUE(Notes(*Sixteenth(2)).empty());
    // Step 2 has ended the note. Going back to step 1 lands in the middle of the run, where the
    // cell equals the one before it, so nothing starts until step 0 comes round.
    EXPECT_EQ(Notes(*Sixteenth(1)), (std::vector<int> {})) << "back into a run: cells 1 and 0 equal no start";
    EXPECT_TRUE(Notes(*Frame(std::nan(""))).empty());
    EXPECT_EQ(Notes(*Sixteenth(16)), (std::vector<int> { 48 })) << "the next bar starts its note again";
}

TEST(GridSelectors, ItemTextsAndActionsSetRootAndMode)
{
    GridHost host;
    SequencerModule module(host, LoadData {});
    auto& pitch = module.GetPitchSelector();
    auto& mode = module.GetModeSelector();
    ASSERT_EQ(pitch.GetNumItems(), 12);
    ASSERT_EQ(mode.GetNumItems(), 4);
    const char* const pitches[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(pitch.GetItemName(i), pitches[i]);
    // There are four modes, and the fifth name checks what index 4 reads as. Names fall back to
    // the first item, while choosing a missing item changes nothing.
    const char* const modes[] = { "MAJOR", "MINOR", "CHROMATIC", "DRUM MAP", "MAJOR" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mode.GetItemName(i), modes[i]);
    EXPECT_EQ(mode.GetItemName(-2), "MAJOR");
    pitch.DoAction(11);
    mode.DoAction(2);
    EXPECT_EQ(pitch.SelectedIndex(), 11);
    EXPECT_EQ(mode.SelectedIndex(), 2);
    pitch.DoAction(12);
    mode.DoAction(4);
    EXPECT_EQ(module.GetRoot(), 11) << "no item, no change";
    EXPECT_EQ(module.GetMode(), 2);
}

TEST(GridPanel, ClicksEditCellsOfTheShownPatternAndButtonsRequestPatterns)
{
    PanelHost host;
    SequencerModule module(host, LoadData {});
    const Sprite panel(400, 200); // grid area: y 22 to 154, cells 25 x 8.8 pixels
    MouseState mouse;
    // x is 87, the middle of column 3, which spans 75 to 100. y is 26, inside the top cell that
    // spans 22 to 30.8. The display counts rows downwards, so the stored row is 14 minus the
    // display row.
    mouse.mx = 3 * 25 + 12;
    mouse.my = 22 + 4; // display row 0: row 14
    mouse.click = 1;
    module.DrawControls(panel, mouse, Page());
    EXPECT_EQ(module.Cell(0, 14, 3), 1);
    mouse.my = 154 - 3; // display row 14: row 0
    module.DrawControls(panel, mouse, Page());
    EXPECT_EQ(module.Cell(0, 0, 3), 1);

    // Button 2 sits in the right column, top row: x 48 to 88, y 160 to 178.
    host.widgets.clear();
    mouse.mx = 60;
    mouse.my = 165;
    module.DrawControls(panel, mouse, Page());
    EXPECT_NEAR(host.Edit(SequencerModule::kPattern).Value(), 2.0 / 3.0, 1e-6);
    // Choosing a pattern by hand also asks the host to take away the cable on that parameter.
    ASSERT_EQ(host.disconnects.size(), 1u);
    EXPECT_EQ(host.disconnects[0].host, 0);
    EXPECT_EQ(host.disconnects[0].parameter, SequencerModule::kPattern);
    EXPECT_EQ(host.disconnects[0].kind, 0);

    // Holding button 3 (right column, bottom) long enough chooses it; a short hold does not.
    mouse.click = 0;
    mouse.pressed = 1;
    mouse.mx = 60;
    mouse.my = 185;
    // The same position is drawn twice with different hold times, so the time alone decides. After
    // the long hold the value is 3 / 3 = 1.0 for pattern 3.
    mouse.timeHeld = 1;
    module.DrawControls(panel, mouse, Page());
    EXPECT_NEAR(host.Edit(SequencerModule::kPattern).Value(), 2.0 / 3.0, 1e-6);
    mouse.timeHeld = 600;
    module.DrawControls(panel, mouse, Page());
    EXPECT_NEAR(host.Edit(SequencerModule::kPattern).Value(), 1.0, 1e-6);

    // The power switch and the requested pattern's button are the widgets of parameters 0 and 1.
    Publish(host);
    host.At(0.1);
    FrameSource silence;
    module.ProcessFrame(&silence.frame);
    host.widgets.clear();
    // A fresh mouse state ends the hold, which would otherwise act on the button again during this
    // draw.
    mouse = MouseState();
    module.DrawControls(panel, mouse, Page());
    ASSERT_EQ(host.widgets.size(), 2u);
    EXPECT_EQ(host.widgets[0].parameter, SequencerModule::kPattern);
    EXPECT_FLOAT_EQ(host.widgets[0].sprite.xx, 48.0f);
    EXPECT_FLOAT_EQ(host.widgets[0].sprite.yy, 178.0f);
    const WidgetRecord& power = host.widgets[1];
    EXPECT_EQ(power.parameter, SequencerModule::kSwitch);
    EXPECT_FLOAT_EQ(power.sprite.xx, 100.0f);
    EXPECT_FLOAT_EQ(power.sprite.yy, 154.0f);
    EXPECT_FLOAT_EQ(power.sprite.ww, 200.0f);
    EXPECT_FLOAT_EQ(power.sprite.hh, 44.0f);
}

TEST(GridPanel, BackgroundFacesAreMarkedEveryFourthStepAndOnTheOctaveRows)
{
    struct Case
    {
        int step, displayRow;
        float fifteen, five;
    };
    // Steps 0, 4 and 12 are lighter in both grids. Display rows 0, 7 and 14 are lighter in the
    // fifteen-row grid alone, being stored rows 14, 7 and 0, an octave apart. Step 15 on display
    // row 4 meets neither rule.
    const Case cases[] = {
        { 0, 3, 0.23f, 0.23f }, { 4, 1, 0.23f, 0.23f }, { 12, 2, 0.23f, 0.23f }, { 1, 3, 0.2f, 0.2f },
        { 1, 0, 0.23f, 0.2f },  { 5, 7, 0.23f, 0.2f },  { 6, 14, 0.23f, 0.2f },  { 15, 4, 0.2f, 0.2f },
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(SequencerModule::FaceGrey(c.step, c.displayRow), c.fifteen) << c.step << " " << c.displayRow;
        // The five-row grid has no display row above 4, so the five-row values given for rows 7
        // and 14 are not compared.
        if (c.displayRow < 5)
            EXPECT_FLOAT_EQ(ArpeggiatorModule::FaceGrey(c.step, c.displayRow), c.five) << c.step;
    }
}

namespace
{
// A host whose textures record, so that the panel's faces can be read back.
struct TexturedHost : GridHost
{
    // The host owns the textures and hands out plain pointers. Growing the vector moves the
    // unique_ptrs but not the textures, so earlier pointers stay valid. A host has to be declared
    // before its module to outlive it.
    Texture* CreateTexture(int kind) override
    {
        textures.push_back(std::make_unique<SecretTexture>());
        textures.back()->kind = kind;
        return textures.back().get();
    }
    std::vector<std::unique_ptr<SecretTexture>> textures;
};
}

TEST(GridPanel, TheBackgroundAndTheSelectorsAreDrawn)
{
    TexturedHost host;
    SequencerModule module(host, LoadData {});
    module.GetPitchSelector().DoAction(9);
    module.PaintBackground("Sequencer");
    MouseState mouse;
    module.DrawControls(Sprite(400, 200), mouse, Page());
    // The flags gather over the whole list, because the test does not fix which texture holds
    // which part.
    bool painted = false, root = false, mode = false;
    for (const auto& t : host.textures)
    {
        painted = painted || t->GetList(1).GetLength() > 0;
        root = root || t->ContainsText("A");
        mode = mode || t->ContainsText("MAJOR");
    }
    EXPECT_TRUE(painted) << "the grid background's raised faces";
    EXPECT_TRUE(root);
    EXPECT_TRUE(mode);
    // Drawing has to leave the shown index equal to the selected one.
    EXPECT_EQ(module.GetPitchSelector().currentlyDrawnIndex, 9);
    const PanelAppearance a = module.Apperance();
    EXPECT_FLOAT_EQ(a.width, 4.0f);
    EXPECT_EQ(a.switchStyle, 0);
}

namespace
{
// How many sprites the panel drew exactly on the face of a cell: 1 for a set cell, 2 with a
// marker over it.
template <int Rows>
int SpritesOnCell(const std::vector<Sprite>& sprites, const Sprite& panel, int row, int step)
{
    // On a 400 x 200 panel the area starts at y 22 and is 132 high for fifteen rows, or 66 for
    // five.
    const Sprite area = panel.SubSprite(Bounds { 0.0f, 0.11f, 1.0f, Rows == 15 ? 0.66f : 0.33f });
    // Row 2 at step 5 of fifteen rows is display row 12, so its cell starts at x 125 and y 22 + 12
    // * 8.8 = 127.6. The cell measures 25 x 8.8 and its face 20 x 7.04.
    const Sprite face = area.SubSprite(Bounds { float(step) / 16.0f, float(Rows - 1 - row) / float(Rows), 1.0f / 16.0f,
                                               1.0f / float(Rows) })
                            .Scaled(0.8f);
    int n = 0;
    // The floats are compared exactly, so the face above has to be computed in the same steps as
    // in the panel. A formula that rounds differently would count 0 sprites.
    for (const Sprite& s : sprites)
        n += s.xx == face.xx && s.yy == face.yy && s.ww == face.ww && s.hh == face.hh ? 1 : 0;
    return n;
}

// Plays one block with note 52 held, then draws. The sprite list is cleared between the two, so
// the result holds this draw alone, and it is returned as a copy because the next call clears the
// list again.
template <typename Module>
std::vector<Sprite> PanelAt(GridHost& host, Module& module, double beats)
{
    FrameSource source;
    source.Start(300, 52.0f);
    host.At(beats);
    module.PostProcess(module.ProcessFrame(&source.frame));
    host.sprites.clear();
    MouseState mouse;
    module.DrawControls(Sprite(400, 200), mouse, Page());
    return host.sprites;
}
}

TEST(GridPanel, TheStepMarkersSitOnTheCellsThatPlay)
{
    const Sprite panel(400, 200);
    GridHost host;
    {
        // The temporary text is gone after this statement, so the constructor has to read the grid
        // at once.
        SequencerModule sequencer(host, StateText(GridText<15>({ { 0, 2, 5, 2 }, { 0, 9, 5, 1 }, { 0, 9, 6, 1 } })).Data());
        // Dividing by 4 turns sixteenths into beats: 5.3 / 4 lies inside step 5, away from its
        // edges.
        const auto sprites = PanelAt(host, sequencer, 5.3 / 4.0);
        EXPECT_EQ(SpritesOnCell<15>(sprites, panel, 2, 5), 2) << "every set cell of the step";
        EXPECT_EQ(SpritesOnCell<15>(sprites, panel, 9, 5), 2);
        EXPECT_EQ(SpritesOnCell<15>(sprites, panel, 9, 6), 1) << "a set cell of another step";
    }
    {
        ArpeggiatorModule arpeggiator(host, LoadData {});
        EXPECT_EQ(SpritesOnCell<5>(PanelAt(host, arpeggiator, 3.2 / 4.0), panel, 3, 3), 1)
            << "before the first bar start every step's choice is row 0";
        // Beat 4 is a bar start, where the arpeggiator makes its choice for the steps of the bar.
        // This draw is not looked at, but without the block the next one would still show row 0 as
        // chosen.
        PanelAt(host, arpeggiator, 4.0);
        // This is sixteenth 19.2, which is step 3 of the second bar. The default pattern has row 3
        // set there, and row 4 at step 4 serves as the set cell of another step.
        const auto sprites = PanelAt(host, arpeggiator, 4.0 + 3.2 / 4.0);
        EXPECT_EQ(SpritesOnCell<5>(sprites, panel, 3, 3), 2) << "the chosen row of the step";
        EXPECT_EQ(SpritesOnCell<5>(sprites, panel, 4, 4), 1);
    }
    {
        ShredderModule shredder(host, StateText(GridText<15>({ { 0, 10, 0, 1 }, { 0, 3, 1, 1 } })).Data());
        host.Set(ShredderModule::kSwitch, 1.0);
        PanelAt(host, shredder, 0.0); // the bar start chooses the rows
        // Sixteenth 1.1 lies in step 1, so the marker belongs on row 3, while row 10 at step 0
        // shows its cell without one.
        const auto sprites = PanelAt(host, shredder, 1.1 / 4.0);
        EXPECT_EQ(SpritesOnCell<15>(sprites, panel, 3, 1), 2);
        EXPECT_EQ(SpritesOnCell<15>(sprites, panel, 10, 0), 1);
    }
}
