// The OpenGL server in a window under Xvfb (Mesa's software renderer): a page of flat lit quads,
// a bitmap quad, a glowing and a dark quad and a line, checked in screenshots; the log, GL errors,
// a new context, the resize guard, shader failures, three pages opened at once, and sprites no
// program can use.
#include "render/GLWindowHarness.h"
#include "render/SecretTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace gl_server_window_test
{

namespace
{
    // A shot is larger than the frame by this margin in both directions, but only its rows are
    // shifted: column 0 of the shot is column 0 of the frame.
    constexpr int kWidth = GLWindow::width, kHeight = GLWindow::height, kMargin = 10;

    Sprite At (float x, float y, float w, float h)
    {
        Sprite s (0, 0);
        s.xx = x;
        s.yy = y;
        s.ww = w;
        s.hh = h;
        return s;
    }

    // A unit square of one grey, filling the whole texture. With a light of 0 no light rectangle
    // is added at all, so such a square has nothing that could pass a meter. The tests keep the
    // bare pointer and never delete it.
    SecretTexture* LitSquare (ModuleAPI& canvas, float grey, float light)
    {
        auto* t = static_cast<SecretTexture*> (canvas.CreateTexture (SecretTexture::lit));
        t->DrawRectangle ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, grey);
        if (light > 0.0f)
            t->DrawLightRectangle ({ 0.0f, 0.0f, 1.0f, 1.0f }, light);
        return t;
    }

    // Draws its scene every frame; runs a hook on the render thread in each of its frames.
    class ScenePage : public View
    {
    public:
        // The textures are made once here and reused by each Update. x0 shifts the quads to the
        // right, so that two pages can be told apart in one shot; the line is placed by the window
        // and does not move with it.
        ScenePage (ModuleAPI& host, int layer, float x0) : View (host, layer), x (x0)
        {
            ModuleAPI& c = *GetCanvas();
            darkGrey = LitSquare (c, 0.25f, 0.0f);
            midGrey = LitSquare (c, 0.5f, 0.0f);
            glowing = LitSquare (c, 0.25f, 0.6f);
            dark = LitSquare (c, 0.25f, 0.3f);
            bitmap = static_cast<SecretTexture*> (c.CreateTexture (SecretTexture::bitmap));
            bitmap->colourList.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, CanvasColor (0.2f, 0.4f, 0.6f, 1.0f));
        }

        // The order of the sprites matters to the test that counts draw calls: two lit quads, a
        // bitmap, two lit quads and a line change the program three times, which gives four calls.
        // Moving the bitmap to the end of the quads would change that count.
        bool Update (const Sprite& window, MouseState&, std::vector<KeyEvent>&) override
        {
            ModuleAPI& c = *GetCanvas();
            c.SetColor (0xffffffffu);
            c.DrawSprite (At (x + 20, 20, 60, 60), darkGrey, 0.0f, 0.0f);
            c.DrawSprite (At (x + 100, 20, 60, 60), midGrey, 0.0f, 0.0f);
            c.DrawSprite (At (x + 100, 100, 60, 60), bitmap, 0.0f, 0.0f);
            c.SetColor (0xff800000u);  // glows red where the light level passes the meter
            c.DrawSprite (At (x + 20, 100, 60, 60), glowing, 0.0f, 0.5f);
            c.DrawSprite (At (x + 20, 180, 60, 60), dark, 0.0f, 0.5f);
            c.SetColor (0xffffffffu);
            c.DrawLine (window, linePoints, 2, 0.04f, 0.0f, 1.0f, false);
            // Counted before the hook runs, so the hook sees 1 in the page's first frame.
            ++frames;
            if (onFrame)
                onFrame (frames);
            return true;
        }

        float x;
        SecretTexture *darkGrey, *midGrey, *glowing, *dark, *bitmap;
        // Two points as x, y pairs in fractions of the window: 0.5 and 0.95 of 400 columns are 200
        // and 380, and 0.9 of 300 rows is 270.
        const float linePoints[4] = { 0.5f, 0.9f, 0.95f, 0.9f };  // pixels y 270 from x 200 to 380
        // Atomic because the render thread counts while the test's thread polls it.
        std::atomic<int> frames { 0 };
        // Set it before the page is opened: from then on the render thread reads it without a
        // lock.
        std::function<void (int)> onFrame;
    };

    // The page asks for a screenshot in its third frame, once it has been drawn.
    ScenePage* ShotInThirdFrame (GLWindow& w, ScenePage* page)
    {
        // The third frame is late enough for the quads to show; a shot of the first would hold the
        // background alone.
        page->onFrame = [&w] (int frame) {
            if (frame == 3)
                w.server->ScreenshotRequest();
        };
        return page;
    }

    // A pixel of the frame in the shot: the frame's rows start below the margin read above it.
    juce::Colour FramePixel (const juce::Image& shot, int x, int y) { return shot.getPixelAt (x, y + kMargin); }

    // Coordinates are those of the frame, without the margin. The tolerance applies to each
    // channel on its own.
    void ExpectColour (const juce::Image& shot, int x, int y, int r, int g, int b, int tolerance, const char* what)
    {
        const juce::Colour c = FramePixel (shot, x, y);
        EXPECT_NEAR (c.getRed(), r, tolerance) << what;
        EXPECT_NEAR (c.getGreen(), g, tolerance) << what;
        EXPECT_NEAR (c.getBlue(), b, tolerance) << what;
    }

    void ExpectBackground (const juce::Image& shot, int x, int y, const char* what)
    {
        ExpectColour (shot, x, y, 26, 26, 26, 1, what);
    }
}

TEST (GLServerWindow, DrawsLitBitmapGlowingAndLineSpritesAndTakesScreenshots)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    GLWindow w;
    auto* page = new ScenePage (w.host, 0, 0.0f);
    // Requests in frames 1, 4 and 6 become shots 1, 2 and 3, as files are numbered in the order
    // they are written. The hook is in place before OpenView, so frame 1 cannot be missed.
    page->onFrame = [&] (int frame) {
        if (frame == 1)
            w.server->ScreenshotRequest();  // the page's first frame shows nothing of it
        if (frame == 4)
            w.server->ScreenshotRequest();
        if (frame == 6)
        {
            w.server->ScreenshotRequest();
            w.server->ScreenshotRequest();  // one file for both
        }
    };
    w.loop.OpenView (page);

    const juce::Image first = w.ReadShot (1);
    ASSERT_TRUE (first.isValid());
    // The size includes the margin, while the corner checks below use frame coordinates and so
    // stop at kWidth - 1 and kHeight - 1.
    EXPECT_EQ (first.getWidth(), kWidth + kMargin);
    EXPECT_EQ (first.getHeight(), kHeight + kMargin);
    ExpectBackground (first, 50, 50, "first frame: the quad is not drawn yet");
    ExpectBackground (first, 0, 0, "top left corner");
    ExpectBackground (first, kWidth - 1, kHeight - 1, "bottom right corner");

    const juce::Image shot = w.ReadShot (2);
    ASSERT_TRUE (shot.isValid());
    const juce::File kept = juce::File (STRANDEL_BINARY_DIR).getChildFile ("artefacts/glserver-scene.png");
    kept.getParentDirectory().createDirectory();
    w.Shot (2).copyFileTo (kept);  // for a look by eye
    ExpectBackground (shot, 5, 5, "clear colour");
    ExpectBackground (shot, 300, 100, "clear colour");
    ExpectColour (shot, 50, 50, 64, 64, 64, 2, "grey 0.25");
    ExpectColour (shot, 130, 50, 128, 128, 128, 2, "grey 0.5");
    // The quad starts at 20, 20, so pixel 20 must be inside and pixel 19 outside. The pair catches
    // a shift of a single pixel or a blurred edge.
    ExpectColour (shot, 20, 20, 64, 64, 64, 2, "top left pixel of the quad");
    ExpectBackground (shot, 19, 19, "outside the quad");
    // Grey 0.25 reads back as 64, and the glow adds the 0x80 of the red colour, 128, to the red
    // channel only: 192, 64, 64.
    ExpectColour (shot, 50, 130, 64 + 128, 64, 64, 2, "light 0.6 above meter 0.5 glows red");
    ExpectColour (shot, 50, 210, 64, 64, 64, 2, "light 0.3 below meter 0.5");
    ExpectColour (shot, 130, 130, 102, 153, 51, 2, "bitmap (0.2, 0.4, 0.6) shown as green, blue, red");

    // Three places between the line's ends at 200 and 380. Only a lower limit is asked for, as the
    // exact brightness of a line is not what is tested here.
    for (int x : { 220, 290, 360 })
    {
        const juce::Colour c = FramePixel (shot, x, 270);
        EXPECT_GT (c.getRed(), 150) << "line at x " << x;
        EXPECT_GT (c.getBlue(), 150) << "line at x " << x;
    }
    ExpectBackground (shot, 290, 250, "beside the line");
    ExpectBackground (shot, 100, 270, "before the line starts");

    // The double request came in frame 6. Waiting until frame 9 gives a wrong second file the time
    // to appear; without the wait, the check that shot 4 is absent would prove little.
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return page->frames.load() >= 9; }));
    EXPECT_TRUE (w.Shot (3).existsAsFile());
    EXPECT_FALSE (w.Shot (4).existsAsFile()) << "two requests in one frame make one file";

    const std::vector<std::string> log = w.host.Lines();
    // Only the first three lines and their order are fixed; the log may go on after them.
    ASSERT_GE (log.size(), 3u);
    EXPECT_EQ (log[0], "Begin initialising OPENGL");
    EXPECT_EQ (log[1], "End initialising OPENGL");
    EXPECT_EQ (log[2], "Created OPENGL context");
    EXPECT_EQ (w.server->errors.load(), 0);
    EXPECT_EQ (w.host.width.load(), kWidth);
    EXPECT_EQ (w.host.height.load(), kHeight);
    EXPECT_EQ (w.host.dotsPerInch.load(), 80.0f);
    EXPECT_EQ (w.host.draggedId.load(), 0);
    EXPECT_EQ (w.host.draggedWidth.load(), 1.0f);
    EXPECT_EQ (w.server->GetRowCount(), 3.0f);
    int render = 0, frame = 0, calls = 0;
    EXPECT_TRUE (w.server->GetStats (render, frame, calls));
    // Neighbouring sprites of one program share a call, so four quads, a bitmap and a line need
    // four calls rather than six.
    EXPECT_EQ (calls, 4) << "grey quads, bitmap, red quads, line";
    EXPECT_EQ (w.server->GetScale(), 1.0f);
    EXPECT_FALSE (w.server->GetLayerFlag (0));

    // A new context has new page textures: the page is placed, rasterised and drawn again.
    w.server->Detach();
    // Read after Detach, so that the four frames waited for all belong to the new context. The
    // page needs some of them before its sprites show again.
    const int before = w.loop.GetFrameCount();
    w.server->Attach (&w.window);
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return w.loop.GetFrameCount() >= before + 4; }));
    w.server->ScreenshotRequest();
    // The number 4 is still free because the two requests in frame 6 used up only one.
    const juce::Image again = w.ReadShot (4);
    ASSERT_TRUE (again.isValid());
    ExpectColour (again, 50, 50, 64, 64, 64, 2, "grey 0.25 in the new page texture");
    ExpectColour (again, 130, 130, 102, 153, 51, 2, "the bitmap in the new page texture");
    const std::vector<std::string> lines = w.host.Lines();
    // One line for the window's first context and one for the second Attach.
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "Created OPENGL context"), 2);
    EXPECT_EQ (w.server->errors.load(), 0);
}

// Half-covered white texels of both programs over opaque black: the atlas holds premultiplied
// texels and the blending adds them as they are, so half coverage reads back half white.
TEST (GLServerWindow, HalfCoveredLitAndBitmapTexelsShowAtHalfTheirLevel)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    struct HalfPage : View
    {
        explicit HalfPage (ModuleAPI& host) : View (host, 0)
        {
            ModuleAPI& c = *GetCanvas();
            black = LitSquare (c, 0.0f, 0.0f);
            lit = static_cast<SecretTexture*> (c.CreateTexture (SecretTexture::lit));
            // Drawn straight into the colour list because LitSquare takes a grey but no alpha.
            lit->colourList.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, CanvasColor (1.0f, 1.0f, 1.0f, 0.5f));
            bitmap = static_cast<SecretTexture*> (c.CreateTexture (SecretTexture::bitmap));
            bitmap->colourList.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, CanvasColor (1.0f, 1.0f, 1.0f, 0.5f));
        }
        bool Update (const Sprite&, MouseState&, std::vector<KeyEvent>&) override
        {
            ModuleAPI& c = *GetCanvas();
            c.SetColor (0xffffffffu);
            // Black has to come first and reach under both squares, from x 20 to 160. Over the
            // bare background of 26, half coverage would add 13 and read about 141 instead of 128.
            c.DrawSprite (At (20, 20, 140, 60), black, 0.0f, 0.0f);
            c.DrawSprite (At (20, 20, 60, 60), lit, 0.0f, 0.0f);
            c.DrawSprite (At (100, 20, 60, 60), bitmap, 0.0f, 0.0f);
            // True in one frame only, so one shot is asked for. The counter can be a plain int
            // here, as the test's thread never reads it.
            if (++frames == 3)
                onThird();
            return true;
        }
        SecretTexture *black, *lit, *bitmap;
        int frames = 0;
        std::function<void()> onThird;
    };
    GLWindow w;
    auto* page = new HalfPage (w.host);
    page->onThird = [&w] { w.server->ScreenshotRequest(); };
    w.loop.OpenView (page);
    const juce::Image shot = w.ReadShot (1);
    ASSERT_TRUE (shot.isValid());
    // White at alpha 0.5 is stored as 0.5 and added to black: 0.5 of 255 is about 128. If the
    // blending multiplied by alpha once more, 0.25 would remain and the pixel would read 64.
    ExpectColour (shot, 50, 50, 128, 128, 128, 1, "lit white at half coverage");
    ExpectColour (shot, 130, 50, 128, 128, 128, 1, "bitmap white at half coverage");
}

TEST (GLServerWindow, TheDefaultStyleShadesLitQuadsUnderTheLight)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    // The other tests pass true or leave the argument out, and can check exact colours. Here the
    // light shades the quads, so the checks compare channels with each other or ask for a lower
    // limit.
    GLWindow w (false);
    w.loop.OpenView (ShotInThirdFrame (w, new ScenePage (w.host, 0, 0.0f)));
    const juce::Image shot = w.ReadShot (1);
    ASSERT_TRUE (shot.isValid());
    const juce::Colour grey = FramePixel (shot, 130, 50), glow = FramePixel (shot, 50, 130);
    // The background is 26, so a value above 40 shows that the quad was drawn.
    EXPECT_GT (grey.getRed(), 40);
    EXPECT_EQ (grey.getRed(), grey.getBlue()) << "lit quads stay grey";
    EXPECT_GT (glow.getRed(), glow.getGreen() + 60) << "and glow in their colour";
    EXPECT_EQ (w.server->errors.load(), 0);
}

TEST (GLServerWindow, FramesWaitWhileTheViewportChangesAndForAWidthOfZero)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    GLWindow w;
    w.loop.OpenView (new ScenePage (w.host, 0, 0.0f));
    ASSERT_TRUE (w.WaitFrames (3));

    // Keeps changing the viewport until the server has been called five more times, and returns
    // how many frames the loop finished meanwhile. The calls show that the server was still being
    // asked, so a low frame count means frames were held back and not that nothing ran. The loop
    // gives up after 1500 rounds of 20 ms, about 30 s.
    const auto held = [&] (int width) {
        w.server->SetViewport (width, kHeight, width, kHeight);
        const int frame = w.loop.GetFrameCount(), calls = w.server->calls.load();
        // Frames are asked for all along; none is drawn while the viewport moves.
        for (int i = 0; i < 1500 && w.server->calls.load() < calls + 5; ++i)
        {
            // Repeated every 20 ms or so, well inside the 0.1 s of quiet that frames wait for. A
            // longer pause here would let frames through and fail the test.
            w.server->SetViewport (width, kHeight, width, kHeight);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        EXPECT_GE (w.server->calls.load(), calls + 5);
        return w.loop.GetFrameCount() - frame;
    };
    EXPECT_LE (held (kWidth), 1) << "a frame already under way may still end";
    EXPECT_TRUE (w.WaitFrames (2)) << "frames resume 0.1 s after the last change";

    // Leaves the width at 0 on return. The wait that follows makes no more changes, so there the
    // width itself must be what holds the frames back.
    held (0);
    const int before = w.loop.GetFrameCount(), calls = w.server->calls.load();
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return w.server->calls.load() > calls + 10; }));
    EXPECT_LE (w.loop.GetFrameCount() - before, 1) << "width 0 draws nothing";

    // A usable width is enough to start the frames again; no new context is attached.
    w.server->SetViewport (kWidth, kHeight, kWidth, kHeight);
    EXPECT_TRUE (w.WaitFrames (2));
    EXPECT_EQ (w.server->errors.load(), 0);
}

TEST (GLServerWindow, AFailedShaderIsLoggedAndFramesGoOnWithoutThatProgram)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    // The program to break, how to break it, and the start of the log line expected for it. The
    // line program's message begins and ends with a newline, the other two do not.
    struct Case
    {
        const char* program;
        std::function<void (GLServer&)> breakIt;
        const char* message;
    };
    // Replaces the fragment shader's text and leaves the vertex shader's alone, so compilation
    // fails in one known place.
    const auto broken = [] (std::string&, std::string& fragment) { fragment = "#version 330\nnot a shader"; };
    const Case cases[] = {
        { "line", [&] (GLServer& s) { s.Lines().editShaderTexts = broken; }, "\nError in compilation of shader:\n" },
        { "lit", [&] (GLServer& s) { s.Sprites().editShaderTexts = broken; }, "Error in compilation of shader: " },
        { "bitmap", [&] (GLServer& s) { s.Bitmaps().editShaderTexts = broken; }, "Error in compilation of shader: " },
    };
    for (const Case& c : cases)
    {
        // The change is handed to the window's constructor, and each case gets a window of its
        // own, so one broken program cannot affect the next case.
        GLWindow w (true, c.breakIt);
        w.loop.OpenView (ShotInThirdFrame (w, new ScenePage (w.host, 0, 0.0f)));
        const juce::Image shot = w.ReadShot (1);
        ASSERT_TRUE (shot.isValid()) << c.program;
        EXPECT_TRUE (w.WaitFrames (3)) << c.program << ": frames go on";

        const std::vector<std::string> log = w.host.Lines();
        const auto at = std::find (log.begin(), log.end(), "Error! Failed to create OPENGL context:\n");
        ASSERT_NE (at, log.end()) << c.program;
        ASSERT_NE (at + 1, log.end()) << c.program;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the line begins with the message.
        EXPECT_EQ ((at + 1)->rfind (c.message, 0), 0u) << c.program << ": " << *(at + 1);
        EXPECT_GT ((at + 1)->size(), std::string (c.message).size()) << c.program << ": the driver's log follows";
        EXPECT_EQ (std::count (log.begin(), log.end(), "Created OPENGL context"), 0) << c.program;

        // The limits lie between the background of 26 and the colours expected: grey 128 for the
        // lit quad and green 153 for the bitmap. The bitmap's red would be 102, too close to 100
        // to decide by.
        const bool lineDrawn = FramePixel (shot, 290, 270).getRed() > 150;
        const bool litDrawn = FramePixel (shot, 130, 50).getRed() > 100;
        const bool bitmapDrawn = FramePixel (shot, 130, 130).getGreen() > 100;
        // A broken line program costs the line alone, a broken bitmap program the bitmap alone,
        // and a broken lit program both the lit quads and the bitmap.
        EXPECT_EQ (lineDrawn, std::string (c.program) != "line") << c.program;
        EXPECT_EQ (litDrawn, std::string (c.program) != "lit") << c.program;
        // Bitmaps are drawn from the lit program's page textures.
        EXPECT_EQ (bitmapDrawn, std::string (c.program) == "line") << c.program;
    }
}

TEST (GLServerWindow, ThreePagesOpenedInOneFrameLeaveTwoEachOnItsOwnPage)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    GLWindow w;
    // Pages a and b share layer 0, so b takes the place of a, while c on layer 1 stays beside it.
    // The test does not touch a once all three are opened.
    auto* a = new ScenePage (w.host, 0, 0.0f);
    auto* b = new ScenePage (w.host, 0, 0.0f);
    auto* c = ShotInThirdFrame (w, new ScenePage (w.host, 1, 200.0f));
    w.loop.OpenView (a);
    w.loop.OpenView (b);
    w.loop.OpenView (c);
    const juce::Image shot = w.ReadShot (1);
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (w.loop.GetViewCount(), 2u);
    // Pages a and b draw the same picture, so the shot cannot tell which of them stayed; these
    // pointers can.
    EXPECT_EQ (w.loop.GetView (0), b);
    EXPECT_EQ (w.loop.GetView (1), c);
    ExpectColour (shot, 130, 50, 128, 128, 128, 2, "the base page, from page 0");
    // The quad at 130 moved by the page's 200 columns.
    ExpectColour (shot, 330, 50, 128, 128, 128, 2, "the upper page, from page 1");
    ExpectColour (shot, 330, 130, 102, 153, 51, 2, "the upper page's bitmap");
    EXPECT_EQ (w.server->errors.load(), 0);
}

namespace
{
    // Sprites as a module library might hand them over.
    class BadSpritesPage : public View
    {
    public:
        explicit BadSpritesPage (ModuleAPI& host) : View (host, 0)
        {
            lit = LitSquare (*GetCanvas(), 0.5f, 0.0f);
        }
        bool Update (const Sprite& window, MouseState&, std::vector<KeyEvent>&) override
        {
            ModuleAPI& c = *GetCanvas();
            const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
            c.DrawSprite (At (nan, 10, 50, 50), lit, 0.0f, 0.0f);
            c.DrawSprite (At (1e30f, -1e30f, inf, 1e30f), lit, 0.0f, nan);
            Sprite line;
            // Five points are announced but the pointer is null.
            line.InitLine (Sprite::line, nullptr, 5, 0.01f, 0.0f, 1.0f);
            // A line takes its frame from the sprite drawn just before it, so the window goes
            // first each time; only then is the line itself what is wrong.
            c.DrawSprite (window);
            c.DrawSprite (line);
            // Valid points this time, but a negative count.
            line.InitLine (Sprite::pointLine, values, -7, 0.01f, 0.0f, 1.0f);
            c.DrawSprite (window);
            c.DrawSprite (line);
            line.InitLine (Sprite::line, values, 2, 0.01f, 0.0f, 1.0f);
            c.DrawSprite (line);  // no frame sprite before it
            c.DrawSprite (line);
            line.InitLineEx (Sprite::pointLine, values, 4, nan, nan, nan, nan);
            c.DrawSprite (window);
            c.DrawSprite (line);
            // The first frame and every second one after it draw 100000 quads, the others 3000, so
            // the amount of sprite data jumps up and down between frames.
            const int many = (frames % 2 == 0) ? 100000 : 3000;
            for (int i = 0; i < many; ++i)
                c.DrawSprite (At (float (i % 400), float (i % 300), 4, 4), lit, 0.0f, float (i % 3) * 0.1f);
            for (int i = 0; i < 2000; ++i)
                c.DrawLine (window, values, 4, 0.01f, 0.0f, 1.0f, i % 2 == 0);
            ++frames;
            return true;
        }
        SecretTexture* lit;
        // Eight floats are four x, y pairs, so a count of 4 is the largest that stays inside the
        // array.
        float values[8] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f };
        std::atomic<int> frames { 0 };
    };
}

TEST (GLServerWindow, SpritesNoProgramCanUseAreLeftOutWithoutGLErrors)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    GLWindow w;
    auto* page = new BadSpritesPage (w.host);
    w.loop.OpenView (page);
    // Six updates cover the large and the small number of quads three times each.
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return page->frames.load() >= 6; }));
    EXPECT_EQ (w.server->errors.load(), 0);
    int render = 0, frame = 0, calls = 0;
    w.server->GetStats (render, frame, calls);
    // Some calls must remain, or a server that dropped every sprite would pass as well.
    EXPECT_GT (calls, 0);
}
} // namespace gl_server_window_test
