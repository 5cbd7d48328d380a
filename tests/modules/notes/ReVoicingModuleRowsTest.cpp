// The factory rows of the Chromatic, Vibrato, Legato and Bass Filter processors: the names each
// row answers to and the state handed to the module.
#include "NoteModuleRig.h"

#include "engine/VoderirEngine.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/notes/BassFilterModule.h"
#include "modules/notes/BassFilterProcessor.h"
#include "modules/notes/LegatoModule.h"
#include "modules/notes/LegatoProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace note_tests;

// The same state text goes to each row: stealing is read back from the Legato module and to from
// the Bass Filter module, while the other rows are checked by name alone.
TEST(ReVoicingModuleRows, EachNameBuildsItsProcessorWithTheStateOfThePatch)
{
    struct Case
    {
        const char* name;
        const char* processorName; // null: the name is no row
    };
    // Case matters for some rows: bass filter is found in lower case as well, legato is not.
    const Case cases[] = {
        { "Chromatic", "Chromatic" }, { "Vibrato", "Vibrato" },         { "Legato", "Legato" },
        { "Bass Filter", "Bass Filter" }, { "bass filter", "Bass Filter" }, { "legato", nullptr },
    };
    NoteHost host;
    VoderirEngine engine { nullptr };
    const StateText state("stealing : 3\nto : 40\n");
    const LoadData data = state.Data();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        std::unique_ptr<VSTHostProcessor> p(CreateBuiltInProcessor(host, c.name, &data, engine, 9, error));
        // A name without a row must give a null pointer. The loop then moves on before the checks
        // below, which dereference p; for the other names the ASSERT guards that.
        if (c.processorName == nullptr)
        {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr) << error;
        EXPECT_EQ(p->GetName(), c.processorName);
        if (auto* l = dynamic_cast<LegatoProcessor*>(p.get()))
        {
            EXPECT_EQ(l->Module().GetStealing(), 3);
        }
        if (auto* b = dynamic_cast<BassFilterProcessor*>(p.get()))
        {
            EXPECT_EQ(b->Module().GetTo(), 40);
        }
    }
}
