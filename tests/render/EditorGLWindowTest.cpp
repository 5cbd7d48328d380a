// The real editor in a window under Xvfb, drawn on OpenGL (Mesa's software renderer) and read
// back in screenshots: the first-run agreement read, scrolled and accepted with the X server's own
// pointer events, and a warning page opened on the editor's render loop.
#include "render/EditorWindow.h"
#include "render/GLWindowHarness.h"
#include "render/XTestPointer.h"
#include "ui/FirstRunFolders.h"

#include "app/St2AudioProcessor.h"
#include "app/St2AudioProcessorEditor.h"
#include "render/RenderSwitchComponent.h"
#include "render/WarningView.h"
#include "ui/EULAView.h"
#include "ui/MainComponent.h"
#include "support/ProcessorAudioFeed.h"
#include "ui/rack/Rack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace
{
    int Brightness (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3; }

    juce::Colour FramePixel (const juce::Image& shot, int x, int y) { return shot.getPixelAt (x, y + kMargin); }

    // Pixels of a frame area that differ in brightness from their left neighbour by more than the
    // margin: the edges of glyphs and labels, not the page's smooth shading.
    int CountEdges (const juce::Image& shot, juce::Rectangle<int> area, int margin = 30)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = std::max (area.getX(), 1); x < area.getRight(); ++x)
                if (std::abs (Brightness (FramePixel (shot, x, y)) - Brightness (FramePixel (shot, x - 1, y))) > margin)
                    ++count;
        return count;
    }

    // The top row of the scroll thumb, a light grey square in the column at 0.9 to 0.95 of the
    // window's width; -1 when there is none.
    int ThumbTop (const juce::Image& shot)
    {
        const int x = juce::roundToInt (0.925f * float (shot.getWidth() - kMargin));
        for (int y = 0; y < shot.getHeight() - kMargin; ++y)
            if (Brightness (FramePixel (shot, x, y)) > 100)
                return y;
        return -1;
    }
}

TEST (EditorGLWindow, TheAgreementIsReadScrolledWithTheWheelAndAcceptedWithAClick)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    XTestPointer pointer;
    ASSERT_TRUE (pointer.IsAvailable()) << "the X server's XTEST extension and libXtst are needed";
    ForgetFirstRun();
    GLWindow::Desktop().createDirectory();
    ASSERT_TRUE (Marker().isAChildOf (TemporaryHomeEnvironment::Home()));

    EditorWindow w (EditorWindow::Corner::bottomRight);
    ASSERT_NE (w.root, nullptr);
    // Audio arrives, so the rack that follows the agreement opens no audio-health page.
    ProcessorAudioFeed feed (*w.processor);
    // The pointer rests in the middle of the window from its start, where it scrolls nothing.
    const juce::Point<int> middle = w.OnScreen (0.5f, 0.5f);
    pointer.MoveTo (middle.x, middle.y);
    w.Show();
    ASSERT_TRUE (GLWindow::WaitFor ([&] {
        const MouseState m = w.Loop().GetPointerState();
        return m.mx == w.Width() / 2 && m.my == w.Height() / 2;
    })) << "the window takes the server's pointer motion";

    const auto band = w.Area (0.0f, 0.2f, 0.85f, 0.6f);
    ASSERT_TRUE (w.WaitFrames (3)) << "the page is drawn from the second frame on";
    const juce::Image first = w.Shot ("editor-agreement-start.png");
    ASSERT_TRUE (first.isValid());
    EXPECT_GT (CountEdges (first, band), 2000) << "the agreement's glyphs";
    const auto buttonArea = w.Area (0.4f, 0.89f, 0.2f, 0.1f);
    EXPECT_EQ (CountEdges (first, buttonArea), 0) << "no button at the start";
    const int startThumb = ThumbTop (first), endThumb = juce::roundToInt (63.0f / 77.0f * float (w.Height()));
    EXPECT_NEAR (startThumb, 0, 1);

    // The wheel, a few notches at a time, until the button shows; it may only show at the end.
    juce::Image shot;
    int notches = 0, thumb = startThumb, shots = 0;
    bool buttonShown = false;
    while (! buttonShown && notches < 400)
    {
        for (int i = 0; i < 4; ++i)
            pointer.WheelDown();
        notches += 4;
        ASSERT_TRUE (w.WaitFrames (3));
        shot = w.Shot ("editor-agreement-scrolled.png");
        ASSERT_TRUE (shot.isValid());
        ++shots;
        const int next = ThumbTop (shot);
        EXPECT_GE (next, thumb) << "the wheel only scrolls toward the end";
        thumb = next;
        buttonShown = CountEdges (shot, buttonArea) > 100;
        if (! buttonShown)
        {
            ASSERT_LT (thumb, endThumb - 2) << "the end is reached after " << notches << " notches, but no button";
        }
    }
    ASSERT_TRUE (buttonShown) << notches << " notches";
    EXPECT_GT (shots, 3) << "the text scrolls in steps";
    EXPECT_NEAR (thumb, endThumb, 2) << "the button shows at the end";
    EXPECT_GT (CountEdges (shot, band), 0) << "the agreement's last lines";
    EXPECT_FALSE (Marker().exists()) << "scrolling accepts nothing";

    const juce::Point<int> button = w.OnScreen (0.5f, 0.94f);
    pointer.MoveTo (button.x, button.y);
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return w.Loop().GetPointerState().my == juce::roundToInt (0.94f * float (w.Height())); }));
    pointer.Click();
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return Marker().loadFileAsString().startsWith ("EULA accepted "); }))
        << "the click records the acceptance";
    EXPECT_EQ (Marker().getFullPathName(), DataFolder ("").getChildFile ("EULA/Strandel 3/3.0.50.txt").getFullPathName());

    ASSERT_TRUE (w.WaitFrames (3));
    // The rack's module panels now fill the window: the shot is kept to look at.
    EXPECT_TRUE (w.Shot ("editor-agreement-accepted.png").isValid());
    bool agreementOnTop = true, rackAtBase = false;
    size_t pages = 0;
    ASSERT_TRUE (w.OnRenderThread ([&] (MainComponent& loop) {
        pages = loop.GetViewCount();
        View* top = loop.GetView (int (pages) - 1);
        agreementOnTop = dynamic_cast<EULAView*> (top) != nullptr;
        rackAtBase = dynamic_cast<Rack*> (loop.GetView (0)) != nullptr;
    }));
    EXPECT_EQ (pages, 1u);
    EXPECT_FALSE (agreementOnTop);
    EXPECT_TRUE (rackAtBase) << "the rack follows the agreement";
}

TEST (EditorGLWindow, AWarningOpenedOnTheRenderLoopVeilsTheWindowAndShowsItsMessage)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    // The veil goes over the agreement page, whose glyphs show how much of the page shines through.
    ForgetFirstRun();
    GLWindow::Desktop().createDirectory();
    // The flat style draws colours as they are, without the lit style's shading.
    const juce::File style = DataFolder ("Preferences").getChildFile ("style.txt");
    ASSERT_TRUE (style.replaceWithText ("Style : Style\n{\n depth : flat\n}\n"));
    const juce::ScopeGuard removeStyle { [&] { style.deleteFile(); } };
    EditorWindow w (EditorWindow::Corner::topLeft);
    ASSERT_NE (w.root, nullptr);
    // Resting near the page's top or bottom edge the pointer would scroll the text between shots.
    ASSERT_FALSE (w.editor->getScreenBounds().contains (juce::Desktop::getMousePosition()))
        << "the pointer rests on the window";
    w.Show();
    ASSERT_TRUE (w.WaitFrames (3));
    const juce::Image before = w.Shot ("editor-before-warning.png");
    ASSERT_TRUE (before.isValid());
    ASSERT_GT (CountEdges (before, w.Area (0.0f, 0.2f, 0.85f, 0.6f)), 2000) << "the agreement's glyphs";

    WarningView* warning = nullptr;
    ASSERT_TRUE (w.OnRenderThread ([&] (MainComponent& loop) {
        warning = new WarningView (loop.GetHostAPI(), &loop, "Restart to apply the style");
        loop.OpenView (warning);
    }));
    ASSERT_TRUE (w.WaitFrames (3));
    const juce::Image shot = w.Shot ("editor-warning.png");
    ASSERT_TRUE (shot.isValid());
    size_t pages = 0;
    View* top = nullptr;
    ASSERT_TRUE (w.OnRenderThread ([&] (MainComponent& loop) {
        pages = loop.GetViewCount();
        top = loop.GetView (int (pages) - 1);
    }));
    EXPECT_EQ (pages, 2u);
    EXPECT_EQ (top, warning) << "over the base page";

    // The content box is 2.5 times as wide as high, centred; the lines and OK sit in it.
    const float width = float (w.Width()), height = float (w.Height());
    const float boxW = std::min (width, 2.5f * height), boxH = boxW / 2.5f;
    const float boxX = (width - boxW) / 2.0f, boxY = (height - boxH) / 2.0f;
    const auto inBox = [&] (float x, float y, float rw, float rh) {
        return juce::Rectangle<float> (boxX + x * boxW, boxY + y * boxH, rw * boxW, rh * boxH).toNearestInt();
    };
    const juce::Rectangle<int> topLine = inBox (0.05f, 0.10f, 0.9f, 0.25f), middleLine = inBox (0.05f, 0.35f, 0.9f, 0.25f),
                               bottomLine = inBox (0.05f, 0.60f, 0.9f, 0.25f), ok = inBox (0.4f, 0.8f, 0.2f, 0.1f);
    EXPECT_GT (CountEdges (shot, topLine.reduced (1)), 500) << "the message's letters";
    EXPECT_EQ (CountEdges (shot, middleLine.reduced (1)), 0) << "the empty middle line";
    EXPECT_EQ (CountEdges (shot, bottomLine.withBottom (ok.getY()).reduced (1)), 0) << "the empty bottom line";

    // Everywhere around the box's content the window shows the veil laid over the page.
    const float alpha = 0xee / 255.0f;
    const juce::Rectangle<int> frame (0, 0, w.Width(), w.Height());
    const juce::Rectangle<int> veiled[] = { frame.withBottom (topLine.getY() - 1), frame.withRight (topLine.getX() - 1),
                                            frame.withLeft (topLine.getRight() + 1), frame.withTop (ok.getBottom() + 1) };
    int checked = 0, overGlyphs = 0, wrong = 0;
    for (const auto& area : veiled)
        for (int y = area.getY(); y < area.getBottom(); y += 3)
            for (int x = area.getX(); x < area.getRight(); x += 3)
            {
                const juce::Colour page = FramePixel (before, x, y), seen = FramePixel (shot, x, y);
                const float expected = 0x11 * alpha + float (page.getRed()) * (1.0f - alpha);
                ++checked;
                overGlyphs += page.getRed() > 60 ? 1 : 0;
                if (std::abs (float (seen.getRed()) - expected) > 2.0f || seen.getGreen() != seen.getRed()
                    || seen.getBlue() != seen.getRed())
                    ++wrong;
            }
    EXPECT_GT (checked, 5000);
    EXPECT_GT (overGlyphs, 50) << "some of them over the agreement's glyphs";
    EXPECT_EQ (wrong, 0) << "pixels without the veil 0xee111111 over the page";
}
