// The page of knobs of a processor without a panel of its own: the grid's columns and narrowing,
// the header's type name, knob drags written within the parameter's range, discrete and broken
// parameters, grouped layouts, and the page stack answering this page for a plain processor.
#include "TestPages.h"
#include "support/FrameDriver.h"
#include "support/TestRackProcessor.h"
#include "ui/modulepages/GenericPluginView.h"
#include "render/DrawRecordDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    // A processor whose parameters are plain numbers the test can set and read back. A parameter's
    // range is 0 to 1 unless lows or highs has an entry for it, so a test can narrow one end,
    // reverse the range or leave it alone.
    struct KnobbedProcessor : TestRackProcessor
    {
        explicit KnobbedProcessor (int count) : values ((size_t) count, 0.3) {}
        int GetNumParameters() override { return (int) values.size(); }
        std::string GetParameterName (int i) override { return "knob " + std::to_string (i); }
        double GetParameter (int i) override { return values[(size_t) i]; }
        // Stores the value as it comes, without clamping, so a value outside the range would show
        // up in the test instead of being hidden here. Writes of an unchanged value count too.
        void SetParameter (int i, double v) override { values[(size_t) i] = v, ++writes; }
        void GetParameterRange (int i, double& low, double& high, double& step, bool& discrete) override
        {
            // The count check comes before the indexing, so asking for a range adds no entry to
            // the maps.
            low = lows.count (i) ? lows[i] : 0.0, high = highs.count (i) ? highs[i] : 1.0, step = 0.0;
            discrete = discreteOnes.count (i) > 0;
        }
        void GroupParameters (int, std::vector<int>& layout) override { layout = groups; }
        std::string GetName() override { return name; }

        std::vector<double> values;
        std::map<int, double> lows, highs;
        std::set<int> discreteOnes;
        std::vector<int> groups;
        std::string name = "Plain";
        int writes = 0;
    };

    // Runs a page frame by frame without a render loop. The pointer state is kept between frames,
    // so a test plays a press and a drag by changing its fields before each call.
    struct GenericPage : ::testing::Test
    {
        CanvasHostAPI host;
        MouseState pointer;
        Sprite window { 800, 500 };

        void Frame (View& page)
        {
            std::vector<KeyEvent> keys;
            page.Frame (window, pointer, keys);
        }
        // Counts the sprites in the draw list that show one of the page's knob textures. The null
        // check matters: without it a sprite with no texture would match a knob position that has
        // none.
        static int KnobsDrawn (GenericPluginView& page)
        {
            int drawn = 0;
            for (const Sprite& s : page.GetDrawList())
                for (int i = 0; i < PluginView::shownParameters; ++i)
                    drawn += s.texture != nullptr && s.texture == page.GetKnobTexture (i);
            return drawn;
        }
        // Finds the sprite of the knob texture at the given index, or null if it is not drawn. The
        // result points into the page's draw list, so copy the sprite if it is needed after
        // another frame.
        const Sprite* KnobSprite (GenericPluginView& page, int textureIndex)
        {
            for (const Sprite& s : page.GetDrawList())
                if (s.texture != nullptr && s.texture == page.GetKnobTexture (textureIndex))
                    return &s;
            return nullptr;
        }
    };
}

TEST_F (GenericPage, TheGridHasAColumnPerFourParametersAndShowsThirtyTwoAtMost)
{
    struct Case { int parameters, columns, shown; };
    // Four knobs fill a column, and a started column counts: 5 parameters need 2. The 40
    // parameters would need 10 columns but stop at 8, which hold 32 knobs, and no parameters still
    // give 1 column, so the count is never 0.
    for (const Case c : { Case { 5, 2, 5 }, Case { 32, 8, 32 }, Case { 40, 8, 32 }, Case { 0, 1, 0 } })
    {
        EXPECT_EQ (GenericPluginView::GridColumns (c.parameters), c.columns) << c.parameters;
        auto processor = std::make_shared<KnobbedProcessor> (c.parameters);
        GenericPluginView page (host, 3, processor);
        Frame (page);
        EXPECT_EQ (KnobsDrawn (page), c.shown) << c.parameters;
    }
    // An area four times as wide as high with two columns keeps 0.5 + 2/32 of its width.
    EXPECT_FLOAT_EQ (1.0f - 2.0f * GenericPluginView::GridInset (4.0f, 2), 0.5f + 2.0f / 32.0f);
    // An area half as wide as it is high is not narrowed at all.
    EXPECT_FLOAT_EQ (GenericPluginView::GridInset (0.5f, 2), 0.0f);
}

TEST_F (GenericPage, TheHeaderShowsAShortenedTypeName)
{
    const std::string longName = "abcdefghijklmnopqrstuvwxyz01234";  // 31 characters
    ASSERT_EQ (longName.size(), 31u);
    // Of the 31 characters the first 5 go and the last 26 stay; with the four of "... " in front
    // the shown name has 30.
    EXPECT_EQ (GenericPluginView::ShownTypeName (longName), "... " + longName.substr (5));
    // Only what follows the last slash or backslash is shown, whichever platform the path came
    // from.
    EXPECT_EQ (GenericPluginView::ShownTypeName ("/usr/lib/vst3/Echo.vst3"), "Echo.vst3");
    EXPECT_EQ (GenericPluginView::ShownTypeName ("C:\\Plugins\\Echo.dll"), "Echo.dll");
    EXPECT_EQ (GenericPluginView::ShownTypeName ("\\\\server\\Echo"), "Echo");
    EXPECT_EQ (GenericPluginView::ShownTypeName ("Echo"), "Echo");

    auto processor = std::make_shared<KnobbedProcessor> (1);
    processor->name = longName;
    GenericPluginView page (host, 3, processor);
    // No frame has been run, so the header must already be drawn when the page is constructed.
    EXPECT_TRUE (page.GetHeaderTexture()->ContainsText (("... " + longName.substr (5)).c_str()));
}

TEST_F (GenericPage, ALongNameIsCutAtAWholeCharacterAndTheHeaderHasItsGradientAndLight)
{
    // "é" is two bytes: the last 26 bytes of this name start inside one.
    std::string name = "Plug-in ";
    // The 8 bytes of "Plug-in " and 16 two-byte characters make 40, and the "x" makes 41. The last
    // 26 bytes therefore start at offset 15, the second byte of the character that begins at 14.
    while (name.size() < 40)
        name += "\xc3\xa9";
    name += "x";
    ASSERT_EQ (name.size(), 41u);
    const std::string shown = GenericPluginView::ShownTypeName (name);
    EXPECT_EQ (shown.rfind ("... ", 0), 0u);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (shown.c_str(), (int) shown.size())) << shown;
    // The stray second byte is dropped from the 26, leaving 25 after the four of "... ", 29 in
    // all.
    EXPECT_EQ (shown.size(), 4u + 26u - 1u) << "the partial character is dropped, nothing more";

    for (const bool flat : { false, true })
    {
        SCOPED_TRACE (flat);
        // The style has to be set before the page is made, because the header is read straight
        // after construction.
        host.style.flat = flat;
        GenericPluginView page (host, 3, std::make_shared<KnobbedProcessor> (1));
        const auto colours = draw_record_dump::Lines (page.GetHeaderTexture()->GetList (0));
        const auto lights = draw_record_dump::Lines (page.GetHeaderTexture()->GetList (2));
        // Compares only the start of each line, so a command matches whatever arguments follow the
        // ones given.
        const auto has = [] (const std::vector<std::string>& lines, const std::string& start) {
            return std::any_of (lines.begin(), lines.end(), [&] (const std::string& l) { return l.rfind (start, 0) == 0; });
        };
        EXPECT_EQ (has (colours, "SetGradient 3"), ! flat);
        EXPECT_EQ (has (colours, "RoundedRectangle"), ! flat);
        EXPECT_EQ (has (lights, "LevelRectangle 0 0 1 1 0.0074"), flat) << "the flat header's faint light";
        EXPECT_TRUE (has (lights, flat ? "LevelRectangle 0 0 1 0.5 0.5" : "LevelRectangle 0 0 1 0.5 0.6"));
    }
}

TEST_F (GenericPage, AKnobFaceIsRedrawnWhenOnlyItsDescriptorChanges)
{
    auto processor = std::make_shared<KnobbedProcessor> (1);
    GenericPluginView page (host, 3, processor);
    Frame (page);
    Texture* knob = page.GetKnobTexture (0);
    ASSERT_NE (knob, nullptr);
    // Text drawn straight onto the knob's texture, behind the page's back. It lasts until the page
    // draws that face again, so its presence tells whether a redraw took place.
    const auto mark = [&] { knob->DrawText ("MARK", { 0.0f, 0.0f, 1.0f, 1.0f }, 0.5f, 1, 1); };
    mark();
    Frame (page);
    EXPECT_TRUE (knob->ContainsText ("MARK")) << "nothing changed: the face is kept";
    // Steps through the descriptors one block of kParameters at a time and changes the first of
    // each, so the knob's own is among them without working out which block belongs to the page's
    // slot.
    for (size_t i = 0; i < host.edit.size(); i += FakeModuleAPI::kParameters)
        host.edit[i].kind = ModulationDesc::SINE; // a modulation set on the knob, its value unmoved
    Frame (page);
    EXPECT_FALSE (knob->ContainsText ("MARK")) << "the face was drawn again";
    // Marked once more to show that the change causes one redraw, not a redraw in every frame from
    // then on.
    mark();
    Frame (page);
    EXPECT_TRUE (knob->ContainsText ("MARK"));
}

TEST_F (GenericPage, AKnobDragWritesWithinTheRangeAndDiscreteOrBrokenParametersAreSafe)
{
    auto processor = std::make_shared<KnobbedProcessor> (4);
    // The starting value 0.3 lies inside this range, so the drags below can be seen to reach both
    // ends.
    processor->lows[0] = 0.2, processor->highs[0] = 0.6;
    processor->discreteOnes.insert (1);
    processor->lows[2] = 0.9, processor->highs[2] = 0.1;  // reversed
    processor->values[3] = std::nan ("");
    GenericPluginView page (host, 3, processor);
    Frame (page);
    EXPECT_EQ (KnobSprite (page, 1), nullptr) << "a discrete parameter gets no knob";
    ASSERT_NE (KnobSprite (page, 0), nullptr);
    // Of the four parameters only the discrete one is left out; the reversed range and the value
    // that is not a number still get their knobs.
    EXPECT_EQ (KnobsDrawn (page), 3);

    // A copy, since the frames that follow may rebuild the draw list it comes from.
    const Sprite knob = *KnobSprite (page, 0);
    pointer.mx = (int) (knob.xx + knob.ww / 2), pointer.my = (int) (knob.yy + knob.hh / 2);
    // The press gets a frame of its own at the knob's centre, and the drag starts in the next one
    // with justPressed cleared.
    pointer.pressed = pointer.justPressed = 1;
    Frame (page);
    pointer.justPressed = 0, pointer.dragging = 1, pointer.dy = -5000;  // far up
    Frame (page);
    EXPECT_GT (processor->writes, 0);
    // The drag goes far beyond what the range needs, so the value must stop exactly at the upper
    // end, 0.6, and not at the default 1. The drag down below stops at 0.2 in the same way.
    EXPECT_DOUBLE_EQ (processor->values[0], 0.6);
    pointer.dy = 5000;
    Frame (page);
    EXPECT_DOUBLE_EQ (processor->values[0], 0.2);
    EXPECT_FALSE (std::isnan (processor->values[0]));
}

TEST_F (GenericPage, GroupsPlaceTheirKnobsByShareAndPositionsBeyondTheTexturesGetNone)
{
    auto processor = std::make_shared<KnobbedProcessor> (6);
    // Row 0: a group of two and a group of one; then the last group goes to the bottom band.
    processor->groups = { 0, 1, -1, 2, -2, 3, 4, 5, 99 };
    GenericPluginView page (host, 3, processor);
    Frame (page);
    // Textures are numbered by position in the list, separators included, not by parameter.
    // Position 3 holds parameter 2, the group of one; position 5 holds parameter 3, the first
    // after the -2; position 8 holds 99, which none of the six parameters has.
    const Sprite* first = KnobSprite (page, 0);
    const Sprite* lone = KnobSprite (page, 3);
    const Sprite* bottom = KnobSprite (page, 5);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (lone, nullptr);
    ASSERT_NE (bottom, nullptr);
    EXPECT_LT (first->yy, bottom->yy);
    EXPECT_NEAR (first->yy, lone->yy, 1.0f) << "the same row";
    EXPECT_GT (lone->xx, first->xx);
    EXPECT_EQ (KnobSprite (page, 8), nullptr) << "an entry naming no parameter gets no knob";

    // Every entry names parameter 0, which exists, so it is the number of textures and not a bad
    // entry that stops the knobs at 32.
    std::vector<int> long_list (40, 0);
    processor->groups = long_list;  // one row of 40 entries: the 32 textures end the knobs
    GenericPluginView crowded (host, 3, processor);
    Frame (crowded);
    EXPECT_EQ (KnobsDrawn (crowded), 32);
}

TEST (GenericPageStack, APlainProcessorGetsThisPage)
{
    FrameDriver driver;
    CanvasHostAPI host;
    constexpr int plainSlot = 20;
    VoderirPlayer* player = driver.processor.GetInterface().GetEngine().GetPlayer (0);
    ASSERT_NE (player, nullptr);
    ASSERT_NE (player->GetPluginManager (plainSlot), nullptr);
    // The slot's plug-in manager must hold the processor before the page is asked for, as the page
    // is chosen by what the slot contains.
    player->GetPluginManager (plainSlot)->Install (std::make_shared<KnobbedProcessor> (3));
    View* plain = driver.main.MakePluginView (host, plainSlot);
    // The cast of a null pointer is null too, so this fails both for no page and for a page of
    // another type.
    EXPECT_NE (dynamic_cast<GenericPluginView*> (plain), nullptr);
    // The check above does not end the test when it fails, so null is still possible here. The
    // page was made outside the page stack and the test releases it itself.
    if (plain != nullptr)
        plain->Release();
    EXPECT_EQ (driver.main.MakePluginView (host, 29), nullptr) << "an empty slot";
}
