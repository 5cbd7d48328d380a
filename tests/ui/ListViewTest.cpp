// The list page base through a numbered list: scroll limits, keyboard moves between entries and
// panes, the click rules that close the page, pane rectangles and the reuse of row textures.
#include "PageFrames.h"
#include "support/JuceKeys.h"
#include "ui/ListView.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
    const int downKey = JuceKey (juce::KeyPress::downKey).keyCode, upKey = JuceKey (juce::KeyPress::upKey).keyCode,
              rightKey = JuceKey (juce::KeyPress::rightKey).keyCode, returnKey = JuceKey (juce::KeyPress::returnKey).keyCode;

    // A list whose entries are only numbers. It records each DrawItem and ItemChosen call so that
    // tests can check what the base class asked for and how often.
    struct NumberList : ListView
    {
        NumberList (ModuleAPI& host, std::vector<int> paneCounts, bool atRight = false)
            : ListView (host, (int) paneCounts.size(), atRight), counts (std::move (paneCounts))
        {
        }
        // Zero for a pane beyond the given counts keeps the vector from being read out of range.
        int NumItems (int p) override { return p < (int) counts.size() ? counts[(size_t) p] : 0; }
        // Writes the entry's name into the row texture, which is what lets RowOf find the row
        // again by its text. The count per entry shows whether a texture was reused or drawn anew.
        bool DrawItem (Texture* row, int index, int p) override
        {
            ++draws[{ p, index }];
            row->GetList (0).Text (Name (p, index).c_str(), 0, 0, 1, 1, 1, 1);
            return true;
        }
        // The result decides whether the page stays: with keepOpen false, choosing an entry makes
        // the frame return false.
        bool ItemChosen (int index, int p) override
        {
            chosen.push_back ({ p, index });
            return keepOpen;
        }
        static std::string Name (int p, int index) { return std::to_string (p) + ":" + std::to_string (index); }

        using ListView::visibleRows;
        using ListView::wide;
        std::vector<int> counts;
        std::map<std::pair<int, int>, int> draws;
        std::vector<std::pair<int, int>> chosen;
        bool keepOpen = true;
    };

    // Finds rows by what their textures hold rather than by computed positions, so the tests
    // measure where the list really drew them. The returned pointers lead into the page's draw
    // list and must be fetched again after another frame.
    struct ListFrames : PageFrames
    {
        // The row sprite that shows an entry in this frame, null when it is not drawn.
        static const Sprite* RowOf (ListView& page, int p, int index)
        {
            for (const Sprite& s : page.GetDrawList())
                if (s.texture != nullptr && s.texture->ContainsText (NumberList::Name (p, index).c_str()))
                    return &s;
            return nullptr;
        }
        // Gives -1 for an entry that is not drawn, a value that none of the expected row tops
        // equals.
        static float RowTop (ListView& page, int p, int index)
        {
            const Sprite* s = RowOf (page, p, index);
            return s != nullptr ? s->yy : -1.0f;
        }
        static Texture* RowTexture (ListView& page, int p, int index)
        {
            const Sprite* s = RowOf (page, p, index);
            return s != nullptr ? s->texture : nullptr;
        }
    };
}

TEST (ListView, ShortListsStandStillAndLongOnesScrollToTheirLimits)
{
    ListFrames f;
    NumberList shortList (f.host, { 5 });
    f.Frame (shortList);
    // Limits are counted in rows of 40 pixels, and the position is the row of entry 0. Equal
    // limits leave no room to scroll: entry 0 stays on row 6, at y 240, even after the wheel turn
    // below.
    EXPECT_DOUBLE_EQ (shortList.GetPane (0).scroller.low, 6.0);
    EXPECT_DOUBLE_EQ (shortList.GetPane (0).scroller.high, 6.0);
    EXPECT_FLOAT_EQ (ListFrames::RowTop (shortList, 0, 0), 6 * 40.0f);
    f.pointer.mx = 100, f.pointer.my = 300, f.pointer.wy = -3.0f;
    f.Frame (shortList);
    EXPECT_NEAR (ListFrames::RowTop (shortList, 0, 0), 6 * 40.0f, 1.0f);

    NumberList longList (f.host, { 100 });
    f.Frame (longList);
    // At the lower limit entry 99 sits on row -88 + 99 = 11, at y 440; at the upper limit entry 0
    // sits on row 5, at y 200. Both wheel turns overshoot these limits on purpose.
    EXPECT_DOUBLE_EQ (longList.GetPane (0).scroller.low, -88.0);
    EXPECT_DOUBLE_EQ (longList.GetPane (0).scroller.high, 5.0);
    f.pointer.wy = 20.0f;
    f.Frame (longList);
    EXPECT_NEAR (ListFrames::RowTop (longList, 0, 0), 5 * 40.0f, 1.0f);
    f.pointer.wy = -200.0f;
    f.Frame (longList);
    EXPECT_NEAR (ListFrames::RowTop (longList, 0, 99), 11 * 40.0f, 1.0f);
    // Visible rows a subclass sets are kept to what the row textures allow.
    longList.visibleRows = 500;
    EXPECT_EQ (longList.VisibleRows(), 98);
    longList.visibleRows = 0;
    EXPECT_EQ (longList.VisibleRows(), 1);
}

TEST (ListView, ArrowKeysStopAtTheEndsAndMoveOnlyIntoPanesWithEntries)
{
    ListFrames f;
    NumberList list (f.host, { 3, 0 });
    f.Frame (list);
    f.Keys (list, { downKey });
    EXPECT_EQ (list.GetSelectedIndex(), 0);  // the first move selects entry 0
    f.Keys (list, { upKey });
    EXPECT_EQ (list.GetSelectedIndex(), 0);
    // Four moves from entry 0 of three: the first two reach entry 2 and the others have no effect.
    f.Keys (list, { downKey, downKey, downKey, downKey });
    EXPECT_EQ (list.GetSelectedIndex(), 2);
    f.Keys (list, { rightKey });
    EXPECT_EQ (list.GetSelectedPane(), 0);  // pane 1 is empty

    NumberList two (f.host, { 30, 10 });
    f.Frame (two);
    // Thirteen moves end on entry 12, because the first only selects entry 0.
    std::vector<KeyEvent> downs (13, KeyEvent { downKey, 0, 0 });
    f.Frame (two, downs);
    ASSERT_EQ (two.GetSelectedIndex(), 12);
    // Read before the move to the right, as the key press runs further frames that redraw the
    // list.
    const float row = ListFrames::RowTop (two, 0, 12);
    f.Keys (two, { rightKey });
    EXPECT_EQ (two.GetSelectedPane(), 1);
    // The index changes from 12 to 2 because the panes scroll separately: entry 2 of the second
    // pane is the one level with entry 12 of the first.
    EXPECT_EQ (two.GetSelectedIndex(), 2);
    EXPECT_FLOAT_EQ (ListFrames::RowTop (two, 1, 2), row);  // the same screen row

    NumberList clamped (f.host, { 30, 10 });
    f.Frame (clamped);
    f.Keys (clamped, { downKey, rightKey });
    EXPECT_EQ (clamped.GetSelectedPane(), 1);
    // The move has to end on an existing entry of the second pane, here its first.
    EXPECT_EQ (clamped.GetSelectedIndex(), 0);
}

TEST (ListView, ReturnChoosesTheSelectionAndDoesNothingWithoutOne)
{
    ListFrames f;
    NumberList list (f.host, { 10 });
    list.keepOpen = false;
    f.Frame (list);
    // With keepOpen false a choice would have closed the page, so the true result also shows that
    // nothing was chosen.
    EXPECT_TRUE (f.Keys (list, { returnKey }));
    EXPECT_TRUE (list.chosen.empty());
    EXPECT_TRUE (list.GetDrawList().empty());  // Return ends the frame before anything is drawn
    f.Keys (list, { downKey, downKey });
    EXPECT_FALSE (f.Keys (list, { returnKey }));
    EXPECT_EQ (list.chosen, (std::vector<std::pair<int, int>> { { 0, 1 } }));
}

TEST (ListView, ClicksBesideTheListOrOnAnEmptyPaneCloseThePage)
{
    ListFrames f;
    // Three entries sit on rows 7 to 9 (y 280 to 400); y 500 is below them.
    NumberList two (f.host, { 3, 3 });
    f.Frame (two);
    EXPECT_FALSE (f.ClickAt (two, 100, 500));

    NumberList selected (f.host, { 3, 3 });
    f.Frame (selected);
    f.Keys (selected, { downKey });
    // Panes are a third of the 900 pixel page, so x 100 lies in pane 0 and x 400 in pane 1, which
    // spans 297 to 594.
    EXPECT_TRUE (f.ClickAt (selected, 100, 500));   // the pane shows the selection
    EXPECT_FALSE (f.ClickAt (selected, 400, 500));  // the other pane does not
    EXPECT_TRUE (selected.chosen.empty());

    // Entry 0 is on row 7, from y 280 to 320, so y 290 hits it.
    EXPECT_TRUE (f.ClickAt (selected, 100, 290));   // a row: chosen, and it is the selection now
    EXPECT_EQ (selected.chosen, (std::vector<std::pair<int, int>> { { 0, 0 } }));

    for (bool atRight : { false, true })
    {
        SCOPED_TRACE (atRight);
        NumberList single (f.host, { 10 }, atRight);
        f.Frame (single);
        // The point lies outside the single pane in both cases: a left pane ends at x 297, and a
        // right one starts at x 603.
        EXPECT_FALSE (f.ClickAt (single, atRight ? 100 : 600, 300));
        EXPECT_TRUE (single.chosen.empty());
    }
}

TEST (ListView, PanesTakeThirdsOfThePage)
{
    // The x and w columns are fractions of the page width, so 0.67 stands for 603 of 900 pixels.
    struct Case
    {
        int panes;
        bool wide, atRight;
        int pane;
        float x, w;
    } cases[] = {
        { 1, false, false, 0, 0.0f, 0.33f }, { 1, false, true, 0, 0.67f, 0.33f }, { 1, true, false, 0, 0.0f, 0.67f },
        { 1, true, true, 0, 0.33f, 0.67f },  { 2, false, false, 0, 0.0f, 0.33f }, { 2, false, false, 1, 0.33f, 0.33f },
        { 3, false, false, 2, 0.66f, 0.33f },
    };
    ListFrames f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.panes << " panes, pane " << c.pane << (c.wide ? " wide" : "")
                                         << (c.atRight ? " right" : ""));
        NumberList list (f.host, std::vector<int> ((size_t) c.panes, 1), c.atRight);
        list.wide = c.wide;
        const Sprite pane = list.PaneSprite (f.window, c.pane);
        EXPECT_NEAR (pane.xx, c.x * 900.0f, 0.5f);
        EXPECT_NEAR (pane.ww, c.w * 900.0f, 0.5f);
        EXPECT_FLOAT_EQ (pane.hh, 600.0f);
    }
}

TEST (ListView, ALongListScrollsThroughSeventeenRowTexturesDrawingEachEntryOnce)
{
    ListFrames f;
    NumberList list (f.host, { 1000 });
    f.Frame (list);
    std::set<Texture*> rows;
    std::set<int> shown;
    f.pointer.mx = 100, f.pointer.my = 300;
    // Small steps in one direction let entries pass through the window one after another, and none
    // that has left comes back to be drawn again.
    for (int frame = 0; frame < 400; ++frame)
    {
        f.pointer.wy = -0.35f;
        f.Frame (list);
        // The position falls as the list moves up, so its negative is the entry on row 0: at
        // -20.4, top is 20 and entries 18 to 37 are looked up. While the position is still
        // positive top is negative, and the lower bound of 0 keeps the index valid.
        const int top = (int) -list.GetPane (0).scroller.position;
        for (int i = std::max (0, top - 2); i < top + 18; ++i)
            if (Texture* t = ListFrames::RowTexture (list, 0, i))
            {
                shown.insert (i);
                rows.insert (t);
            }
    }
    EXPECT_GT (shown.size(), 100u);
    // A 600 pixel page fits 15 rows of 40 pixels; the whole scroll gets by with 17 textures,
    // handed on from entries that leave to those that arrive.
    EXPECT_EQ (rows.size(), 17u);
    for (const auto& [entry, count] : list.draws)
        EXPECT_EQ (count, 1) << entry.second;
    // Equal sizes mean that no entry was drawn without also being found on the page.
    EXPECT_EQ (list.draws.size(), shown.size());
}

// The selected row's text keeps its dark ground, with the pointer away and with it over the row
// (just after a click): what is drawn on the row besides its texture rims it and covers none of its
// middle.
TEST (ListView, TheSelectionAndTheHoverRimTheirRowAndLeaveItsTextUncovered)
{
    ListFrames f;
    NumberList list (f.host, { 10, 4 });
    f.pointer.mx = 5000;  // away from every row
    f.Frame (list);
    f.Keys (list, { downKey, downKey });
    f.Frame (list);
    ASSERT_EQ (list.GetSelectedIndex(), 1);
    for (const bool hovered : { false, true })
    {
        SCOPED_TRACE (hovered ? "hovered" : "pointer away");
        const Sprite* row = ListFrames::RowOf (list, 0, 1);
        ASSERT_NE (row, nullptr);
        if (hovered)
        {
            f.pointer.mx = (int) (row->xx + 0.5f * row->ww), f.pointer.my = (int) (row->yy + 0.5f * row->hh);
            f.Frame (list);
            // The frame just run rebuilt the draw list, so the earlier pointer can no longer be
            // used.
            row = ListFrames::RowOf (list, 0, 1);
            ASSERT_NE (row, nullptr);
        }
        const float cx = row->xx + 0.5f * row->ww, cy = row->yy + 0.5f * row->hh;
        int rim = 0;
        for (const Sprite& s : list.GetDrawList())
        {
            // Half a pixel of tolerance on each side lets rounded edges count as inside, while
            // larger sprites such as a pane's ground are left out.
            const bool inside = s.xx >= row->xx - 0.5f && s.yy >= row->yy - 0.5f && s.xx + s.ww <= row->xx + row->ww + 0.5f
                                && s.yy + s.hh <= row->yy + row->hh + 0.5f;
            // Comparing addresses works because the row pointer leads into the very list being
            // walked.
            if (! inside || &s == row)
                continue;
            EXPECT_FALSE (cx >= s.xx && cx <= s.xx + s.ww && cy >= s.yy && cy <= s.yy + s.hh) << "the middle is covered";
            ++rim;
        }
        // The selection alone adds four sprites inside the row, and hovering adds four more.
        EXPECT_EQ (rim, hovered ? 8 : 4);
    }
}
