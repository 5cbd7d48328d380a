// The sequencer through the real program: a patch with the tracker, a chain, a Sequencer and a
// MIDI Output, saved switched on and opened again, played by a host transport at 120 bpm; the host's MIDI
// carries the grid's notes at their sixteenths and their note-offs when the transport stops.
#include "app/SlotLayout.h"
#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/notes/GridModuleProcessors.h"
#include "app/TreeTextReader.h"
#include "support/GridStateText.h"
#include "support/HostTransport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
constexpr int kRate = 44100, kBlock = 128;
constexpr int kSequencerSlot = 6, kOutputSlot = 11;

// Row 7 holds 1 at steps 0 and 1, row 14 holds 2 at step 4: C3 for two sixteenths from the bar
// start, C4 struck harder from the second quarter note.
std::string GridState()
{
    return grid_state::Text(15, { { 0, 7, 0, 1 }, { 0, 7, 1, 1 }, { 0, 14, 4, 2 } });
}

struct Program
{
    Program()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        Interface().SetSetting("threading", "single");
        processor->prepareToPlay(kRate, kBlock);
    }
    StrandelInterface& Interface() { return processor->GetInterface(); }
    VoderirPlayer& Player() { return *Interface().GetEngine().GetPlayer(0); }
    SequencerProcessor* Sequencer()
    {
        return dynamic_cast<SequencerProcessor*>(Player().GetPluginManager(kSequencerSlot)->GetProcessor().get());
    }
    std::string Type(int slot)
    {
        const auto p = Player().GetPluginManager(slot)->GetProcessor();
        return p != nullptr ? p->GetName() : std::string();
    }

    // One host block; the MIDI it gave the host.
    const juce::MidiBuffer& Block()
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        buffer.clear();
        midi.clear();
        processor->processBlock(buffer, midi);
        transport.samples += kBlock;
        return midi;
    }

    std::unique_ptr<St2AudioProcessor> processor;
    HostTransport transport { kRate };
    juce::MidiBuffer midi;
};

struct NoteEvent
{
    int64_t blockStart;
    bool on;
    int note, velocity;
};
} // namespace

TEST(SequencerPatch, TheSavedPatchPlaysTheGridThroughTheMidiOutputAtTheHostsTempo)
{
    juce::File file;
    {
        Program author;
        std::string error;
        ASSERT_TRUE(author.Interface().LoadPatch("STRANDEL MINI", error)) << error;
        const std::string block = "Module : {\n" + GridState() + "}\n";
        const auto tree = TreeTextReader::ParseText(block.c_str(), block.size());
        ASSERT_EQ(author.Interface().CreateModule(error, kSequencerSlot, "Sequencer", LoadData { tree.get(), nullptr },
                                                  false),
                  "")
            << error;
        SetSlotLayout(author.Player(), { 1 }, { { 5, kSequencerSlot, -1, -1, -1, -1, kOutputSlot } });
        // Switched on as the panel switches it, on the slot's edit table: the patch keeps it.
        author.Player().GetRenderModulations(kSequencerSlot)[SequencerModule::kSwitch].SetValue(1.0);
        file = author.Interface().GetPatchesFolder().getChildFile("Sixteenths.patch");
        author.Interface().GetPatchesFolder().createDirectory();
        ASSERT_TRUE(author.Interface().SavePatchFile(file));
    }

    Program program;
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
    EXPECT_EQ(program.Type(1), "Strandel 3");
    EXPECT_EQ(program.Type(5), "Chain");
    EXPECT_EQ(program.Type(kOutputSlot), "MIDI Output");
    SequencerProcessor* sequencer = program.Sequencer();
    ASSERT_NE(sequencer, nullptr);
    EXPECT_EQ(sequencer->Module().Cell(0, 7, 1), 1) << "the grid came back with the patch";
    EXPECT_EQ(sequencer->Module().Cell(0, 14, 4), 2);

    // The power switch came back with the patch.
    ModuleAPI& api = sequencer->GetModuleAPI();
    EXPECT_EQ(api.GetRenderModulations(kSequencerSlot)[SequencerModule::kSwitch].Value(), 1.0);
    EXPECT_FALSE(sequencer->IsSwitchedOff());
    api.CommitModulations();
    program.processor->setPlayHead(&program.transport);

    std::vector<NoteEvent> events;
    const int stopBlock = 200; // sample 25600, in the fifth sixteenth: C4 sounds
    int64_t stoppedAt = -1;
    for (int b = 0; b < stopBlock + 20; ++b)
    {
        const int64_t start = program.transport.samples;
        if (b == stopBlock)
        {
            program.transport.playing = false;
            stoppedAt = start;
        }
        for (const auto meta : program.Block())
        {
            const auto m = meta.getMessage();
            if (m.isNoteOn())
                events.push_back({ start, true, m.getNoteNumber(), m.getVelocity() });
            else if (m.isNoteOff())
                events.push_back({ start, false, m.getNoteNumber(), 0 });
        }
    }

    // The first block at or after a sample.
    const auto blockAtOrAfter = [](int64_t sample) { return (sample + kBlock - 1) / kBlock * kBlock; };
    std::map<int, int> sounding;
    std::vector<std::string> seen;
    for (const NoteEvent& e : events)
    {
        seen.push_back(std::to_string(e.blockStart) + (e.on ? " on " : " off ") + std::to_string(e.note) + " "
                       + std::to_string(e.velocity));
        sounding[e.note] += e.on ? 1 : -1;
    }
    const std::vector<std::string> expected = {
        "0 on 48 42",
        std::to_string(blockAtOrAfter(11025)) + " off 48 0",
        std::to_string(blockAtOrAfter(22050)) + " on 60 84",
        std::to_string(stoppedAt) + " off 60 0",
    };
    EXPECT_EQ(seen, expected);
    for (const auto& [note, count] : sounding)
        EXPECT_EQ(count, 0) << "note " << note << " still sounds";
}
