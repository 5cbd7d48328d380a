// The Pitch, Scale and Strike Filter and Retuning panels painted by their processors as the rack
// page paints them: the captions and selector faces they record on their slot's textures, and the
// widgets a pointer can reach.
#include "NoteModuleRig.h"

#include "modules/notes/NoteFilterProcessors.h"
#include "modules/notes/RetuningProcessors.h"
#include "modules/notes/TuningCaptions.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace tuning_panels_test
{

using namespace note_tests;

namespace
{
// Builds a new processor on its own host, paints two frames and only then looks, so the
// expectations concern the panel as it stands after the second one. A caption may appear more than
// once; a widget is looked up by its parameter number.
template <typename Processor>
void ExpectPanel(const std::vector<const char*>& texts, const std::vector<int>& widgets)
{
    NoteHost host;
    auto processor = std::make_unique<Processor>(host, 9, LoadData {});
    PanelDriver driver(*processor, Sprite(150, 300));
    driver.Frame();
    driver.Frame();
    for (const char* text : texts)
        EXPECT_GE(driver.Count(text), 1) << text;
    for (int parameter : widgets)
        EXPECT_TRUE(driver.HasWidget(parameter)) << parameter;
}
}

TEST(TuningPanels, EachPanelRecordsItsCaptionsAndSelectorsAndReachesItsWidgets)
{
    ExpectPanel<PitchFilterProcessor>({ "FROM", "TO", "E 2", "E 4" }, { 0 });
    ExpectPanel<ScaleFilterProcessor>({ "MAJOR" }, { 0 });
    ExpectPanel<StrikeFilterProcessor>({ "THRESHOLD" }, { 0, 2 });
    ExpectPanel<RetuningProcessor>({ "IMPORT .SCL/.KBM", "12", "E 2" }, { 0, 5, 11 });
}

TEST(TuningPanels, AfterAScalaImportTheRetuningKeepsItsTitleAndShowsCaptionsAndAMarkerPerKey)
{
    // The process id in the name keeps test runs that go on at the same time from writing the same
    // file.
    const auto file = std::filesystem::temp_directory_path() / ("strandel-19-" + std::to_string(::getpid()) + ".scl");
    {
        std::ofstream out(file, std::ios::binary);
        // The byte 0xff cannot occur in UTF-8, and the description is longer than a row. The
        // caption expected below drops that byte, which leaves two spaces side by side, and shows
        // 40 characters before the dots.
        out << "! 19.scl\n!\n19 tones \xff in a row, described at a length no caption row can hold\n 19\n";
        // Eighteen cents lines and the closing 2/1 make up the 19 tones announced. None of these
        // quotients is whole, so each is printed with a decimal point, which marks a value as
        // cents in a Scala file.
        for (int i = 1; i < 19; ++i)
            out << " " << 1200.0 * i / 19 << "\n";
        out << " 2/1\n";
    }
    NoteHost host;
    RetuningProcessor processor(host, 9, LoadData {});
    PanelDriver driver(processor, Sprite(150, 300));
    driver.Frame();
    ASSERT_EQ(processor.LoadResource(file.string()), "");
    // The file is gone before the next frame is painted, so the captions must come from what was
    // loaded.
    std::filesystem::remove(file);
    // Empties the list so that the loop below sees sprites from the frame after the import.
    driver.API().ClearDrawList();
    driver.Frame();

    EXPECT_EQ(driver.Count("19 tones  in a row, described at a lengt..."), 1) << "cut, the broken byte left out";
    EXPECT_EQ(driver.Count("19 NOTES"), 1);
    int titles = 0, markers = 0;
    for (const Sprite& s : driver.API().GetDrawList())
    {
        titles += s.texture != nullptr && s.texture->ContainsText("Retuning") ? 1 : 0;
        // A marker is known only by its shape: a sprite with something on its texture and narrower
        // than 1.5, one hundredth of the panel's width of 150. Other thin sprites with content
        // would be counted too and break the exact 128.
        markers += s.texture != nullptr && !s.texture->IsEmpty() && s.ww < 0.01f * 150.0f ? 1 : 0;
    }
    EXPECT_GE(titles, 1) << "the header is drawn";
    EXPECT_EQ(markers, 128) << "each key's pitch lies on the strip";
}

TEST(TuningCaptions, RowsKeepWholeCharactersAndEndInDotsWhenCut)
{
    struct Case
    {
        std::string text;
        size_t limit;
        std::string shown;
    };
    // The limit counts characters of the text and the dots come on top: eleven letters at limit 10
    // give ten letters and three dots. A tab becomes a space, while broken bytes vanish without a
    // replacement.
    const Case cases[] = {
        { "short", 10, "short" },
        { "abcdefghijk", 10, "abcdefghij..." },
        { "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9..." },  // characters, not bytes
        { "a\xc3", 10, "a" },                                      // a character cut off at the end
        { "a\x80\xfe" "b", 10, "ab" },                               // stray bytes
        { "tab\there", 10, "tab here" },
        { "", 10, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutCaption(c.text, c.limit), c.shown) << c.text;
}
} // namespace tuning_panels_test
