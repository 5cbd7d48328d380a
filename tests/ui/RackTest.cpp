// The rack page on a host whose audio numbers and messages the test sets: when the audio-health
// page opens and when the stack is rebuilt, which page a pending message becomes, the rack's keys,
// the GPU memory note and the remote edition's empty slot.
#include "ScriptedRackHost.h"
#include "support/JuceKeys.h"

#include "render/WarningView.h"
#include "render/Texture.h"
#include "ui/patches/PatchSelectorView.h"
#include "ui/rack/ModulesView.h"
#include "ui/warnings/BufferSizeWarningView.h"
#include "ui/warnings/DownloadPluginWarningView.h"
#include "ui/warnings/ProductPages.h"
#include "ui/warnings/ZIVUWarningView.h"

#include <typeinfo>

// Each case starts a fresh rack on scripted figures, runs one frame and reads the verdict off the
// stack depth: 1 is the rack alone, 2 is the rack with the health page over it. The cases sit on
// the edges of the accepted range: a host block of 256 passes while 257 and 0 do not, and an
// excess of 1 is already too much.
TEST_F (RackOnScriptedHost, TheAudioPathIsUnhealthyWhenStalledBufferingBeyondItsBlocksOrOutOfRange)
{
    struct Case
    {
        const char* name;
        int rate, hostBlock, excess, advance;
        bool opens;
    } cases[] = {
        { "healthy at 44100", 44100, 128, 0, 1, false },  { "healthy at 48000", 48000, 128, 0, 1, false },
        { "host block 256", 44100, 256, 0, 1, false },    { "stalled at 0", 44100, 128, 0, 0, true },
        { "buffered excess 1", 44100, 128, 1, 1, true },  { "96000 Hz", 96000, 128, 0, 1, true },
        { "host block 0", 44100, 0, 0, 1, true },         { "host block 257", 44100, 257, 0, 1, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every figure is set anew for each case, so a bad value from the case before cannot open
        // the page in this one.
        host.rate = c.rate, host.hostBlock = c.hostBlock, host.excess = c.excess, host.position = 0;
        Start();
        Frame (c.advance);
        ASSERT_EQ (driver.Stack(), c.opens ? 2u : 1u);
        auto* warning = OverlayAs<BufferSizeWarningView>();
        EXPECT_EQ (warning != nullptr, c.opens);
        if (warning != nullptr)
        {
            // The page is opened by one frame and runs only in the next, so its text is read after
            // a second one.
            Frame (c.advance);
            // The expected text is built from the case's own figures, so this checks which numbers
            // the page was given rather than the wording. "host block 257" gives { 44100, 128,
            // 257, 0, 1 }; the last field is 0 only for the stalled case.
            const AudioHealth seen { c.rate, 128, c.hostBlock, c.excess, c.advance == 0 ? 0 : 1 };
            EXPECT_EQ (warning->GetShownText(), AudioHealthMessage (seen, true));
        }
        driver.main.CloseAllViews();
        driver.main.CollectClosedViews();
    }
}

// The excess stays at 300 throughout, so every frame gives the rack a reason to open the page;
// only what is already on the stack or queued holds it back.
TEST_F (RackOnScriptedHost, TheHealthPageOpensOnceAndNeverOverAnotherPageShownOrQueued)
{
    host.excess = 300;
    Start();
    Frame();
    View* warning = Overlay();
    ASSERT_NE (dynamic_cast<BufferSizeWarningView*> (warning), nullptr);
    for (int i = 0; i < 5; ++i)
    {
        Frame();
        EXPECT_EQ (driver.Stack(), 2u);
        EXPECT_EQ (Overlay(), warning) << "not opened again while it is open";
        EXPECT_EQ (driver.main.GetPendingOpenCount(), 0u);
    }
    // The close and the open are carried out by the same collect call. The rack therefore gets no
    // frame alone in between, in which it would open its health page again.
    driver.main.CloseView (warning);
    driver.main.OpenView (new TestPage (host, "queued", 1, pageLog));
    driver.main.CollectClosedViews();  // another overlay in the warning's place
    ASSERT_EQ (driver.Stack(), 2u);
    Frame();
    EXPECT_NE (OverlayAs<TestPage>(), nullptr) << "no health page over another page";
    EXPECT_EQ (driver.main.GetPendingOpenCount(), 0u);

    // Here the collect comes before the open, so the rack is alone on the stack and the new page
    // is still only queued when the frame begins. This covers the queued half of the rule, the
    // lines above the shown half.
    driver.main.CloseView (Overlay());
    driver.main.CollectClosedViews();
    driver.main.OpenView (new TestPage (host, "queued", 1, pageLog));
    Frame();  // the rack ran while the page waited to be pushed
    EXPECT_NE (OverlayAs<TestPage>(), nullptr);
    EXPECT_EQ (driver.main.GetPendingOpenCount(), 0u);
}

TEST_F (RackOnScriptedHost, HealthyAgainTheWholeStackClosesAndANewRackIsBuilt)
{
    host.hostBlock = 512;
    Start();
    Frame();
    ASSERT_NE (OverlayAs<BufferSizeWarningView>(), nullptr);
    // Back to an accepted block size while the warning is still open. The next frame empties the
    // stack and only the one after it builds a rack, so the rack has to be fetched from the stack
    // again.
    host.hostBlock = 128;
    Frame();
    EXPECT_EQ (driver.Stack(), 0u);
    Frame();
    ASSERT_EQ (driver.Stack(), 1u);
    auto* fresh = dynamic_cast<Rack*> (driver.main.GetView (0));
    ASSERT_NE (fresh, nullptr);
    EXPECT_FALSE (fresh->IsStandalone()) << "the stack's own rack, on the interface, not the test's";
}

// The page is chosen by the names found in the message text, and the first case holds two of them
// to pin their order. An empty body means that the second line is not checked.
TEST_F (RackOnScriptedHost, APendingMessageBecomesItsPageInTheOrderOfTheNamesItHolds)
{
    struct Case
    {
        const char* name;
        std::string message;
        const std::type_info& page;
        std::string body;
    } cases[] = {
        { "Surge XT before ZIVU", "Patch needs Surge XT and ZIVU", typeid (DownloadPluginWarningView),
          "Surge XT is an awesome open-source synthesizer." },
        { "ZIVU", "Patch needs ZIVU", typeid (ZIVUWarningView), ZIVUWarningView::Body() },
        { "Podolski", "Podolski not found", typeid (DownloadPluginWarningView), "Podolski a free lightweight synth by" },
        { "anything else", "Could not read the patch", typeid (WarningView), "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        Start();
        host.message = c.message;
        Frame();
        ASSERT_EQ (driver.Stack(), 2u);
        // The exact type is compared because the special pages are WarningViews too: a cast would
        // accept any of them for the "anything else" case. The depth is asserted first so that
        // there is an overlay to look at.
        ASSERT_EQ (typeid (*Overlay()), c.page);
        auto* warning = OverlayAs<WarningView>();
        EXPECT_TRUE (warning->GetLineTexture (0)->ContainsText (c.message.c_str()));
        if (! c.body.empty())
        {
            EXPECT_TRUE (warning->GetLineTexture (1)->ContainsText (c.body.c_str()));
        }
        if (auto* download = OverlayAs<DownloadPluginWarningView>())
        {
            // Surge XT and Podolski share one page type, so the first letter of the case's name
            // tells them apart; ZIVU has a type of its own.
            EXPECT_EQ (download->GetAddress(), c.page == typeid (ZIVUWarningView) ? product_pages::zivu.address
                                                : c.name[0] == 'S'                 ? product_pages::surgeXT.address
                                                                                   : product_pages::podolski.address)
                << "the address is the program's own, never the message's";
        }

        host.message = "Another message while the first shows";
        Frame();
        EXPECT_EQ (host.message, "") << "taken";
        EXPECT_EQ (Overlay(), warning) << "and dropped";
        driver.main.CloseAllViews();
        driver.main.CollectClosedViews();
    }
}

// The memory message also names Surge XT, yet no download page may come of it: the stack must end
// at 0, not 2.
TEST_F (RackOnScriptedHost, GraphicsMemoryAddsARowAndRebuildsWhileStepperAndHealthMessagesWait)
{
    Start();
    const int rows = host.GetCurrentPatch().rackRows;
    host.message = "Out of graphics memory (Surge XT)";
    Frame();
    EXPECT_EQ (host.GetCurrentPatch().rackRows, rows + 1);
    EXPECT_EQ (driver.Stack(), 0u) << "every page closes and is rebuilt";

    for (bool stepping : { true, false })
    {
        SCOPED_TRACE (stepping);
        Start();
        host.stepper = stepping ? 1 : 0;
        // Each pass has one reason to wait: stepping with an accepted block of 128, then no
        // stepping with a block of 0.
        host.hostBlock = stepping ? 128 : 0;
        host.message = "Waiting";
        Frame();
        EXPECT_EQ (host.message, "Waiting") << "no message is taken while stepping or while the audio is unhealthy";
        driver.main.CloseAllViews();
        driver.main.CollectClosedViews();
    }
}

TEST_F (RackOnScriptedHost, KeysMoveTheFrameIndexRebuildDisconnectAndQueueThePreferences)
{
    Rack& r = Start();
    const int ctrl = 2;
    struct Case
    {
        const char* name;
        // Key code, modifiers, character. Capital and small R share the code 'R', so only the
        // character separates the ignored key from the one that rebuilds.
        KeyEvent key;
        int indexBefore, indexAfter;
        // What Key() returns, which is not whether the key did something: the arrows move the
        // index and still return false.
        bool used;
    } cases[] = {
        { "left", JuceKey (juce::KeyPress::leftKey), 5, 4, false },
        { "left at 0 stays 0", JuceKey (juce::KeyPress::leftKey), 0, 0, false },
        { "right has no bound", JuceKey (juce::KeyPress::rightKey), 1000000, 1000001, false },
        { "left with ctrl", JuceKey (juce::KeyPress::leftKey, juce::ModifierKeys::ctrlModifier), 5, 5, false },
        { "capital R", { 'R', 0, 'R' }, 3, 3, false },
        { "return", JuceKey (juce::KeyPress::returnKey, 0, '\r'), 3, 3, true },
        { "other letter", { 'X', 0, 'x' }, 3, 3, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.frameIndex = c.indexBefore;
        EXPECT_EQ (r.Key (c.key), c.used);
        EXPECT_EQ (host.frameIndex, c.indexAfter);
    }
    // The keys went straight to the rack with no frame between, so all their requests are still
    // queued: no close shows that capital R did not rebuild, and the single open is Return's.
    EXPECT_EQ (driver.main.GetPendingCloseCount(), 0u);
    EXPECT_EQ (driver.main.GetPendingOpenCount(), 1u) << "Return opened the patch browser";
    Frame();
    ASSERT_NE (OverlayAs<PatchSelectorView>(), nullptr);
    driver.main.CloseView (Overlay());
    Frame();
    EXPECT_EQ (Overlay(), nullptr);

    EXPECT_TRUE (r.Key (JuceKey (juce::KeyPress::backspaceKey, 0, 8)));
    EXPECT_TRUE (host.disconnected.empty()) << "no focused parameter";
    // Backspace counts as used with or without a focus, but only a focused parameter is
    // disconnected. Host 7 and parameter 3 give the one entry { 7, 3, 0 }.
    host.focusHost = 7, host.focusParameter = 3;
    EXPECT_TRUE (r.Key (JuceKey (juce::KeyPress::backspaceKey, 0, 8)));
    EXPECT_EQ (host.disconnected, (std::vector<std::vector<int>> { { 7, 3, 0 } }));

    for (int modifiers : { 0, ctrl })
    {
        EXPECT_TRUE (r.Key ({ 'R', modifiers, 'r' }));
        EXPECT_EQ (driver.main.GetPendingCloseCount(), 1u);
        driver.main.CollectClosedViews();
        Start();
    }

    // 'p' acts at the start of the next frame, and that frame draws nothing else.
    driver.Key ('P', 0, 'p');
    // The first frame still draws as usual, the second carries the action out and leaves the draw
    // list empty, and the third draws again.
    Frame();
    ASSERT_NE (RackSprites(), nullptr);
    EXPECT_GE (RackSprites()->size(), 2u) << "light, background and the chain";
    Frame();
    ASSERT_NE (RackSprites(), nullptr);
    EXPECT_TRUE (RackSprites()->empty());
    Frame();
    EXPECT_GE (RackSprites()->size(), 2u);
    EXPECT_TRUE (rack->Key ({ 'P', 0, 'p' }));
    EXPECT_FALSE (rack->Key ({ 'P', 0, 'p' })) << "one action at a time";
}

// A load that finishes in the frame of a key press: the rack's view is built anew for the loaded
// patch and the key still acts (Return opens the browser over the same rack).
TEST_F (RackOnScriptedHost, AKeyPressedInTheFrameThatRebuildsTheRackViewStillActs)
{
    Start();
    Frame();
    Frame();
    const View* outdated = rack->GetChild();
    ASSERT_NE (dynamic_cast<const ModulesView*> (outdated), nullptr);
    // The new serial and the key are both in place before the frame runs, so the rebuild and the
    // key press meet in the same frame.
    ++host.GetCurrentPatch().patchSerial;  // a load has finished
    driver.Key (juce::KeyPress::returnKey, 0, '\r');
    Frame();
    Frame();
    ASSERT_EQ (driver.main.GetView (0), rack) << "the rack stays";
    EXPECT_NE (OverlayAs<PatchSelectorView>(), nullptr) << "Return was not lost";
    EXPECT_NE (dynamic_cast<ModulesView*> (rack->GetChild()), nullptr) << "a view of the loaded patch";
}

TEST_F (RackOnScriptedHost, TheGpuMemoryNoteIsLoggedInEveryFrameOfTheFlag)
{
    Start();
    Frame();
    EXPECT_TRUE (host.logs.empty());
    driver.SetLayerFlag (0, true);
    driver.SetLayerFlag (1, false);
    for (int i = 1; i <= 3; ++i)
    {
        Frame();
        // The log is never emptied, so the count equals the frames run with the flag set; after
        // the flag is cleared it has to stay at 3.
        EXPECT_EQ (std::count (host.logs.begin(), host.logs.end(), Rack::gpuMemoryNote), i);
    }
    driver.SetLayerFlag (0, false);
    Frame();
    EXPECT_EQ (std::count (host.logs.begin(), host.logs.end(), Rack::gpuMemoryNote), 3);
}

TEST_F (RackOnScriptedHost, TheChildIsTheChainViewOrInTheRemoteEditionSlotFivesPageWhenThereIsOne)
{
    for (const char* product : { "Strandel", "Brindle", "Strandel Remote" })
    {
        SCOPED_TRACE (product);
        host.info.name = product;
        Start();
        EXPECT_EQ (rack->GetChild(), nullptr) << "built on the first frame";
        Frame();
        Frame();
        const bool remote = std::string (product) == "Strandel Remote";
        EXPECT_EQ (dynamic_cast<ModulesView*> (rack->GetChild()) != nullptr, ! remote);
        if (remote)
        {
            EXPECT_EQ (rack->GetChild(), nullptr) << "slot 5 is empty: no child runs";
        }
        // Light and background, then what the child drew, in its order.
        const std::vector<Sprite>* drawn = RackSprites();
        ASSERT_NE (drawn, nullptr);
        const std::vector<Sprite> none;
        // In the remote edition the empty list takes the child's place, so the same size check
        // then asks for exactly the light and the background.
        const std::vector<Sprite>& child = remote ? none : rack->GetChild()->GetCanvas()->GetDrawList();
        ASSERT_EQ (drawn->size(), 2 + child.size());
        if (! remote)
        {
            EXPECT_FALSE (child.empty());
        }
        // The child's sprites follow the rack's own two, so its sprite 0 is found at index 2.
        for (size_t i = 0; i < child.size(); ++i)
            EXPECT_EQ ((*drawn)[2 + i].texture, child[i].texture) << i;
        EXPECT_EQ ((*RackSprites())[0].kind, Sprite::light);
        EXPECT_FLOAT_EQ ((*RackSprites())[0].yy, 3.0f);
        EXPECT_EQ ((*RackSprites())[1].ww, (float) FrameDriver::width);
        driver.main.CloseAllViews();
        driver.main.CollectClosedViews();
    }
}
