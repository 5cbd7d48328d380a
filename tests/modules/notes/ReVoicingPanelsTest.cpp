// The Chromatic, Vibrato, Legato and Bass Filter panels painted by their processors as the rack
// page paints them: the captions, selector faces and knob faces they record on their slot's
// textures, and the widgets a pointer can reach.
#include "NoteModuleRig.h"

#include "modules/notes/BassFilterProcessor.h"
#include "modules/notes/ChromaticProcessor.h"
#include "modules/notes/LegatoProcessor.h"
#include "modules/notes/VibratoProcessor.h"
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
    constexpr int kSlot = 9;
    NoteHost host;
    auto processor = std::make_unique<Processor>(host, kSlot, LoadData {});
    PanelDriver driver(*processor, Sprite(150, 300));
    driver.Frame();
    driver.Frame();
    for (const char* text : texts)
        EXPECT_GE(driver.Count(text), 1) << text;
    for (int parameter : widgets)
        EXPECT_TRUE(driver.HasWidget(parameter)) << parameter;
}
}

TEST(ReVoicingPanels, EachPanelRecordsItsCaptionsAndSelectorsAndReachesItsWidgets)
{
    ExpectPanel<ChromaticProcessor>({ "TRIGGER INSTEAD OF BENDING", "NO BENDS ALLOWED", "REEVALUATE STRIKE" }, {});
    ExpectPanel<VibratoProcessor>({ "ONSET", "SPEED", "AMOUNT" }, { 1, 2, 3 });
    ExpectPanel<LegatoProcessor>(
        { "MORE LEGATO, LESS POLYPHONY", "MORE LEGATO, LONGER NOTES", "NO NOTE STEALING", "NO NOTE EXTENSION" }, { 0 });
    ExpectPanel<BassFilterProcessor>({ "HIGHEST BASS PITCH", "A 2" }, { 0 });
}
