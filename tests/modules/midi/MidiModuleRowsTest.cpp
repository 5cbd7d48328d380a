// The factory rows "Dynamics" and "MIDI Output": exact names, the state handed to the module.
#include "MidiOutputRig.h"

#include "app/ByteBuffer.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/midi/MIDIOutputProcessor.h"
#include "modules/notes/DynamicsModule.h"
#include "modules/notes/DynamicsProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace midi_tests;

// Builds both modules by name and looks behind the processor wrappers to see that the state text
// reached them.
TEST(MidiModuleRows, DynamicsAndMidiOutputBuildTheirModulesWithThePatchState)
{
    NoteHost host;
    VoderirEngine engine { nullptr };
    // One text carries the keys of both modules: the tone is looked for in Dynamics, the mode and
    // bend range in MIDI Output.
    const StateText state("tone : 0.25\nmode : legacy\nbendrange : 12\n");
    const LoadData data = state.Data();

    std::string error;
    std::unique_ptr<VSTHostProcessor> dynamics(CreateBuiltInProcessor(host, "Dynamics", &data, engine, 9, error));
    ASSERT_NE(dynamics, nullptr) << error;
    EXPECT_EQ(dynamics->GetName(), "Dynamics");
    auto* d = dynamic_cast<DynamicsProcessor*>(dynamics.get());
    ASSERT_NE(d, nullptr);
    // The tone is checked by saving the module again, which covers reading and writing together.
    ByteBuffer writer;
    d->Module().Save(writer, nullptr);
    EXPECT_NE(note_tests::Text(writer).find("tone : 0.25"), std::string::npos);
    // Names match by exact case, so the lower-case spelling builds nothing.
    EXPECT_EQ(CreateBuiltInProcessor(host, "dynamics", &data, engine, 9, error), nullptr);

    bool matched = false;
    std::unique_ptr<VSTHostProcessor> output(
        CreateEngineProcessor(host, "MIDI Output", data, engine, 9, error, matched));
    ASSERT_TRUE(matched);
    ASSERT_NE(output, nullptr) << error;
    auto* p = dynamic_cast<MIDIOutputProcessor*>(output.get());
    ASSERT_NE(p, nullptr);
    // Item 0 is legacy.
    EXPECT_EQ(p->Module().Format().Get(), 0);
    // The processor holds the range in semitones, not as the selector's item number.
    EXPECT_EQ(p->Module().Processor().bendRange.load(), 12);
}
