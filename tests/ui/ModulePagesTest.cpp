// The page of a module that draws its own panel: nothing until its processor is prepared, every
// widget drawn afresh on the page's first frame, the module's sprites and colour handed through,
// and the processor kept alive while the page is open.
#include "TestPages.h"
#include "modules/framework/TestModule.h"
#include "support/FrameDriver.h"
#include "ui/modulepages/VidoduPluginView.h"

#include <gtest/gtest.h>

namespace
{
    // The processor starts out unprepared and a test calls SetSampleRate once it wants something
    // drawn, so the same fixture serves both states.
    struct ModulePage : ::testing::Test
    {
        static constexpr int slot = 12;
        FrameDriver driver;
        CanvasHostAPI host;
        std::shared_ptr<TestModuleProcessor> processor = std::make_shared<TestModuleProcessor> (host, slot, LoadData {});
        MouseState pointer;

        // Runs one frame in an 800 by 500 window without keys; true means the page stays open.
        bool Frame (View& page)
        {
            std::vector<KeyEvent> keys;
            return page.Frame (Sprite (800, 500), pointer, keys);
        }
    };
}

TEST_F (ModulePage, AProcessorNotYetPreparedDrawsNothingAndThePageStaysOpen)
{
    VidoduPluginView page (host, driver.main, slot, processor);
    EXPECT_EQ (page.GetLayer(), 1);
    EXPECT_EQ (page.GetProcessor(), processor.get());
    // Three frames rather than one, so that a page that gives up after its first empty frame is
    // caught too.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (Frame (page));
    EXPECT_TRUE (page.GetDrawList().empty());
    EXPECT_TRUE (processor->Module().drawn.empty());
    EXPECT_TRUE (page.IsFirstFrame()) << "the page's frames begin once there is something to draw";
}

TEST_F (ModulePage, EachPagesFirstFrameRedrawsEveryWidgetAndLaterFramesOnlyChanges)
{
    processor->SetSampleRate (44100, 128);
    TestModule& module = processor->Module();
    // The second pass opens a new page over the same module. Its widgets have not changed since
    // the first pass, so a full redraw there comes from the page being new.
    for (int page = 0; page < 2; ++page)
    {
        SCOPED_TRACE (page);
        VidoduPluginView view (host, driver.main, slot, processor);
        module.drawn.clear();
        ASSERT_TRUE (Frame (view));
        EXPECT_EQ (module.drawn.size(), (size_t) ModuleHostProcessor::kNumPanelParameters);
        EXPECT_FALSE (view.IsFirstFrame());
        // Cleared so that the next count holds just what the second frame draws.
        module.drawn.clear();
        ASSERT_TRUE (Frame (view));
        EXPECT_TRUE (module.drawn.empty());
    }
}

TEST_F (ModulePage, ThePanelsSpritesAndColourReachThePageWhichKeepsItsProcessorAlive)
{
    processor->SetSampleRate (48000, 128);
    VidoduPluginView page (host, driver.main, slot, processor);
    page.SetColor (Color (0xff336699));
    std::weak_ptr<TestModuleProcessor> alive = processor;
    // Taken before the reset, because the fixture's pointer is null afterwards. The reference is
    // valid only as long as the page holds the processor.
    ModuleAPI& moduleApi = processor->GetModuleAPI();
    processor.reset();  // removed from the rack while its page is open

    ASSERT_TRUE (Frame (page));
    // Has to stop the test on failure: everything below reads through moduleApi, which would
    // dangle.
    ASSERT_FALSE (alive.expired());
    const std::vector<Sprite>& panel = moduleApi.GetDrawList();
    const std::vector<Sprite>& shown = page.GetDrawList();
    ASSERT_FALSE (panel.empty());
    // Equal sizes are needed before the loop indexes both lists with one counter.
    ASSERT_EQ (shown.size(), panel.size());
    for (size_t i = 0; i < panel.size(); ++i)
    {
        EXPECT_EQ (shown[i].texture, panel[i].texture);
        EXPECT_FLOAT_EQ (shown[i].ww, panel[i].ww);
    }
    EXPECT_FLOAT_EQ (shown[0].ww, 800.0f) << "the panel is drawn over the whole window";
    EXPECT_EQ (moduleApi.GetColor(), Color (0xff336699));
    EXPECT_EQ (page.GetCanvas()->GetWidgets().size(), moduleApi.GetWidgets().size());
}
