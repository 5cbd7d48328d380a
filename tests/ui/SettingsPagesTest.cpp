// The settings menu the rack opens with 'p', the drawing style page and the file it writes, read
// back by a new interface, and the log console, driven as a user would over the real processor.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"

#include "platform/WebBrowser.h"
#include "render/WarningView.h"
#include "ui/ConsoleView.h"
#include "ui/GraphicsSettingsView.h"
#include "ui/PreferencesView.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    // Centres of the menu rows in the driver's 1000 x 700 window: the middle half, six rows.
    constexpr int settingsMenuX = 500;
    int SettingsRowY (int row) { return (int) (175.0 + 350.0 / 6.0 * (row + 0.5)); }

    struct SettingsPages : ::testing::Test
    {
        void SetUp() override
        {
            AcceptAgreement();
            DataFolder ("Preferences").deleteRecursively();
            driver.FeedAudio (true);  // no audio-health warning over the rack
            driver.AwaitStartupPatch();
            driver.Frames (2);
            OpenMenu();
        }
        void TearDown() override { SetFolderRevealSeam ({}); }

        void OpenMenu()
        {
            driver.Key ('P', 0, 'p');
            driver.Frames (3);
            ASSERT_NE (driver.Top(), nullptr);
            ASSERT_NE (driver.TopAs<PreferencesView>(), nullptr) << typeid (*driver.Top()).name() << driver.Stack();
        }
        void ClickRow (int row)
        {
            driver.ClickAt (settingsMenuX, SettingsRowY (row));
            driver.Frame();
        }
        static std::string StyleFileBytes()
        {
            juce::MemoryBlock bytes;
            DataFolder ("Preferences").getChildFile ("style.txt").loadFileAsData (bytes);
            return bytes.toString().toStdString() + (bytes.getSize() > 0 && bytes[bytes.getSize() - 1] == 0 ? std::string (1, '\0') : "");
        }

        FrameDriver driver;
    };

    // The console's glyphs of the last frame as text rows, top row first.
    std::map<int, std::string> SettingsConsoleRows (const FrameDriver& driver, const ConsoleView& console)
    {
        std::map<Texture*, char> codes;
        for (int code = 32; code <= 126; ++code)
            codes[console.GetGlyph (code)] = (char) code;
        std::map<int, std::map<float, char>> placed;
        for (const auto& page : driver.pages)
            if (page.view == &console)
                for (const Sprite& s : page.sprites)
                    if (auto found = codes.find (s.texture); s.texture != nullptr && found != codes.end())
                        placed[(int) std::lround (s.yy / (FrameDriver::height / (float) console.GetRows()))][s.xx] = found->second;
        // Glyph columns are 0.4 of a row height wide: gaps come back as spaces.
        const float column = 0.4f * (FrameDriver::height / (float) console.GetRows());
        std::map<int, std::string> rows;
        for (const auto& [row, glyphs] : placed)
            for (const auto& [x, c] : glyphs)
            {
                std::string& text = rows[row];
                text.resize ((size_t) std::lround (x / column), ' ');
                text += c;
            }
        return rows;
    }
}

TEST_F (SettingsPages, TheMenuOffersItsPagesKeepsInnerClicksAndClosesOnOuterOnes)
{
    for (const char* label : { "PLUGINS", "GRAPHICS SETTINGS", "DATA FOLDER", "LOG / TROUBLESHOOT" })
        EXPECT_TRUE (driver.DrawnTextHolds (label)) << label;
    // Not the standalone program: no audio devices; "BACK" is never drawn.
    EXPECT_FALSE (driver.DrawnTextHolds ("AUDIO DEVICES"));
    EXPECT_FALSE (driver.DrawnTextHolds ("BACK"));

    auto* menu = driver.Top();
    ClickRow (PreferencesView::audioDevicesRow);  // the empty row
    ClickRow (5);                                 // where "BACK" would be
    driver.ClickAt (252, SettingsRowY (2));       // beside a button, inside the menu
    driver.Frame();
    EXPECT_EQ (driver.Top(), menu);

    std::vector<juce::File> revealed;
    SetFolderRevealSeam ([&] (const juce::File& f) { revealed.push_back (f); return true; });
    ClickRow (PreferencesView::dataFolderRow);
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0], DataFolder ("Patches"));
    EXPECT_EQ (driver.Top(), menu);

    driver.ClickAt (100, 100);
    driver.Frame();
    EXPECT_EQ (driver.TopAs<PreferencesView>(), nullptr);
}

TEST_F (SettingsPages, TheStylePageWritesTheFileANewInterfaceReadsAndWarnsOfTheRestart)
{
    struct Case { int item; const char* depth; bool flat; };
    for (const Case c : { Case { GraphicsSettingsView::DepthSelector::flatItem, "flat", true },
                          Case { GraphicsSettingsView::DepthSelector::defaultItem, "default", false } })
    {
        ClickRow (PreferencesView::graphicsRow);
        auto* page = driver.TopAs<GraphicsSettingsView>();
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (driver.Stack(), 2u);  // in the menu's place
        EXPECT_EQ (page->GetDepthSelector().chosen, GraphicsSettingsView::DepthSelector::defaultItem);
        page->GetDepthSelector().DoAction (c.item);
        driver.ClickAt (500, 455);  // APPLY
        driver.Frames (2);

        const std::string expected = std::string ("style : Style\n{\n   depth : ") + c.depth
                                     + "\n   brightness : 0.200000\n}\n" + std::string (1, '\0');
        EXPECT_EQ (StyleFileBytes(), expected);
        ASSERT_NE (driver.TopAs<WarningView>(), nullptr);
        EXPECT_TRUE (driver.DrawnTextHolds (GraphicsSettingsView::restartMessage));
        // The running interface keeps its style; a new one reads the file.
        EXPECT_FALSE (driver.processor.GetInterface().GetModuleAPI().GetStyle().flat);
        St2AudioProcessor restarted;
        EXPECT_EQ (restarted.GetInterface().GetModuleAPI().GetStyle().flat, c.flat) << c.depth;

        driver.ClickAt (100, 100);
        driver.Key (juce::KeyPress::escapeKey);
        driver.Frames (2);
        while (driver.Stack() > 1)
        {
            driver.Key (juce::KeyPress::escapeKey);
            driver.Frames (2);
        }
        OpenMenu();
    }
}

TEST_F (SettingsPages, AStyleFileThatCannotBeWrittenIsReportedNotClaimed)
{
    ClickRow (PreferencesView::graphicsRow);
    ASSERT_NE (driver.TopAs<GraphicsSettingsView>(), nullptr);
    DataFolder ("Preferences").deleteRecursively();
    ASSERT_TRUE (DataFolder ("Preferences").getChildFile ("style.txt").createDirectory());  // a folder in the way
    driver.ClickAt (500, 455);
    driver.Frames (2);
    EXPECT_TRUE (driver.DrawnTextHolds (GraphicsSettingsView::failedMessage));
    EXPECT_FALSE (driver.DrawnTextHolds (GraphicsSettingsView::restartMessage));
    DataFolder ("Preferences").deleteRecursively();
}

TEST_F (SettingsPages, TheConsoleShowsWhatIsLoggedWhileOpenBottomUpAndReadsLongBacklogsOverFrames)
{
    ModuleAPI& api = driver.processor.GetInterface().GetModuleAPI();
    ClickRow (PreferencesView::logRow);
    auto* console = driver.TopAs<ConsoleView>();
    ASSERT_NE (console, nullptr);
    EXPECT_TRUE (api.IsVerbose());
    driver.Frame();  // what came before is read away

    api.Log ("first line", false);
    api.Log (std::string ("a\tb\x01" "c|~d"), false);
    api.Log ("last", false);
    driver.Frame();
    auto rows = SettingsConsoleRows (driver, *console);
    // Every logged line ends with a line feed: the bottom row holds the empty line after it.
    const int bottom = console->GetRows() - 2;
    EXPECT_EQ (rows.count (bottom + 1), 0u);
    EXPECT_EQ (rows[bottom], "last");
    // Characters outside 32..'z' are skipped but keep their column.
    EXPECT_EQ (rows[bottom - 1], "a b c  d");
    EXPECT_EQ (rows[bottom - 2], "first line");
    // Glyphs tile their cells: none lies over its right or lower neighbour, whose black
    // background would cut it.
    std::vector<Sprite> glyphs;
    for (const auto& page : driver.pages)
        if (page.view == console)
            for (const Sprite& s : page.sprites)
                for (int code = 32; code <= 126; ++code)
                    if (s.texture != nullptr && s.texture == console->GetGlyph (code))
                        glyphs.push_back (s);
    ASSERT_GE (glyphs.size(), 20u);
    for (const Sprite& a : glyphs)
        for (const Sprite& b : glyphs)
            if (&a != &b)
                EXPECT_FALSE (a.xx + 0.5f < b.xx + b.ww && b.xx + 0.5f < a.xx + a.ww && a.yy + 0.5f < b.yy + b.hh
                              && b.yy + 0.5f < a.yy + a.hh)
                    << a.xx << ", " << a.yy << " over " << b.xx << ", " << b.yy;

    // 20,000 characters waiting: the buffer takes 9,999 at most, the rest on later frames.
    std::string backlog;
    for (int i = 0; i < 2000; ++i)
        backlog += "line " + std::to_string (10000 + i).substr (1) + "\n";
    ASSERT_EQ (backlog.size(), 20000u);
    api.Log (backlog + "end", false);
    driver.Frame();
    rows = SettingsConsoleRows (driver, *console);
    EXPECT_EQ (rows[bottom].rfind ("line 09", 0), 0u) << rows[bottom] << ": the first frame takes 9,999 characters at most";
    for (int i = 0; i < 6; ++i)
    {
        driver.Frame();
        EXPECT_LE (console->GetBufferedLength(), ConsoleView::bufferCapacity);
    }
    // Lines the interface logs meanwhile may follow.
    rows = SettingsConsoleRows (driver, *console);
    const auto end = std::find_if (rows.begin(), rows.end(), [] (const auto& r) { return r.second == "end"; });
    ASSERT_NE (end, rows.end());
    EXPECT_EQ (rows[end->first - 1], "line 1999");
    EXPECT_EQ (rows[end->first - 2], "line 1998");

    // A single line longer than the buffer does not stop the reading.
    api.Log (std::string (25000, 'x') + "\ntail", false);
    driver.Frames (6);
    rows = SettingsConsoleRows (driver, *console);
    EXPECT_TRUE (std::any_of (rows.begin(), rows.end(), [] (const auto& r) { return r.second == "tail"; }));

    driver.ClickAt (10, 10);
    driver.Frame();
    EXPECT_EQ (driver.TopAs<ConsoleView>(), nullptr);
    EXPECT_FALSE (api.IsVerbose());
}
