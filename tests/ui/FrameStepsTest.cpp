// Several frames of the steps every sprite server shares, on real page canvases: placement of
// new and dirty textures, batching, pointer muting, key delivery, the layer check and Escape.
#include "TestPages.h"

#include "render/FrameSteps.h"

#include <gtest/gtest.h>

namespace
{
    // Records what each page handed to the server, then batches it.
    struct RecordingSink : FrameViewSink
    {
        explicit RecordingSink (SpriteBatcher& b) : batcher (b) {}
        void TakeView (int layer, View& view, const std::vector<Sprite>& sprites, std::set<Texture*>& textures,
                       bool changed) override
        {
            // The set's size is taken before the batcher gets the set by a non-const reference, so
            // the count is what the server handed over whatever the batcher does with it.
            taken.push_back ({ layer, &view, textures.size(), changed });
            batcher.TakeView (layer, view, sprites, textures, changed);
        }
        struct Taken
        {
            int layer;
            View* view;
            size_t textures;
            bool changed;
        };
        SpriteBatcher& batcher;
        std::vector<Taken> taken;
    };

    struct Frames
    {
        std::vector<std::string> log;  // outlives the pages
        CanvasHostAPI host;
        TestRenderLoop loop { host };
        // Holds a reference to the loop's own batcher, so it has to be declared after the loop.
        RecordingSink sink { loop.batcher };

        TestPage* Open (const char* name, int layer, int textures = 0)
        {
            auto* page = new TestPage (host, name, layer, log, textures);
            loop.OpenView (page);
            return page;
        }
        void Frame()
        {
            // Both records are emptied first, so the checks after a frame see that frame alone.
            // The frame count is raised last, once the views have run.
            sink.taken.clear();
            loop.batcher.batches.clear();
            RunFrameViews (loop, 800, 600, true, false, sink);
            loop.RaiseFrameCount();
        }
        size_t Stack() const { return loop.GetViewCount(); }
    };
}

TEST (FrameSteps, FirstFramePlacesEverythingAndDrawsNothingThenOnlyDirtyTexturesArePlaced)
{
    Frames f;
    TestPage* base = f.Open ("A", 0, 5);
    f.Frame();  // nothing stacked yet: the page is shown from the next frame
    EXPECT_TRUE (f.sink.taken.empty());
    EXPECT_EQ (f.Stack(), 1u);

    f.Frame();
    ASSERT_EQ (f.sink.taken.size(), 1u);
    EXPECT_TRUE (f.sink.taken[0].changed);
    EXPECT_EQ (f.sink.taken[0].textures, 5u);
    EXPECT_EQ (f.loop.batcher.GetPage (0).placed.size(), 5u);
    // Asked with count, since indexing the map would itself add an empty entry for the page.
    EXPECT_EQ (f.loop.batcher.batches.count (base), 0u);  // not drawn in its first frame

    f.Frame();
    EXPECT_FALSE (f.sink.taken[0].changed);
    EXPECT_EQ (f.sink.taken[0].textures, 0u);
    ASSERT_EQ (f.loop.batcher.batches.count (base), 1u);
    EXPECT_FALSE (f.loop.batcher.batches[base].empty());

    // Clearing and drawing again makes one of the five textures dirty. The next frame hands over
    // that one alone and leaves it no longer dirty.
    base->drawn[2]->Clear();
    base->drawn[2]->DrawRectangle ({ 0.2f, 0.2f, 0.5f, 0.5f }, 0.0f, 0.0f, 0.3f);
    f.Frame();
    EXPECT_EQ (f.sink.taken[0].textures, 1u);
    EXPECT_FALSE (base->drawn[2]->IsDirty());
    EXPECT_EQ (f.loop.GetFrameCount(), 4);
}

TEST (FrameSteps, TheTopPageGetsTheKeysAndABlockingPageMutesThePointerBelow)
{
    for (bool blocks : { true, false })
    {
        SCOPED_TRACE (blocks);
        Frames f;
        TestPage* base = f.Open ("A", 0);
        TestPage* top = f.Open ("B", 1);
        top->blocks = blocks;
        f.Frame();
        // The first frame only puts the two pages on the stack, so both keys wait for the second,
        // the first in which the pages run. Each page logs one entry per frame it ran: the top
        // page has a single entry of 2 keys, the base a single entry of 0.
        f.loop.KeyPressed ({ 'X', 0, 'x' });
        f.loop.KeyPressed ({ 'Y', 2, 0 });
        f.Frame();
        ASSERT_EQ (f.sink.taken.size(), 2u);
        EXPECT_EQ (f.sink.taken[0].view, top);
        EXPECT_EQ (f.sink.taken[0].layer, 1);
        EXPECT_EQ (f.sink.taken[1].layer, 0);
        EXPECT_EQ (top->seenKeys, std::vector<int> { 2 });
        EXPECT_EQ (base->seenKeys, std::vector<int> { 0 });
        EXPECT_EQ (top->seenMute, std::vector<int> { 0 });
        // The base page is muted only while the page above it blocks; the top page is not muted in
        // either case.
        EXPECT_EQ (base->seenMute, std::vector<int> { blocks ? 1 : 0 });
    }
}

TEST (FrameSteps, LayerMismatchClosesTheStackAndPlainEscapeClosesTheTopPage)
{
    // Each case starts from two stacked pages, the lower on layer 0. A second page that is also on
    // layer 0 does not match its place, so both go and 0 remain; plain Escape takes only the top
    // one, leaving 1. Escape with a modifier, or another key, leaves 2.
    struct Case
    {
        const char* name;
        int topLayer;
        KeyEvent key;
        size_t stackAfter;
    } cases[] = {
        { "top page on layer 0", 0, {}, 0 },
        { "plain Escape", 1, { KeyEvent::escapeKey, 0, 27 }, 1 },
        { "Escape with control", 1, { KeyEvent::escapeKey, 2, 27 }, 2 },
        { "another key", 1, { 'Q', 0, 'q' }, 2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        Frames f;
        f.Open ("A", 0);
        f.Open ("B", c.topLayer);
        f.Frame();
        // A key code of 0 marks the case that presses nothing.
        if (c.key.keyCode != 0)
            f.loop.KeyPressed (c.key);
        f.Frame();
        EXPECT_EQ (f.Stack(), c.stackAfter);
    }

    // A lone overlay page fails the check too.
    Frames f;
    // Layer 1 at the bottom of the stack is a mismatch as well. The page is closed before it is
    // handed to the sink, so nothing is taken.
    f.Open ("B", 1);
    f.Frame();
    f.Frame();
    EXPECT_TRUE (f.sink.taken.empty());
    EXPECT_EQ (f.Stack(), 0u);
}
