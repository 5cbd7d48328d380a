// The factory rows of the grid modules: each name builds its processor, whose module takes the
// grid of the patch.
#include "GridModuleRig.h"

#include "engine/VoderirEngine.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/notes/GridModuleProcessors.h"

#include <gtest/gtest.h>

#include <memory>

using namespace grid_tests;

// Each text marks one cell in the last row, row 14 of fifteen or row 4 of five, so reading it back
// shows that the grid was loaded to its full height.
TEST(GridModuleRows, EachNameBuildsItsProcessorWithTheGridOfThePatch)
{
    NoteHost host;
    VoderirEngine engine { nullptr };
    const StateText fifteen(GridText<15>({ { 1, 14, 3, 2 } }));
    const StateText five(GridText<5>({ { 1, 4, 3, 1 } }));
    const LoadData fifteenRows = fifteen.Data(), fiveRows = five.Data();
    for (const char* name : { "Sequencer", "Arpeggiator", "Shredder" })
    {
        SCOPED_TRACE(name);
        std::string error;
        // The arpeggiator's grid has five rows and the grids of the other two have fifteen, so the
        // name decides which text is handed over.
        const bool arpeggiator = std::string(name) == "Arpeggiator";
        std::unique_ptr<VSTHostProcessor> p(
            CreateBuiltInProcessor(host, name, arpeggiator ? &fiveRows : &fifteenRows, engine, 9, error));
        // A null result ends the test here, because p is dereferenced on the next line.
        ASSERT_NE(p, nullptr) << error;
        EXPECT_EQ(p->GetName(), name);
        // The cast finds the concrete processor, since Module() belongs to the concrete type; a
        // processor of a fourth type lands in the last branch and fails.
        if (auto* s = dynamic_cast<SequencerProcessor*>(p.get()))
        {
            EXPECT_EQ(s->Module().Cell(1, 14, 3), 2);
        }
        else if (auto* a = dynamic_cast<ArpeggiatorProcessor*>(p.get()))
        {
            EXPECT_EQ(a->Module().Cell(1, 4, 3), 1);
            EXPECT_EQ(a->Module().Cell(0, 0, 0), 0) << "the loaded grid replaces the default";
        }
        else if (auto* r = dynamic_cast<ShredderProcessor*>(p.get()))
        {
            EXPECT_EQ(r->Module().Cell(1, 14, 3), 2);
        }
        else
            ADD_FAILURE() << "not a grid processor";
    }
}
