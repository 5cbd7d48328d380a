// The chain layouts: row widths measured for one, two, three and more rows, the cells the module
// pages run in, the colours they inherit, dimmed chains, narrow bands and the top column.
#include "RackFixture.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "ui/rack/ChainLayout.h"
#include "ui/rack/TwoRowsLayout.h"

#include <gtest/gtest.h>

namespace
{
    // Checks ChainLayout and TwoRowsLayout by their numbers. A test registers slots with a fake
    // host, builds chains as tree nodes whose children hold 1000 plus a slot number, and hands
    // both to a layout. Measure is judged by the row widths it returns, in units where a module
    // 3.0 wide counts as 1. Place is judged by the cells and colours that the fake pages record
    // and by the sprites left in the canvas's draw list. The slots are read from the host anew for
    // each of these calls, so changes made between two calls take effect.
    struct Widths
    {
        float w[3];
        // Zero-based row in which measuring ended. It can reach 3 although only three widths are
        // kept.
        int row;
    };

    SlotMap SlotsOf (RackHostAPI& host)
    {
        SlotMap slots;
        host.GetSlotInfos (slots);
        return slots;
    }

    Widths MeasureWith (Layouter& layout, RackHostAPI& host, int rows, float scale, bool header)
    {
        // Starts from zero, so a row that no chain reaches compares as 0.
        Widths m {};
        layout.Measure (host.layout, m.w[0], m.w[1], m.w[2], m.row, SlotsOf (host), rows, scale, header, 0);
        return m;
    }

    struct LayoutFixture : ::testing::Test
    {
        RackFixture rack;
        // Bound to the rack's own host, so rack has to be declared first.
        RackHostAPI& host = rack.host;
        std::vector<KeyEvent> keys;

        // A band of 600 x 200 pixels at (10, 50); cells keep their size (cell scale 1).
        Sprite band = MakePlainSprite (Sprite (1000, 600), 0.01f, 50.0f / 600.0f, 0.6f, 200.0f / 600.0f);
        std::unique_ptr<ModuleAPI> textures { host.CreateChildAPI() };
        // Serves as a marker: Place receives it as the texture for dimming, and DimmedCells finds
        // those sprites by comparing the pointer.
        Texture* dim = textures->CreateTexture (SecretTexture::lit);

        void PlaceWith (Layouter& layout, int rows, bool header = false, const Sprite* otherBand = nullptr)
        {
            Widths m {};
            // Without this the sprites of an earlier placing would be counted again by
            // DimmedCells.
            layout.GetCanvas()->ClearDrawList();
            layout.Place (rack.window, host.layout, otherBand != nullptr ? *otherBand : band, m.w[0], m.w[1], m.w[2],
                          m.row, SlotsOf (host), rack.pages, rack.pointer, keys, rows, 1.0f, 1.167f, header, dim,
                          1.0f, 0);
        }
        // Counts sprites, not slots: a slot that appears in two dimmed chains would count twice.
        int DimmedCells (Layouter& layout)
        {
            int n = 0;
            for (const Sprite& s : layout.GetCanvas()->GetDrawList())
                n += s.texture == dim ? 1 : 0;
            return n;
        }
    };
}

TEST_F (LayoutFixture, ChainLayoutMeasuresRowsByTable)
{
    for (int slot = 1; slot <= 9; ++slot)
        host.Place (slot, "M" + std::to_string (slot));
    host.Place (10, "Narrow", 1.5f);
    struct Case
    {
        const char* what;
        std::vector<std::vector<int>> chains;
        int rows;
        bool header;
        float scale;
        Widths expected;
    };
    // The gap is a sixth of the scaled unit, here with the scale 0.85 that the header case uses.
    const float gap = 0.85f / 6.0f;
    // With three rows, the first chain's width is the start of each row, and the second chain
    // still joins row 0. Chains of 2, 1 and 1 units thus begin with 2, 2, 2; the second makes row
    // 0 3 wide, the third makes row 1 3 wide, giving 3, 3, 2 and ending in row 1. With two or four
    // rows the lower rows start at 0. The header case has two levels, the root and its chain, so
    // it adds two gaps: 0.85 + 2 * 0.1417 = 1.1333.
    const Case cases[] = {
        { "one row: chains follow each other", { { 1, 2 }, { 3 }, { 4 } }, 1, false, 1.0f, { { 4, 0, 0 }, 0 } },
        { "a 1.5 wide module is half a unit", { { 1, 10 } }, 1, false, 1.0f, { { 1.5f, 0, 0 }, 0 } },
        { "a position without a slot record adds nothing", { { 1, 20, -1 } }, 1, false, 1.0f, { { 1, 0, 0 }, 0 } },
        { "two rows in the chain layout: the third chain wraps", { { 1 }, { 2 }, { 3 } }, 2, false, 1.0f,
          { { 2, 1, 0 }, 1 } },
        { "three rows all start after the first chain", { { 1 }, { 2 }, { 3 }, { 4 } }, 3, false, 1.0f,
          { { 2, 2, 2 }, 2 } },
        { "three rows after a long first chain", { { 1, 2 }, { 3 }, { 4 } }, 3, false, 1.0f, { { 3, 3, 2 }, 1 } },
        { "wrapping modulo the rows", { { 1 }, { 2 }, { 3 }, { 4 }, { 5 } }, 3, false, 1.0f, { { 3, 2, 2 }, 0 } },
        { "a fourth row shares the third row's width", { { 1 }, { 2 }, { 3 }, { 4 }, { 5 } }, 4, false, 1.0f,
          { { 2, 1, 2 }, 3 } },
        { "only the first five children of the root", { { 1 }, { 2 }, { 3 }, { 4 }, { 5 }, { 6 } }, 1, false, 1.0f,
          { { 5, 0, 0 }, 0 } },
        { "the header gap opens every chain level", { { 1 } }, 1, true, 0.85f, { { 0.85f + 2 * gap, 0, 0 }, 0 } },
    };
    for (const Case& c : cases)
    {
        host.layout.ClearChildren();
        for (const auto& chain : c.chains)
        {
            RackLayoutNode& node = host.AddChain ({});
            // A negative entry is stored as 0, a position without a module, while 20 becomes 1020,
            // which names a slot the host doesn't have. Neither may add width.
            for (int slot : chain)
                node.InsertChild (node.GetNumChildren()).SetValue (slot < 0 ? 0 : 1000 + slot);
        }
        // A new layout for each case keeps one measurement from influencing the next.
        ChainLayout layout (host);
        const Widths m = MeasureWith (layout, host, c.rows, c.scale, c.header);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR (m.w[r], c.expected.w[r], 1e-5) << c.what << ", row " << r;
        EXPECT_EQ (m.row, c.expected.row) << c.what;
    }
}

TEST_F (LayoutFixture, TwoRowsPutTheHeadAboveAndAMixerChainOnTop)
{
    // The names matter here: "Chain" and "Mixer" at the head decide which row the modules behind
    // them go to.
    host.Place (1, "Chain", 3.0f);
    host.Place (2, "A", 3.0f);
    host.Place (3, "B", 1.5f);
    host.Place (4, "Mixer", 3.0f);
    host.Place (5, "C", 3.0f);
    host.Place (6, "Chain", 3.0f);
    host.Place (7, "D", 3.0f);
    struct Case
    {
        const char* what;
        std::vector<std::vector<int>> chains;
        bool header;
        float w0, w1;
    };
    // In the first case Chain takes 1 unit above, while A and B take 1 + 0.5 = 1.5 below. In the
    // third the mixer and C make 2 above; the next chain adds its head there for 3 and sends D
    // below. In the last, the gaps of the root and the chain level, a sixth each, both land in the
    // lower row.
    const Case cases[] = {
        { "Chain above, A and B below", { { 1, 2, 3 } }, false, 1.0f, 1.5f },
        { "a chain led by the mixer stays above", { { 4, 5 } }, false, 2.0f, 0.0f },
        { "the mixer's flag ends with its chain", { { 4, 5 }, { 6, 7 } }, false, 3.0f, 1.0f },
        { "the header gap goes to the lower row per level", { { 1, 2 } }, true, 1.0f, 1.0f + 2.0f / 6.0f },
    };
    for (const Case& c : cases)
    {
        host.layout.ClearChildren();
        for (const auto& chain : c.chains)
        {
            RackLayoutNode& node = host.AddChain ({});
            for (int slot : chain)
                node.InsertChild (node.GetNumChildren()).SetValue (1000 + slot);
        }
        TwoRowsLayout layout (host);
        const Widths m = MeasureWith (layout, host, 2, 1.0f, c.header);
        EXPECT_NEAR (m.w[0], c.w0, 1e-5) << c.what;
        EXPECT_NEAR (m.w[1], c.w1, 1e-5) << c.what;
        // The second row is filled within a chain, not by wrapping whole chains, so the reported
        // row stays 0.
        EXPECT_EQ (m.row, 0) << c.what;
    }

    // The pages sit where the widths say: Chain on the upper row, A and B after each other below.
    host.layout.ClearChildren();
    host.AddChain ({ 1, 2, 3 });
    TwoRowsLayout layout (host);
    PlaceWith (layout, 2);
    // Pixels per unit: the band's height divided by the 1.167 that PlaceWith passes, about 171.4.
    const float unit = 200.0f / 1.167f;
    EXPECT_NEAR (rack.CellOf (1).yy, 50.0f, 1e-3);
    // The lower row starts one band height below the upper: 50 + 200.
    EXPECT_NEAR (rack.CellOf (2).yy, 250.0f, 1e-3);
    EXPECT_NEAR (rack.CellOf (2).xx, 10.0f, 1e-3);
    // B starts one unit after A, at about 181.4, and its 1.5 width makes it half a unit wide,
    // about 85.7.
    EXPECT_NEAR (rack.CellOf (3).xx, 10.0f + unit, 1e-3);
    EXPECT_NEAR (rack.CellOf (3).ww, unit / 2.0f, 1e-3);
}

TEST_F (LayoutFixture, CellsFollowTheBandAndANarrowBandDividesByAHundred)
{
    host.Place (1, "A");
    host.Place (2, "B", 1.5f);
    host.Place (3, "C");
    rack.pages.noPage.insert (2);  // the factory has no page for B: its place stays empty
    host.AddChain ({ 1, 2, 3 });
    // Repeats slot 3 to show that one page is run once per appearance, in different cells.
    host.AddChain ({ 3 });
    ChainLayout layout (host);
    PlaceWith (layout, 1);
    const float unit = 200.0f / 1.167f;
    EXPECT_NEAR (rack.CellOf (1).xx, 10.0f, 1e-3);
    EXPECT_NEAR (rack.CellOf (1).yy, 50.0f, 1e-3);
    EXPECT_NEAR (rack.CellOf (1).ww, unit, 1e-3);
    EXPECT_NEAR (rack.CellOf (1).hh, 200.0f, 1e-3);
    // No page is made for B, yet its half unit still counts: C starts at 1.5 units, not at 1.
    EXPECT_EQ (rack.pages.made.count (2), 0u);
    // Slot 3 is in both chains: its one page ran last in the second chain, after 2.5 units.
    EXPECT_NEAR (rack.CellOf (3).xx, 10.0f + 2.5f * unit, 1e-3);
    EXPECT_EQ (rack.PageOf (3).cells.size(), 2u);
    EXPECT_NEAR (rack.PageOf (3).cells[0].xx, 10.0f + 1.5f * unit, 1e-3);

    // 50 pixels wide: cells are 1/100 of the unit's pixels of the band, the row moves by 1/50.
    Sprite narrow = band;
    narrow.ww = 50.0f;
    narrow.hh = 100.0f;
    host.layout.ClearChildren();
    host.AddChain ({ 1, 3 });
    PlaceWith (layout, 1, false, &narrow);
    const float narrowUnit = 100.0f / 1.167f;
    // The unit is now 100 / 1.167, about 85.7 pixels. The cell is 50 * 85.7 / 100, about 42.8
    // wide, but the row advances by 50 * 85.7 / 50 = 85.7, so the next module starts at about 95.7
    // and a gap as wide as the cell stays between them.
    EXPECT_NEAR (rack.CellOf (1).ww, 50.0f * narrowUnit / 100.0f, 1e-3);
    EXPECT_NEAR (rack.CellOf (3).xx, 10.0f + narrowUnit, 1e-3);
}

TEST_F (LayoutFixture, ColoursCarryOnWithinAChainLevelAndSwitchedOffChainsAreDimmed)
{
    host.Place (1, "Chain");
    host.Place (2, "A", 3.0f, 0xff204060);
    host.Place (3, "B");
    host.Place (4, "C", 3.0f, 0x80000001);  // a colour counts by its red, green and blue
    host.Place (5, "D");
    host.AddChain ({ 1, 2, 3, 4, 5 });
    host.AddChain ({ 3 });
    ChainLayout layout (host);
    PlaceWith (layout, 1);
    EXPECT_EQ (rack.PageOf (1).colours.back(), Color (0xff000000));
    EXPECT_EQ (rack.PageOf (2).colours.back(), Color (0xff204060));
    // Slot 3 is run in both chains: the first recorded colour is from behind A, the last from the
    // head of the second chain.
    EXPECT_EQ (rack.PageOf (3).colours.front(), Color (0xff204060));
    EXPECT_EQ (rack.PageOf (3).colours.back(), Color (0xff000000));  // a new chain level starts black
    // D has no colour of its own and takes C's whole value, alpha included.
    EXPECT_EQ (rack.PageOf (5).colours.back(), Color (0x80000001));

    struct Case
    {
        float chainSwitch;
        int dimmed;
    };
    // The switch turns over at 0.5. Five sprites are the whole first chain, its head included;
    // slot 3's second appearance, in the other chain, stays undimmed, or there would be six.
    for (const Case c : { Case { 0.49f, 5 }, Case { 0.5f, 0 }, Case { 1.0f, 0 } })
    {
        host.GetRenderModulations (1)[0].SetValue (c.chainSwitch);
        PlaceWith (layout, 1);
        EXPECT_EQ (DimmedCells (layout), c.dimmed) << "switch " << c.chainSwitch;
    }
    // Only a module named "Chain" at the head switches its chain.
    host.slots[1].name = "Chains";
    // Switched off on purpose: if the name were matched by its beginning only, five cells would be
    // dimmed here.
    host.GetRenderModulations (1)[0].SetValue (0.0f);
    PlaceWith (layout, 1);
    EXPECT_EQ (DimmedCells (layout), 0);
}

TEST_F (LayoutFixture, TheSixthChainShowsAsATopColumnOnceTheBandIsLowEnough)
{
    host.Place (1, "A");
    host.Place (7, "Top");
    host.Place (8, "Tinted", 3.0f, 0xff102030);
    // Five chains fill the places before it, so that the next one added is the root's sixth child.
    for (int i = 0; i < 5; ++i)
        host.AddChain ({ i == 0 ? 1 : -1 });
    host.AddChain ({ 7, -1, 8 });
    ChainLayout layout (host);
    const SlotMap slots = SlotsOf (host);

    Sprite low = band;
    low.yy = 500.0f;  // not below half the frame's width (1000)
    EXPECT_FALSE (layout.PlaceTopColumn (rack.window, host.layout, low, slots, rack.pages, rack.pointer, keys));
    EXPECT_EQ (rack.pages.made.count (7), 0u);
    // One pixel more is enough, as the comparison with 500 is strict.
    low.yy = 501.0f;
    EXPECT_TRUE (layout.PlaceTopColumn (rack.window, host.layout, low, slots, rack.pages, rack.pointer, keys));
    const Sprite cell = rack.CellOf (7);
    EXPECT_FLOAT_EQ (cell.xx, 0.0f);
    EXPECT_FLOAT_EQ (cell.yy, 0.0f);
    EXPECT_FLOAT_EQ (cell.ww, 1000.0f);
    // A cell is a seventh of the frame's height of 600, about 85.7 pixels, and spans the full
    // width.
    EXPECT_NEAR (cell.hh, 600.0f / 7.0f, 1e-3);
    // Slot 8 is third in its chain; the position without a module before it keeps its cell, so it
    // starts at two cells, about 171.4.
    EXPECT_NEAR (rack.CellOf (8).yy, 2 * 600.0f / 7.0f, 1e-3);
    // A module without a colour gets the column's own here instead of the black a chain starts
    // with; slot 8 keeps its own.
    EXPECT_EQ (rack.PageOf (7).colours.back(), Color (ChainLayout::topColumnColour));
    EXPECT_EQ (rack.PageOf (8).colours.back(), Color (0xff102030));

    // A sixth child that is a module, not a chain, makes no column.
    host.layout.GetChild (5)->ClearChildren();
    // Index 5 is the sixth child; with no children and the value 1007 it stands for slot 7 itself.
    host.layout.GetChild (5)->SetValue (1007);
    EXPECT_FALSE (layout.PlaceTopColumn (rack.window, host.layout, low, slots, rack.pages, rack.pointer, keys));
}
