// Hostile state texts through both MIDI input modules' readers and hostile preference files
// through the control module's: each loads, plays blocks with input arriving, and saves. Runs
// with a fixed seed; CTest also runs it under the "sanitize" label.
#include "MidiInputRig.h"

#include "app/ByteBuffer.h"
#include "modules/framework/DataFiles.h"

#include <gtest/gtest.h>

#include <random>

using namespace midi_tests;

namespace
{
const char* const kLines[] = {
    "cc1 : Modulation\n{\ncc : 99999999999999999999\n}\n", "cc2 : Modulation\n{\ncc : -5\nlatch : 2147483647\n}\n",
    "x : Modulation\n{\nlatch : 2\n}\n", "cc3 : Modulation\n{\ncc : 127\nlatch : -1\n}\n",
    "cc4 : Modulation\n{\ncc : 1\nlatch : 2\n}\n", "device : \"Keys\"\n", "device : Keys\n", "device : \"\n",
    "device : \"\xff\xfe\x01\"\n", "prev patch : 1e999\n", "next patch : \"15\"\n", "prev patch : 20\n",
    "midicontrol : MIDI Control\n", "{\n", "}\n", "\"\n", "a : Modulation { { { { {\n",
};

std::string RandomText(std::mt19937& random)
{
    std::string text;
    const int lines = int(random() % 10);
    for (int i = 0; i < lines; ++i)
    {
        std::string line = kLines[random() % std::size(kLines)];
        if (random() % 3 == 0 && !line.empty())
            line[random() % line.size()] = char(random() % 256);
        text += line;
    }
    if (random() % 5 == 0)
        text += std::string(size_t(random() % 300), '{');
    if (random() % 5 == 0)
        text.append(std::string(size_t(random() % 70000), char(random() % 256)));
    return text;
}

template <typename Rig>
void PlayAndSave(Rig& rig)
{
    for (int i = 0; i < 4; ++i)
    {
        rig.Send(CC(i * 37 % 128, i * 50 % 128));
        rig.Send(juce::MidiMessage::noteOn(1, 60 + i, juce::uint8(100)));
        rig.Send(juce::MidiMessage::programChange(1, i));
        const VoderirFrame* out = rig.Block();
        ASSERT_NE(out, nullptr);
        ASSERT_LE(out->voices.numVoices, VoderirFrame::maxVoices);
        for (int p = 0; p < 10; ++p)
        {
            const double v = rig.Edit(p).Value();
            ASSERT_TRUE(v >= 0.0 && v <= 1.0) << p;
        }
    }
    ByteBuffer writer;
    EXPECT_TRUE(rig.module->Save(writer, nullptr));
}
}

TEST(MidiInputStateFuzz, HostileStateTextsAndPreferenceFilesLoadPlayAndSave)
{
    std::mt19937 random(7);
    const juce::File preferences = GetUserDataFile().getChildFile(MIDIControlModule::kPreferenceFile);
    preferences.getParentDirectory().createDirectory();
    ControlRig control("", { "Keys" });
    DeviceRig device("", { "Keys" });
    for (int round = 0; round < 150; ++round)
    {
        const std::string text = RandomText(random);
        SCOPED_TRACE(round);
        preferences.replaceWithData(text.data(), text.size());
        control.Use(text);
        const int previous = control.module->PatchController(0);
        EXPECT_TRUE(previous >= 0 && previous <= 127);
        PlayAndSave(control);
        device.Use(text);
        PlayAndSave(device);
    }
    control.module.reset();
    preferences.deleteFile();
}

// The device module rebuilt from its patch text again and again between blocks, with a module
// cabled from the device's parameter 0 reading it.
TEST(MidiInputStateFuzz, ReloadingTheDeviceWhileBlocksRunLeavesNoDanglingState)
{
    DeviceRig rig("cc1 : Modulation\n{\ncc : 20\n}\n");
    for (int round = 0; round < 200; ++round)
    {
        rig.Send(CC(20, round % 128));
        rig.Send(juce::MidiMessage::noteOn(1, 40 + round % 30, juce::uint8(90)));
        rig.Block();
        // The cable reads the device's controller row through the process table.
        rig.host.ProcessCable(0, 0, 5, 0);
        const double v = rig.host.GetProcessModulations(5)[0].Value();
        ASSERT_TRUE(v >= 0.0 && v <= 1.0);
        ByteBuffer writer;
        rig.module->Save(writer, nullptr);
        const std::string saved = Text(writer);
        rig.Use(saved);
        ASSERT_EQ(rig.Edit(0).controllerNumber, 20);
    }
}
