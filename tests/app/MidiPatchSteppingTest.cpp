// Through the real program: pedal controllers and program changes in the host's MIDI step
// through the patches the program saved, and a MIDI device's notes leave the processor as MIDI.
#include "StandaloneProgram.h"

#include "app/SlotLayout.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/midi/MIDIControlModule.h"
#include "modules/midi/MIDIDeviceModule.h"
#include "modules/midi/MIDIInputProcessors.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace standalone_program;

struct SteppingProgram : StandaloneProgram
{
    SteppingProgram() : StandaloneProgram(44100, 128) {}

    // One host block of silence carrying the messages.
    juce::MidiBuffer Block(std::initializer_list<juce::MidiMessage> messages = {})
    {
        juce::AudioBuffer<float> buffer(2, block);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.ensureSize(4096); // as a host sizes its buffer
        for (const auto& m : messages)
            midi.addEvent(m, 0);
        processor->processBlock(buffer, midi);
        return midi;
    }
    std::string Current() { return juce::File(Interface().currentPatch.currentPatchPath).getFileNameWithoutExtension().toStdString(); }
    // Blocks and the message loop run until the current patch is the one named, or 10 s pass.
    bool BecomesCurrent(const std::string& name)
    {
        for (int i = 0; i < 1000 && Current() != name; ++i)
        {
            Block();
            Pump(10);
        }
        return Current() == name;
    }
};
}

TEST(MidiPatchStepping, APedalAndAProgramChangeLoadThePatchesTheProgramSaved)
{
    SteppingProgram program;
    const juce::File patches = program.Interface().GetPatchesFolder();
    patches.deleteRecursively();
    patches.createDirectory();
    for (const char* name : { "A", "B", "C" })
        ASSERT_TRUE(program.Interface().SavePatchFile(patches.getChildFile(juce::String(name) + ".patch")));
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch(patches.getChildFile("A.patch").getFullPathName().toStdString(), error)) << error;
    ASSERT_EQ(program.Current(), "A");
    ASSERT_NE(program.Slot<MIDIControlProcessor>(32), nullptr);

    program.Block({ juce::MidiMessage::controllerEvent(1, 15, 127) });
    program.Block({ juce::MidiMessage::controllerEvent(1, 15, 0) });
    EXPECT_TRUE(program.BecomesCurrent("B")) << program.Current();
    for (int i = 0; i < 20; ++i)
    {
        program.Block();
        Pump(5);
    }
    EXPECT_EQ(program.Current(), "B"); // stepped once

    program.Block({ juce::MidiMessage::programChange(1, 2) });
    EXPECT_TRUE(program.BecomesCurrent("C")) << program.Current();
}

namespace
{
std::string HexOf(const juce::MidiBuffer& midi)
{
    std::string text;
    for (const auto meta : midi)
        for (int i = 0; i < meta.numBytes; ++i)
        {
            char b[4];
            std::snprintf(b, sizeof b, "%02X", meta.data[i]);
            text += (text.empty() ? "" : " ") + std::string(b);
        }
    return text;
}
}

TEST(MidiPatchStepping, ANoteOnAMidiDeviceLeavesTheProcessorThroughMidiOutput)
{
    SteppingProgram program;
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch("INTRODUCTION", error)) << error;
    // The tracker, then a chain of the device and the output.
    program.Interface().CreateModule(error, 6, "MIDI Device", LoadData(), false);
    ASSERT_TRUE(error.empty()) << error;
    program.Interface().CreateModule(error, 7, "MIDI Output", LoadData(), false);
    ASSERT_TRUE(error.empty()) << error;
    SetSlotLayout(program.Player(), { 1 }, { { 5, 6, 7 } });
    program.Slot<ModuleHostProcessor>(7)->GetModuleAPI().CommitModulations(); // as the panel's next frame does
    auto* device = program.Slot<MIDIDeviceProcessor>(6);
    ASSERT_NE(device, nullptr);

    std::thread port([&] { device->Module().HandleInput("Keys", juce::MidiMessage::noteOn(1, 57, juce::uint8(100))); });
    port.join();
    std::string on;
    for (int i = 0; i < 200 && on.find("39 64") == std::string::npos; ++i)
        on += HexOf(program.Block()) + " ";
    EXPECT_NE(on.find("91 39 64"), std::string::npos) << on;

    std::thread release([&] { device->Module().HandleInput("Keys", juce::MidiMessage::noteOff(1, 57)); });
    release.join();
    std::string off;
    for (int i = 0; i < 200 && off.find("39 00") == std::string::npos; ++i)
        off += HexOf(program.Block()) + " ";
    EXPECT_NE(off.find("81 39 00"), std::string::npos) << off;
}
