// The Pitch, Scale and Strike Filter and Retuning panels painted by their processors as the rack
// page paints them: the captions and selector faces they record on their slot's textures, and the
// widgets a pointer can reach.
#include "NoteModuleRig.h"

#include "modules/notes/NoteFilterProcessors.h"
#include "modules/notes/RetuningProcessors.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace note_tests;

namespace
{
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
