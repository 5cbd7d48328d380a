// The factory rows of the sustain, transposer and tuner processors: names in any case, the state
// handed to the module, the processor names.
#include "NoteModuleRig.h"

#include "engine/VoderirEngine.h"
#include "modules/effects/PolyTunerProcessor.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/notes/SustainModule.h"
#include "modules/notes/SustainProcessor.h"
#include "modules/notes/TransposeModule.h"
#include "modules/notes/TransposeProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace note_tests;

// One state text, with a key for the sustain module and a key for the transposer, goes to every
// row; the type of the processor that comes back decides which key is checked.
TEST(NoteModuleRows, EachNameBuildsItsProcessorWithTheStateOfThePatch)
{
    struct Case
    {
        const char* name;
        const char* processorName;
    };
    const Case cases[] = {
        { "Sustain", "Sustainer" }, { "sustainer", "Sustainer" }, { "FREEZE", "Freeze" },
        { "Transpose", "Transposer" }, { "transposer", "Transposer" }, { "Poly Tuner", "Poly Tuner" },
        { "poly tuner", "Poly Tuner" },
    };
    NoteHost host;
    VoderirEngine engine { nullptr };
    const StateText state("kind : piano\nsemitones : 1\n");
    const LoadData data = state.Data();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        std::unique_ptr<VSTHostProcessor> p(CreateBuiltInProcessor(host, c.name, &data, engine, 9, error));
        // ASSERT ends the test when a name finds no row, since the lines below dereference p; the
        // factory's message is printed with it.
        ASSERT_NE(p, nullptr) << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(p->GetName(), c.processorName);
        if (auto* s = dynamic_cast<SustainProcessor*>(p.get()))
        {
            EXPECT_EQ(s->Module().GetKind(), SustainModule::piano);
        }
        if (auto* t = dynamic_cast<TransposeProcessor*>(p.get()))
        {
            // The key holds the stored knob value, not a number of semitones: the shift is value *
            // 24 - 12, so 1 gives +12, the top of the knob.
            EXPECT_EQ(t->Module().Describe(TransposeModule::kSemitones, false)->text, "+12");
        }
    }
}
