// The warning page: its layout in a 1000 x 700 frame, the veil and lines it records, and when OK
// closes it.
#include "FixedWindowHost.h"

#include "render/WarningView.h"

#include <gtest/gtest.h>

namespace
{
    // Holds one warning page with its host, so each test or case starts from a page that no
    // earlier frame has touched.
    struct Warning
    {
        explicit Warning (const std::string& message) : view (host, nullptr, message) {}

        // One frame; true while the view stays open.
        bool Frame (MouseState pointer)
        {
            // No keys are passed, so closing depends on the pointer alone.
            std::vector<KeyEvent> keys;
            return view.Frame (Sprite (1000, 700), pointer, keys);
        }
        const std::vector<Sprite>& Sprites() { return view.GetDrawList(); }

        // Declared before the view because members are built in this order and the view's
        // constructor takes the host.
        FixedWindowHost host; // 1000 x 700, as the frames below
        WarningView view;
    };

    MouseState At (int x, int y, int click, int mute = 0)
    {
        MouseState m;
        m.mx = x;
        m.my = y;
        m.click = click;
        m.mute = mute;
        return m;
    }

    void ExpectRect (const Sprite& s, float x, float y, float w, float h)
    {
        EXPECT_FLOAT_EQ (s.xx, x);
        EXPECT_FLOAT_EQ (s.yy, y);
        EXPECT_FLOAT_EQ (s.ww, w);
        EXPECT_FLOAT_EQ (s.hh, h);
    }
}

TEST (WarningView, LaysOutTheVeilThreeLinesAndTheButtonInTheCentredBox)
{
    Warning w ("Restart to apply the style");
    EXPECT_EQ (w.view.GetLayer(), 1);
    ASSERT_TRUE (w.Frame (At (250, 175, 0)));
    const std::vector<Sprite>& s = w.Sprites();
    // Asserted, not just expected, because the lines below index up to s[5].
    ASSERT_EQ (s.size(), 6u);

    EXPECT_EQ (s[0].kind, Sprite::light);
    // The light's position is the pointer as a fraction of the frame: 250 / 1000 and 175 / 700 are
    // both 0.25.
    EXPECT_FLOAT_EQ (s[0].xx, 0.25f);
    EXPECT_FLOAT_EQ (s[0].yy, 0.25f);
    EXPECT_FLOAT_EQ (s[0].ww, 0.25f);
    EXPECT_FLOAT_EQ (s[0].hh, 0.25f);

    EXPECT_EQ (s[1].texture, w.view.GetBackgroundTexture());
    ExpectRect (s[1], 0, 0, 1000, 700);
    // The lines are 100 pixels high and follow each other without a gap. Each is centred: 50 + 900
    // + 50 = 1000, as is the button with 400 + 200 + 400.
    const float lineY[] = { 190, 290, 390 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (s[2 + i].texture, w.view.GetLineTexture (i));
        ExpectRect (s[2 + i], 50, lineY[i], 900, 100);
    }
    EXPECT_EQ (s[5].texture, w.view.GetButtonTexture());
    ExpectRect (s[5], 400, 470, 200, 40);
    EXPECT_EQ (s[5].color, ColorGrey (0.8f));
    const auto* top = static_cast<const SecretTexture*> (s[2].texture);
    EXPECT_EQ (top->pixelWidth, 900) << "each texture is told the size it is shown at";
    EXPECT_EQ (top->pixelHeight, 100);

    DrawCommandList veil;
    veil.ColouredRectangle (0, 0, 1, 1, 0, Color (0xee111111));
    EXPECT_EQ (w.view.GetBackgroundTexture()->GetList (0).bytes.ToString(), veil.bytes.ToString());
    EXPECT_TRUE (w.view.GetLineTexture (0)->GetList (0).FindText ("Restart to apply the style"));
    EXPECT_TRUE (w.view.GetButtonTexture()->GetList (0).FindText ("OK"));

    // A line without text still records its grey colour, so its list is not empty but holds no
    // text record.
    DrawCommandList greyOnly;
    greyOnly.SetColour (ColorGrey (0.8f));
    for (int i : { 1, 2 })
        EXPECT_EQ (w.view.GetLineTexture (i)->GetList (0).bytes.ToString(), greyOnly.bytes.ToString());

    // SetText replaces all three lines: the constructor's message must be gone, and an empty
    // string returns a line to the colour record alone.
    w.view.SetText ("one", "two", "");
    EXPECT_TRUE (w.view.GetLineTexture (0)->GetList (0).FindText ("one"));
    EXPECT_FALSE (w.view.GetLineTexture (0)->GetList (0).FindText ("Restart to apply the style"));
    EXPECT_TRUE (w.view.GetLineTexture (1)->GetList (0).FindText ("two"));
    EXPECT_EQ (w.view.GetLineTexture (2)->GetList (0).bytes.ToString(), greyOnly.bytes.ToString());

    MouseState dragged = At (250, 175, 0);
    dragged.dragging = 1;
    // With a drag of 250 the pointer counts as being at 250 + 250 = 500, which is 0.5 of the
    // width.
    dragged.dx = 250;
    ASSERT_TRUE (w.Frame (dragged));
    EXPECT_FLOAT_EQ (w.Sprites()[0].xx, 0.5f) << "the light follows the dragged pointer";
}

TEST (WarningView, OnlyAnUnmutedClickOnOKClosesIt)
{
    // OK covers x from 400 up to but not including 600, and y from 470 to 510. The corner case at
    // (400, 470) therefore hits, while x 600 misses.
    struct Case
    {
        const char* name;
        std::string message;
        MouseState pointer;
        bool staysOpen;
    } cases[] = {
        { "click on OK", "Careful", At (500, 490, 1), false },
        { "click on OK's top left corner", "Careful", At (400, 470, 1), false },
        { "click just right of OK", "Careful", At (600, 490, 1), true },
        { "click outside", "Careful", At (100, 100, 1), true },
        { "muted click on OK", "Careful", At (500, 490, 1, 1), true },
        { "press on OK without a click", "Careful", At (500, 490, 0), true },
        { "empty message, click on OK", "", At (500, 490, 1), false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new page for each case, since an earlier click may already have closed the last one.
        Warning w (c.message);
        EXPECT_EQ (w.Frame (c.pointer), c.staysOpen);
        EXPECT_EQ (w.Sprites().size(), 6u) << "veil, lines and button are drawn in the closing frame too";
    }

    // An empty message leaves the first line in the same state as the unused second and third
    // lines.
    Warning empty ("");
    DrawCommandList greyOnly;
    greyOnly.SetColour (ColorGrey (0.8f));
    EXPECT_EQ (empty.view.GetLineTexture (0)->GetList (0).bytes.ToString(), greyOnly.bytes.ToString())
        << "no text record for an empty message";
}
