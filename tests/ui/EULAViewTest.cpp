// The first-run agreement page over the real processor: scrolling, the button that appears only at
// the end, the marker it writes, Escape, a marker path that cannot be written, and the wrapping.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"
#include "ui/AgreementText.h"

#include <gtest/gtest.h>

namespace
{
    struct Agreement : ::testing::Test
    {
        void SetUp() override
        {
            ForgetFirstRun();
            driver.Frames (2);
            page = driver.TopAs<EULAView>();
            ASSERT_NE (page, nullptr);
        }
        // Rests the pointer on the lower quarter until the end is reached, then moves it away.
        void ScrollToTheEnd()
        {
            driver.MoveTo (500, 690);
            driver.Frames (63);
            driver.MoveTo (500, 300);
            driver.Frame();
        }
        void ClickAccept() { driver.ClickAt (500, 660); }

        FrameDriver driver;
        EULAView* page = nullptr;
    };
}

TEST_F (Agreement, ThePointerNearTheEdgesAndTheWheelScrollWithinTheText)
{
    driver.MoveTo (500, 690);  // the lower quarter: one line per frame
    driver.Frames (10);
    EXPECT_FLOAT_EQ (page->GetScroll(), -10.0f);
    driver.MoveTo (500, 300);
    driver.Wheel (EULAView::wheelNotch);  // a notch towards the start scrolls four lines
    driver.Frame();
    EXPECT_FLOAT_EQ (page->GetScroll(), -6.0f);
    driver.MoveTo (500, 10);  // the upper quarter, and the start holds
    driver.Frames (10);
    EXPECT_FLOAT_EQ (page->GetScroll(), 0.0f);
    driver.MoveTo (500, 690);
    driver.Frames (100);
    EXPECT_FLOAT_EQ (page->GetScroll(), EULAView::endScroll);
}

TEST_F (Agreement, IAcceptAppearsOnlyAtTheEndAndRecordsTheAcceptance)
{
    driver.MoveTo (500, 690);
    driver.Frames (10);
    driver.MoveTo (500, 300);
    driver.Frame();
    EXPECT_FALSE (driver.DrawnTextHolds ("I ACCEPT"));
    ClickAccept();  // where the button will be: the click only scrolls one line
    driver.Frame();
    EXPECT_EQ (driver.Top(), page);
    EXPECT_FLOAT_EQ (page->GetScroll(), -11.0f);
    EXPECT_FALSE (Marker().exists());

    driver.MoveTo (500, 690);
    driver.Frames (51);
    driver.MoveTo (500, 300);
    driver.Frame();
    EXPECT_FLOAT_EQ (page->GetScroll(), -62.0f);
    EXPECT_FALSE (driver.DrawnTextHolds ("I ACCEPT"));
    driver.MoveTo (500, 690);
    driver.Frame();
    driver.MoveTo (500, 300);
    driver.Frame();
    EXPECT_TRUE (driver.DrawnTextHolds ("I ACCEPT"));
    ClickAccept();
    driver.Frame();
    EXPECT_EQ (driver.Stack(), 0u);
    const juce::String recorded = Marker().loadFileAsString();
    EXPECT_TRUE (recorded.startsWith ("EULA accepted ")) << recorded;
    EXPECT_FALSE (recorded.endsWithChar ('\n'));
    // The local date and the 12-hour time with seconds.
    EXPECT_TRUE (recorded.containsIgnoreCase ("am") || recorded.containsIgnoreCase ("pm")) << recorded;
    EXPECT_EQ (recorded.retainCharacters (":").length(), 2) << recorded;
}

TEST_F (Agreement, EscapeWritesNothingAndTheAgreementComesBack)
{
    ScrollToTheEnd();
    driver.Key (KeyEvent::escapeKey, 0, 27);
    driver.Frame();
    EXPECT_EQ (driver.Stack(), 0u);
    driver.Frame();
    EXPECT_NE (driver.TopAs<EULAView>(), nullptr);
    EXPECT_FALSE (Marker().exists());
}

TEST_F (Agreement, AFolderAtTheMarkerPathStillLetsAcceptingCloseThePage)
{
    ASSERT_TRUE (Marker().createDirectory().wasOk());
    ScrollToTheEnd();
    ClickAccept();
    driver.Frame();
    EXPECT_EQ (driver.Stack(), 0u);
    driver.Frame();
    EXPECT_NE (driver.TopAs<EULAView>(), nullptr);  // nothing was recorded
}

TEST_F (Agreement, TextWrapsAtTheFirstSpaceAfterColumnSeventyAndSkipsUndrawnCharacters)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        { "a word beyond column 70 ends its line", std::string (68, 'a') + " bbbbbb ccc\nd",
          { std::string (68, 'a') + " bbbbbb", "ccc", "d" } },
        { "a long run is not wrapped", std::string (150, 'x') + " y", { std::string (150, 'x'), "y" } },
        { "braces, bar, tilde and bytes above 127 are skipped", "a{b|c}d~e\xc3\xa9" "f", { "abcdef" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        driver.main.CloseAllViews();
        driver.main.OpenView (new EULAView (driver.main.GetHostAPI(), driver.main, MainComponent::productName, c.text));
        driver.Frame();
        driver.Frame();
        EXPECT_EQ (driver.AgreementLines(), c.lines);
    }
    EXPECT_NE (page = driver.TopAs<EULAView>(), nullptr);
    for (int code : { '{', '|', '}', '~' })
        EXPECT_NE (page->GetGlyph (code), nullptr);
}

TEST_F (Agreement, TheAgreementEndsOnScreenWhenTheButtonAppears)
{
    const std::vector<std::string> first = driver.AgreementLines();
    ASSERT_FALSE (first.empty());
    EXPECT_EQ (first.front(), "STRANDEL 3 - SOFTWARE LICENCE AGREEMENT");
    ScrollToTheEnd();
    const std::vector<std::string> last = driver.AgreementLines();
    ASSERT_FALSE (last.empty());
    const std::string text = agreementText;
    EXPECT_TRUE (juce::String (text).trimEnd().endsWith (last.back())) << last.back();
    for (const std::string& line : last)
        EXPECT_EQ (line.find (' ', 71), std::string::npos) << line;
}

// The wrapped lines span most of the window's width and none runs past its right edge.
TEST_F (Agreement, TheTextSpansMostOfThePageWidth)
{
    float left = 1e9f, right = -1e9f;
    for (const auto& frame : driver.pages)
        if (auto* agreement = dynamic_cast<EULAView*> (frame.view))
            for (const Sprite& s : frame.sprites)
                for (int code = EULAView::firstGlyph; code <= EULAView::lastGlyph; ++code)
                    if (s.kind == Sprite::quad && s.texture == agreement->GetGlyph (code))
                    {
                        left = std::min (left, s.xx);
                        right = std::max (right, s.xx + s.ww);
                    }
    ASSERT_LT (left, right);
    EXPECT_GT (right - left, 0.75f * (float) FrameDriver::width);
    EXPECT_LE (right, (float) FrameDriver::width);
}
