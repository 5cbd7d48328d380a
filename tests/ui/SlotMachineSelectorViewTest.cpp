// The selector list page over a tempo selector and over selectors with repeated or empty names:
// the current item highlighted and centred, choosing applies and closes, other ways out do not.
#include "PageFrames.h"
#include "support/JuceKeys.h"
#include "TextureColours.h"
#include "ui/patches/SlotMachineSelectorView.h"

#include <gtest/gtest.h>

namespace
{
    // Item i stands for the tempo 30 + i, so 301 items cover 30 to 330, and DoAction is the
    // inverse of SelectedIndex. The counter tells a choice that was applied from a mere move of
    // the selection.
    struct TempoSelector : VoderirModule::SlotMachineSelector
    {
        int GetNumItems() override { return 301; }
        std::string GetItemName (int i) override { return std::to_string (30 + i); }
        void DoAction (int index) override { tempo = 30 + index, ++actions; }
        int SelectedIndex() override { return tempo - 30; }
        int tempo = 120;
        int actions = 0;
    };

    struct NamedSelector : VoderirModule::SlotMachineSelector
    {
        explicit NamedSelector (std::vector<std::string> itemNames) : names (std::move (itemNames)) {}
        int GetNumItems() override { return (int) names.size(); }
        // An index outside the list, negative ones included, answers an empty name instead of
        // reading past the vector.
        std::string GetItemName (int i) override { return i >= 0 && i < (int) names.size() ? names[(size_t) i] : ""; }
        int SelectedIndex() override { return 0; }
        std::vector<std::string> names;
    };

    struct SelectorFrames : PageFrames
    {
        // Rows of this frame that show the highlight filled into their texture.
        static std::vector<std::string> Highlighted (View& page, VoderirModule::SlotMachineSelector& selector)
        {
            std::vector<std::string> rows;
            for (const Sprite& s : page.GetDrawList())
            {
                if (s.texture == nullptr)
                    continue;
                // The highlight is recognised by its fill colour in the texture's commands, since
                // the draw list alone does not say which row is current.
                const bool filled = ColourListHolds (*s.texture, Color (0xA0FFFFFF));
                for (int i = 0; filled && i < selector.GetNumItems(); ++i)
                    if (s.texture->ContainsText (selector.GetItemName (i).c_str()))
                    {
                        rows.push_back (selector.GetItemName (i));
                        // One texture adds one name even when several items share it. With A, B, A
                        // both highlighted rows match item 0 and give "A" twice, so the result
                        // counts rows, not item indexes.
                        break;
                    }
            }
            return rows;
        }
    };
}

TEST (SlotMachineSelectorView, OpensOnTheCurrentTempoAndChoosingAnotherAppliesItAndCloses)
{
    SelectorFrames f;
    TempoSelector tempo;
    // Set beforehand so that the last check can see the choice clear it.
    tempo.initialised = true;
    SlotMachineSelectorView page (f.host, tempo, true);
    EXPECT_TRUE (f.Frame (page));
    // The starting tempo of 120 is item 120 - 30 = 90.
    EXPECT_EQ (page.GetSelectedIndex(), 90);
    EXPECT_EQ (SelectorFrames::Highlighted (page, tempo), std::vector<std::string> { "120" });
    for (const Sprite& s : page.GetDrawList())
        if (s.texture != nullptr && s.texture->ContainsText ("120"))
        {
            // Seven rows of 40 lie above it and seven below, so the row starts at 280.
            EXPECT_FLOAT_EQ (s.yy, 7 * 40.0f);  // the middle of 15 rows
        }

    // Thirty steps up within one frame go from item 90 to item 60. Moving must not touch the
    // tempo, so the action count is still 0 afterwards.
    std::vector<KeyEvent> ups (30, JuceKey (juce::KeyPress::upKey));
    EXPECT_TRUE (f.Frame (page, ups));
    EXPECT_EQ (tempo.actions, 0);
    std::vector<KeyEvent> choose { { 13, 0, 0 } };
    // A false answer from the frame means that the page wants to close. Item 60 gives the tempo 30
    // + 60 = 90.
    EXPECT_FALSE (f.Frame (page, choose));
    EXPECT_EQ (tempo.tempo, 90);
    EXPECT_EQ (tempo.actions, 1);
    EXPECT_FALSE (tempo.initialised);
}

TEST (SlotMachineSelectorView, EqualNamesAreAllHighlightedAndEmptyNamesNever)
{
    SelectorFrames f;
    NamedSelector repeated ({ "A", "B", "A" });
    SlotMachineSelectorView page (f.host, repeated, true);
    f.Frame (page);
    EXPECT_EQ (SelectorFrames::Highlighted (page, repeated), (std::vector<std::string> { "A", "A" }));

    NamedSelector empty ({ "", "", "x" });
    SlotMachineSelectorView none (f.host, empty, true);
    f.Frame (none);
    // Items 0 and 1 are both empty and item 0 is selected, so a plain comparison of names would
    // highlight this row too. It is drawn straight into its own texture because an empty name
    // cannot identify a row in the draw list.
    SecretTexture row;
    none.DrawItem (&row, 1, 0);
    EXPECT_FALSE (ColourListHolds (row, Color (0xA0FFFFFF)));
}

TEST (SlotMachineSelectorView, EscapeOrAClickBesideThePaneClosesWithoutAChoice)
{
    SelectorFrames f;
    TempoSelector tempo;
    SlotMachineSelectorView escaped (f.host, tempo, true);
    f.Frame (escaped);
    std::vector<KeyEvent> escape { { KeyEvent::escapeKey, 0, 27 } };
    EXPECT_FALSE (f.Frame (escaped, escape));

    SlotMachineSelectorView left (f.host, tempo, false);
    f.Frame (left);
    EXPECT_FALSE (f.ClickAt (left, 700, 300));
    // Both pages share this selector, so these two checks cover the escape key and the click
    // alike.
    EXPECT_EQ (tempo.actions, 0);
    EXPECT_EQ (tempo.tempo, 120);
}
