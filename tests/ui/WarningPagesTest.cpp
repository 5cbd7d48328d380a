// The rack's warning pages: the audio-health texts of both program kinds, the shown text kept
// while only a number changes, the settings button of the standalone program, the download
// button's address, and where each page places its panel, lines and button in a 1000 x 700 frame.
#include "ScriptedRackHost.h"

#include "render/MouseState.h"
#include "render/Texture.h"
#include "ui/warnings/AudioHealthMessage.h"
#include "ui/warnings/BufferSizeWarningView.h"
#include "ui/warnings/DownloadPluginWarningView.h"
#include "ui/warnings/ProductPages.h"
#include "ui/warnings/ZIVUWarningView.h"

namespace
{
    // The texts are spelled out in full, so a change of wording in the program fails these tests.
    const std::string notRunning = "Your audio interface isn't running...";
    const std::string noAudio = "Your DAW isn't sending any audio to STRANDEL. Enable the guitar input/monitoring for the track.";
    const std::string rateText = "This BETA version only runs with a samplerate of 44.1KHz or 48Khz.";

    // A page stack that notes the pages it is asked to build.
    struct KindLog : MainComponent
    {
        using MainComponent::MainComponent;
        View* OpenViewOfKind (int kind, int slot) override
        {
            // The kind is noted first and the request still goes to the base class, so a test can
            // check both the kind and the real queue of opened pages.
            kinds.push_back (kind);
            return MainComponent::OpenViewOfKind (kind, slot);
        }
        std::vector<int> kinds;
    };

    // The numbers of an open health page change under it.
    struct ChangingHealthPage : BufferSizeWarningView
    {
        using BufferSizeWarningView::BufferSizeWarningView;
        // Hands out the page's own numbers by reference, so a change made here is what the next
        // frame tests.
        AudioHealth& Numbers() { return health; }
    };

    // The order of the members matters: the pages are built on the processor's interface and the
    // host on the pages' API, so each must exist before the next and go after it.
    struct WarningPages : ::testing::Test
    {
        St2AudioProcessor processor;
        KindLog pages { processor.GetInterface(), nullptr };
        ScriptedRackHost host { pages.GetHostAPI() };
        Sprite window { FrameDriver::width, FrameDriver::height };

        bool Frame (View& page, MouseState pointer = {})
        {
            std::vector<KeyEvent> keys;
            // The answer is false when the page wants to close. The pointer is a copy and the key
            // list starts empty, so nothing carries over from one call to the next.
            return page.Frame (window, pointer, keys);
        }
        // A nonzero mute marks a click that the page must ignore.
        static MouseState ClickAt (int x, int y, int mute = 0)
        {
            MouseState m;
            m.mx = x, m.my = y, m.click = 1, m.mute = mute;
            return m;
        }
    };

    void ExpectRect (const Sprite& s, Bounds b)
    {
        EXPECT_NEAR (s.xx, b.x, 0.01f);
        EXPECT_NEAR (s.yy, b.y, 0.01f);
        EXPECT_NEAR (s.ww, b.w, 0.01f);
        EXPECT_NEAR (s.hh, b.h, 0.01f);
    }
}

TEST (AudioHealthMessage, EachProgramKindNamesItsFirstFailingTest)
{
    struct Case
    {
        const char* name;
        AudioHealth health;
        // The expected text for each program kind; an empty one means that nothing is wrong. The
        // two kinds test in different orders: at 96000 Hz with host block 0 the standalone program
        // names the rate, the plug-in the missing audio. A rate of 0 is not reported as
        // unsupported but as not running. The block limit lies between 256, which passes, and 257.
        std::string standalone, plugin;
    } cases[] = {
        { "healthy", { 44100, 128, 128, 0, 9 }, "", "" },
        { "healthy at 48000 with host block 256", { 48000, 128, 256, 0, 9 }, "", "" },
        { "96000 Hz", { 96000, 128, 128, 0, 9 }, rateText,
          "Your DAW runs an unsupported samplerate (96 KHz). " + rateText },
        { "96000 Hz without audio: host block 0 first in a plug-in", { 96000, 128, 0, 0, 0 }, rateText, noAudio },
        { "host block 0", { 44100, 128, 0, 0, 9 }, notRunning, noAudio },
        { "no device ever started: no rate", { 0, 128, 0, 0, 0 }, notRunning, noAudio },
        { "host block 257", { 44100, 128, 257, 0, 9 },
          "Buffer size is too high for real time usage (257). Set it to 128.",
          "Your DAW is running at an unsupported buffer size of 257. This is too high for real time usage. "
          "Please set 128 as buffer size in your DAW project/settings." },
        { "buffered excess", { 44100, 128, 128, 300, 9 },
          "It seems like your audio system isn't running smoothly (300). Please report if this happens to you.",
          "Your DAW runs at a variable buffer size and it causes latency problems (300). "
          "Set your DAW to run fixed size buffers at 128." },
        { "stalled", { 44100, 128, 128, 0, 0 }, notRunning, noAudio },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (AudioHealthMessage (c.health, true), c.standalone);
        EXPECT_EQ (AudioHealthMessage (c.health, false), c.plugin);
        // Both columns are empty in the same rows, so comparing with one of them is enough.
        EXPECT_EQ (c.health.Healthy(), c.standalone.empty());
    }
}

TEST_F (WarningPages, TheHealthTextKeepsItsFirstNumberAndChangesWithItsOpening)
{
    const auto uneven = [] (int n) {
        return "It seems like your audio system isn't running smoothly (" + std::to_string (n)
               + "). Please report if this happens to you.";
    };
    ChangingHealthPage page (host, pages, true, 44100, 128, 128, 300, 5);
    EXPECT_EQ (page.GetLayer(), 1);
    EXPECT_FALSE (page.GetLineTexture (0)->ContainsText (uneven (300).c_str())) << "drawn empty until the first frame";
    ASSERT_TRUE (Frame (page));
    EXPECT_TRUE (page.GetLineTexture (0)->ContainsText (uneven (300).c_str()));
    // Only the figure in the brackets would differ between 300 and 412, so the text and its
    // texture stay as they were.
    page.Numbers().bufferedExcess = 412;
    ASSERT_TRUE (Frame (page));
    EXPECT_TRUE (page.GetLineTexture (0)->ContainsText (uneven (300).c_str()));
    EXPECT_EQ (page.GetShownText(), uneven (300));
    // The excess of 412 is still set, but the missing host block is tested first and its text
    // opens differently, so the line is drawn anew.
    page.Numbers().hostBlockSize = 0;
    ASSERT_TRUE (Frame (page));
    EXPECT_EQ (page.GetShownText(), notRunning);
    EXPECT_TRUE (page.GetLineTexture (0)->ContainsText (notRunning.c_str()));
    // All the numbers are replaced together. Restoring only the block size would leave the excess
    // of 412 and bring its warning back.
    page.Numbers() = { 44100, 128, 128, 0, 5 };
    ASSERT_TRUE (Frame (page));
    EXPECT_EQ (page.GetShownText(), "") << "healthy: empty lines until the rack closes the page";
    EXPECT_FALSE (page.GetLineTexture (0)->ContainsText (notRunning.c_str()));
}

TEST_F (WarningPages, OnlyTheStandaloneHealthPageHasAudioSettingsWhichOpenTheDevicesPage)
{
    for (bool standalone : { true, false })
    {
        SCOPED_TRACE (standalone);
        // With a host block of 0 both program kinds have something to report, so the two passes
        // differ only in the button.
        BufferSizeWarningView page (host, pages, standalone, 44100, 128, 0, 0, 0);
        ASSERT_TRUE (Frame (page));
        // This is a reference to the page's own list, so the layout is checked before the click
        // frames below draw again.
        const std::vector<Sprite>& s = page.GetDrawList();
        // A light, a sprite over the whole window and three lines, followed by the button in the
        // standalone program.
        ASSERT_EQ (s.size(), standalone ? 6u : 5u);
        EXPECT_EQ (s[0].kind, Sprite::light);
        EXPECT_FLOAT_EQ (s[0].ww, 0.5f);
        EXPECT_FLOAT_EQ (s[0].hh, 0.5f);
        ExpectRect (s[1], { 0, 0, 1000, 700 });
        // The 5:3 panel fills the width: 1000 x 600 from y 50.
        for (int line = 0; line < 3; ++line)
        {
            EXPECT_EQ (s[2 + (size_t) line].texture, page.GetLineTexture (line));
            // The lines start at y 110, 260 and 410 and are 150 high, so they touch without
            // overlapping. They end at x 750, which leaves the right side free for the button.
            ExpectRect (s[2 + (size_t) line], { 50, 50 + 600 * (0.1f + 0.25f * (float) line), 700, 150 });
        }
        EXPECT_EQ (page.GetButtonTexture() != nullptr, standalone);
        if (standalone)
        {
            EXPECT_TRUE (page.GetButtonTexture()->ContainsText (BufferSizeWarningView::settingsLabel));
            // The button covers x 800 to 1000 and y 140 to 200, so the click at (900, 170) below
            // hits its middle.
            ExpectRect (s[5], { 800, 140, 200, 60 });
            EXPECT_EQ (s[5].color, ColorGrey (0.8f));
        }

        pages.kinds.clear();
        EXPECT_TRUE (Frame (page, ClickAt (900, 170, 1)));
        EXPECT_TRUE (Frame (page, ClickAt (500, 500)));
        EXPECT_TRUE (pages.kinds.empty()) << "a muted click or one beside the button opens nothing";
        // The pages object serves both passes and may still hold the page queued in the first, so
        // the count is compared with its value just before the click.
        const size_t queued = pages.GetPendingOpenCount();
        EXPECT_TRUE (Frame (page, ClickAt (900, 170))) << "the page stays open";
        // In a plug-in the same click falls where no button is, so no page is requested.
        EXPECT_EQ (pages.kinds, standalone ? std::vector<int> { 4 } : std::vector<int> {});
        EXPECT_EQ (pages.GetPendingOpenCount(), queued + (standalone ? 1u : 0u)) << "the audio devices page is queued";
    }
}

TEST_F (WarningPages, TheDownloadButtonOpensOnlyTheProgramsOwnAddressAndEveryClickCloses)
{
    struct Case
    {
        const char* name;
        std::string address;
        MouseState pointer;
        // The expected answer of the frame. An unmuted click closes the page wherever it lands;
        // hitting the button only adds the opening of the address, and only if there is one.
        bool staysOpen;
        std::vector<std::string> opened;
    } cases[] = {
        { "button", "https://example.org/synth", ClickAt (500, 490), false, { "https://example.org/synth" } },
        { "button, no address known", "", ClickAt (500, 490), false, {} },
        { "beside the button", "https://example.org/synth", ClickAt (100, 100), false, {} },
        { "muted click on the button", "https://example.org/synth", ClickAt (500, 490, 1), true, {} },
        { "no click", "https://example.org/synth", MouseState {}, true, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The host is shared by all cases, so addresses opened by an earlier one must go first.
        host.opened.clear();
        DownloadPluginWarningView page (host, pages, "Patch needs a synth", "A free synth.", "DOWNLOAD IT", c.address);
        // The frame has to run before the opened addresses and the draw list are read, because it
        // handles the click and draws the sprites.
        EXPECT_EQ (Frame (page, c.pointer), c.staysOpen);
        EXPECT_EQ (host.opened, c.opened);

        // The 5:2 panel fills the width: 1000 x 400 from y 150.
        const std::vector<Sprite>& s = page.GetDrawList();
        ASSERT_EQ (s.size(), 6u);
        EXPECT_FLOAT_EQ (s[0].ww, 0.5f);
        EXPECT_FLOAT_EQ (s[0].hh, 1.0f);
        // The lines start at y 190, 290 and 390, each 100 high.
        for (int line = 0; line < 3; ++line)
            ExpectRect (s[2 + (size_t) line], { 50, 150 + 400 * (0.1f + 0.25f * (float) line), 900, 100 });
        // The button covers x 300 to 700 and y 470 to 510, which puts its middle at (500, 490),
        // where the cases click. The click at (100, 100) lies above the whole panel.
        ExpectRect (s[5], { 300, 470, 400, 40 });
        EXPECT_TRUE (page.GetLineTexture (0)->ContainsText ("Patch needs a synth"));
        EXPECT_TRUE (page.GetLineTexture (1)->ContainsText ("A free synth."));
        EXPECT_FALSE (page.GetLineTexture (2)->ContainsText ("Patch needs a synth"));
        EXPECT_TRUE (page.GetButtonTexture()->ContainsText ("DOWNLOAD IT"));
    }

    ZIVUWarningView zivu (host, pages, "Patch needs ZIVU");
    EXPECT_TRUE (zivu.GetButtonTexture()->ContainsText ("DOWNLOAD ZIVU"));
    EXPECT_EQ (ZIVUWarningView::Body(), "ZIVU is an awesome open-source guitar effects package by")
        << "the sentence ends before the maker it cannot name";
    EXPECT_EQ (zivu.GetAddress(), product_pages::zivu.address);
    host.opened.clear();
    // The click lands on the button, at the same place as in the cases above, so it is the missing
    // address and not a miss that keeps the list empty.
    EXPECT_FALSE (Frame (zivu, ClickAt (500, 490)));
    EXPECT_TRUE (host.opened.empty()) << "an unknown address only closes the page";
}
