// "MIDI Control": defaults and selector items, pedals and repeat, program changes, the "XTONE"
// toggles, key toggles and latching, the parameter blocks and the preference file.
#include "MidiInputRig.h"

#include "app/ByteBuffer.h"
#include "modules/framework/DataFiles.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace midi_tests;

namespace
{
std::string PreferenceFileText()
{
    // A missing file reads as an empty string, so a comparison with the expected text fails
    // cleanly.
    return GetUserDataFile().getChildFile(MIDIControlModule::kPreferenceFile).loadFileAsString().toStdString();
}

void WritePreferences(const std::string& text)
{
    const juce::File f = GetUserDataFile().getChildFile(MIDIControlModule::kPreferenceFile);
    // The folder may not exist yet, and the file could not be written without it.
    f.getParentDirectory().createDirectory();
    f.replaceWithText(text);
}

void RemovePreferences()
{
    GetUserDataFile().getChildFile(MIDIControlModule::kPreferenceFile).deleteFile();
}

// Each test body starts without a preference file, so a ControlRig built inside a test gets the
// defaults unless the test has written a file before.
struct Control : ::testing::Test
{
    Control() { RemovePreferences(); }
    ControlRig rig;
};
}

TEST_F(Control, DefaultsSelectorItemsAndTheDeviceList)
{
    ControlRig r("", { "Strandel 3 MIDI", "Keys", "strandel x", "TESSALY pad", "Pedal Board" });
    EXPECT_EQ(r.module->PatchController(0), 14);
    EXPECT_EQ(r.module->PatchController(1), 15);
    for (int p = 0; p < 10; ++p)
    {
        ASSERT_EQ(r.Edit(p).kind, ModulationDesc::CONTROLLER) << p;
        // Parameter 0 follows controller 64 and the parameters 1 to 9 follow the controller of
        // their own number.
        EXPECT_EQ(r.Edit(p).controllerNumber, p == 0 ? 64 : p);
        EXPECT_EQ(r.Edit(p).controllerMode, 0);
        EXPECT_EQ(r.host.flags[size_t(p)], 2);
    }
    // Selectors 0 and 1 belong to the two patch pedals, so parameter p is found at 2 + p, here and
    // in Latch. Selector 2 is parameter 0 and therefore shows 64.
    auto& cc = r.module->CC(2);
    EXPECT_EQ(cc.GetNumItems(), 128);
    EXPECT_EQ(cc.GetItemName(0), "LEARN CC");
    EXPECT_EQ(cc.GetItemName(1), "CC 001");
    EXPECT_EQ(cc.GetItemName(127), "CC 127");
    EXPECT_EQ(cc.SelectedIndex(), 64);
    EXPECT_EQ(r.module->CC(1).SelectedIndex(), 15);
    auto& latch = r.module->Latch(3);
    EXPECT_EQ(latch.GetItemName(0), " - ");
    EXPECT_EQ(latch.GetItemName(1), "INVERT");
    EXPECT_EQ(latch.GetItemName(2), "LATCH");
    // Three of the five ports are left out by their names, whatever the case of the letters. The
    // entries for none and for any enclose the rest, so Keys is item 1 and Any is item 3.
    EXPECT_EQ(r.module->DeviceNames(),
              (std::vector<std::string> { "No MIDI Controller", "Keys", "Pedal Board", "Any MIDI Controller" }));
    EXPECT_EQ(r.module->Devices().GetItemName(99), "");
    EXPECT_TRUE(r.ports.inputsOpened.empty()); // nothing opens unless chosen

    // Choosing opens by exact name; "Any" opens every port outside the family; a port that fails
    // to open is skipped without a message.
    r.ports.failing = { "Pedal Board" };
    r.module->Devices().DoAction(1);
    EXPECT_EQ(r.module->OpenInputNames(), (std::vector<std::string> { "Keys" }));
    EXPECT_EQ(r.host.logs.back(), "Opening MIDI controller: Keys");
    r.module->Devices().DoAction(3);
    EXPECT_EQ(r.module->OpenInputNames(), (std::vector<std::string> { "Keys" }));
    EXPECT_EQ(r.module->Devices().SelectedIndex(), 3);
    // A new port plugged in is offered and, with "Any", opened.
    r.ports.inputNames.push_back("New Keys");
    r.module->CheckDeviceList();
    EXPECT_EQ(r.module->OpenInputNames(), (std::vector<std::string> { "Keys", "New Keys" }));
    // The new port adds an item before the last one, which moves the Any entry from 3 to 4.
    EXPECT_EQ(r.module->DeviceNames().size(), 5u);
}

TEST_F(Control, NextPedalStepsOnReleaseAndRepeatsOncePerSecondWhileHeld)
{
    rig.Send(CC(15, 127));
    rig.Block(100);
    EXPECT_EQ(rig.engine.stepperFlag.load(), 1);
    rig.Send(CC(15, 0));
    rig.Block(100);
    EXPECT_EQ(rig.Loads(), (std::vector<std::string> { "+1" }));
    EXPECT_EQ(rig.engine.stepperFlag.load(), 0);

    rig.Send(CC(15, 127));
    int highest = 0;
    // 35 blocks of 100 ms hold the pedal for 3.5 seconds: one step for the press and one after
    // each full second give the 4 expected below.
    for (int i = 0; i < 35; ++i)
    {
        rig.Block(100);
        highest = std::max(highest, rig.engine.stepperFlag.load());
    }
    // Loads() hands over only what came in since the last call, so the +1 from before does not
    // show again.
    EXPECT_TRUE(rig.Loads().empty()); // nothing is sent while held
    EXPECT_EQ(highest, 4);
    rig.Send(CC(15, 0));
    rig.Block(100);
    EXPECT_EQ(rig.Loads(), (std::vector<std::string> { "+4" }));
    EXPECT_EQ(rig.engine.stepperFlag.load(), 0);

    // The previous pedal counts down.
    rig.Send(CC(14, 100));
    rig.Block();
    // A value of 10 already counts as released; the pedal need not return to 0.
    rig.Send(CC(14, 10));
    rig.Block();
    EXPECT_EQ(rig.Loads(), (std::vector<std::string> { "-1" }));
}

TEST_F(Control, BothPedalsOnOneControllerLoadNothingAndLearningTakesThePressThatTaughtIt)
{
    // With both pedals on controller 30 a press means next and previous at once, and the two must
    // cancel out.
    rig.module->CC(0).DoAction(30);
    rig.module->CC(1).DoAction(30);
    rig.Send(CC(30, 127));
    rig.Block();
    rig.Send(CC(30, 0));
    rig.Block();
    EXPECT_TRUE(rig.Loads().empty());

    rig.module->CC(1).DoAction(0); // LEARN CC for NEXT PATCH
    rig.Send(CC(20, 127));
    rig.Block();
    EXPECT_EQ(rig.module->PatchController(1), 20);
    // Only the release is sent here. The +1 below proves that the press which taught the
    // controller was also taken as the start of a step.
    rig.Send(CC(20, 0));
    rig.Block();
    EXPECT_EQ(rig.Loads(), (std::vector<std::string> { "+1" }));
}

TEST_F(Control, ProgramChangesFromDeviceOrHostLoadByNumberAndTheLaterOfABlockWins)
{
    rig.Send(juce::MidiMessage::programChange(1, 5));
    rig.Block();
    EXPECT_EQ(rig.Loads(), (std::vector<std::string> { "5" }));
    rig.source.frame.programChange = 5;
    // The same number as before, now from the host, must load again; a repeated program is not
    // filtered out.
    rig.Block();
    EXPECT_EQ(rig.Loads(), (std::vector<std::string> { "5" }));
    rig.Send(juce::MidiMessage::programChange(1, 7));
    rig.Send(juce::MidiMessage::programChange(1, 9));
    rig.Block();
    EXPECT_EQ(rig.Loads(), (std::vector<std::string> { "9" }));

    // Controller 0 and other messages change nothing; host pairs outside 1..127 are ignored.
    rig.Send(CC(0, 127));
    rig.Send(juce::MidiMessage::noteOn(1, 60, 0.5f));
    const juce::uint8 sysex[] = { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7 };
    rig.Send(juce::MidiMessage(sysex, int(sizeof sysex)));
    // Controller 3 is a valid number with a value far too large, which is held to full scale and
    // reads as 1.0.
    rig.source.frame.controllers = { { 0, 127 }, { 200, 127 }, { 3, 1000 } };
    rig.Block();
    for (int c = 0; c < 128; ++c)
        EXPECT_EQ(rig.Newest(c), c == 3 ? 1.0f : 0.0f) << c;
    EXPECT_TRUE(rig.Loads().empty());
}

TEST_F(Control, XtoneControllersToggleWithASharedHoldOff)
{
    // Moves the clock on, so a toggle made by an earlier test cannot still be holding these off.
    testNowMs += 1000;
    rig.Send(CC(7, 90), "XTONE");
    rig.Block(1);
    // Controller 7 is no toggle even from this device, so its value passes through as 90 / 127.
    EXPECT_FLOAT_EQ(rig.Newest(7), 90.0f / 127.0f);

    // The toggle flags are shared by the whole process and may have been left either way by other
    // tests, so the checks below compare with the state found here.
    const bool before64 = MIDIControlModule::Toggles().flags[64].load();
    const bool before65 = MIDIControlModule::Toggles().flags[65].load();
    rig.Send(CC(64, 127), "XTONE");
    // 150 ms is still inside the hold-off. The second 64 is ignored, so 64 flips once only, and 65
    // is ignored too because the time is shared between the controllers.
    testNowMs += 150;
    rig.Send(CC(64, 127), "XTONE");
    rig.Send(CC(65, 127), "XTONE");
    rig.Block(1);
    EXPECT_EQ(rig.Newest(64), before64 ? 0.0f : 1.0f);
    EXPECT_EQ(rig.Newest(65), before65 ? 1.0f : 0.0f);
    // The name is compared exactly.
    rig.Send(CC(66, 100), "xtone");
    rig.Block(1);
    EXPECT_FLOAT_EQ(rig.Newest(66), 100.0f / 127.0f);
}

TEST_F(Control, KeyToggleAndLatchFollowPressesOnly)
{
    // One stored request flips the controller once, in the next block; the same request again
    // flips it back.
    rig.module->GetProcessor().keyToggle.store(3);
    rig.Block();
    EXPECT_EQ(rig.Newest(3), 1.0f);
    rig.module->GetProcessor().keyToggle.store(3);
    rig.Block();
    EXPECT_EQ(rig.Newest(3), 0.0f);

    rig.module->Latch(2 + 4).DoAction(MidiControllerInput::latched); // parameter 4 on controller 4
    ASSERT_EQ(rig.Edit(4).controllerMode, 2);
    std::vector<double> values;
    for (int v : { 127, 0, 127, 0, 127 })
    {
        rig.Send(CC(4, v));
        rig.Block();
        values.push_back(rig.Edit(4).Value());
    }
    // Each press flips the latch and each release leaves it alone: on, still on, off, still off,
    // on again.
    EXPECT_EQ(values, (std::vector<double> { 1, 1, 0, 0, 1 }));
    rig.module->Latch(2 + 5).DoAction(MidiControllerInput::inverted);
    rig.Send(CC(5, 127));
    rig.Block();
    // Inverted, the full value 127 turns into 0.
    EXPECT_EQ(rig.Edit(5).Value(), 0.0);
}

TEST_F(Control, ParameterBlocksAreReadByTheirOrderAndWrittenForControllersOnly)
{
    // The first block fills parameter 0 whatever its key; a block without "cc" takes its order.
    rig.Use("cc3 : Modulation\n{\ncc : 70\nlatch : 2\n}\n"
            "x : Modulation\n{\n}\n"
            "cc9 : Modulation\n{\ncc : 500\n}\n"
            "cc4 : Modulation\n{\ncc : 12\nlatch : 5\n}\n");
    // The key says cc3, yet the block comes first and so fills parameter 0.
    EXPECT_EQ(rig.Edit(0).controllerNumber, 70);
    EXPECT_EQ(rig.Edit(0).controllerMode, 2);
    // The pointers must be equal, not just the values: the parameter has to read the very state
    // the input updates for controller 70.
    EXPECT_EQ(rig.Edit(0).controllerState, &rig.module->Input().Describe(70, 2).controllerState[0]);
    EXPECT_EQ(rig.Edit(1).controllerNumber, 1);
    // The block with controller 500 is skipped but still uses up its place, so the fourth block
    // lands on parameter 3.
    EXPECT_EQ(rig.Edit(2).controllerNumber, 2); // skipped: keeps its default
    EXPECT_EQ(rig.Edit(3).controllerNumber, 12);
    EXPECT_EQ(rig.Edit(3).controllerMode, 5);
    rig.Send(CC(12, 127));
    rig.Block();
    EXPECT_EQ(rig.Edit(3).Value(), 0.0); // a mode outside 0..3 evaluates to 0

    // A block without "cc" as the first one is skipped.
    rig.Use("a : Modulation\n{\nlatch : 1\n}\n");
    // The block's latch value is dropped together with it, and parameter 0 keeps its default
    // controller.
    EXPECT_EQ(rig.Edit(0).controllerNumber, 64);

    rig.module->CC(2 + 1).DoAction(0); // LEARN CC keeps its place as controller 0
    rig.module->Latch(2 + 2).DoAction(1);
    ByteBuffer writer;
    EXPECT_TRUE(rig.module->Save(writer, nullptr));
    const std::string text = effect_tests::TrimmedLines(Text(writer));
    // Keys count from 1, so parameter 1 is written as cc2. A parameter waiting to learn is written
    // with controller 0; leaving it out would shift the later blocks by one place when they are
    // read by order.
    EXPECT_NE(text.find("cc2 : Modulation\n{\n   cc : 0\n}"), std::string::npos) << text;
    EXPECT_NE(text.find("cc3 : Modulation\n{\n   cc : 2\n   latch : 1\n}"), std::string::npos) << text;
    rig.Use(text);
    // Controller 0 from a patch is read as no source, so the parameter is free to learn again.
    EXPECT_EQ(rig.Edit(1).kind, ModulationDesc::ZERO);
    for (int p = 2; p < MidiControllerInput::kParameters; ++p) // every later assignment stays in place
        EXPECT_EQ(rig.Edit(p).controllerNumber, p) << p;
    EXPECT_EQ(rig.Edit(2).controllerMode, 1);
}

TEST_F(Control, LearningFillsTheFirstParameterNotFollowingAController)
{
    rig.module->CC(2 + 3).DoAction(0);
    // A block is run after the choice, so the audio side knows about the free parameter before the
    // controller arrives.
    rig.Block();
    rig.Send(CC(99, 50));
    rig.Block();
    EXPECT_EQ(rig.Edit(3).kind, ModulationDesc::CONTROLLER);
    EXPECT_EQ(rig.Edit(3).controllerNumber, 99);
    // All ten assigned: learning changes nothing.
    rig.Send(CC(98, 50));
    rig.Block();
    for (int p = 0; p < 10; ++p)
        EXPECT_NE(rig.Edit(p).controllerNumber, 98);
}

TEST_F(Control, ALearnedControllerIsPostedAndOneThatFindsNoRoomIsKeptForTheNextBlock)
{
    rig.module->CC(2 + 3).DoAction(0);
    rig.Block();
    rig.host.refusePosts = true; // the player's queue is full
    rig.Send(CC(99, 50));
    rig.Block();
    EXPECT_NE(rig.Edit(3).kind, ModulationDesc::CONTROLLER) << "the audio side wrote the edit table";
    // Tried again while the queue is still full: the learned controller must survive more than one
    // refusal.
    rig.Block();
    rig.host.refusePosts = false;
    // The two steps are called directly and not through Block(), so the posted change can be
    // looked at before it is committed.
    rig.module->ProcessFrame(&rig.source.frame);
    rig.module->PostProcess(&rig.source.frame);
    // One post in all, although several blocks tried to send it.
    ASSERT_EQ(rig.host.posted.size(), 1u);
    EXPECT_EQ(rig.host.posted[0].parameter, 3);
    EXPECT_EQ(rig.host.posted[0].descriptor.controllerNumber, 99);
    EXPECT_NE(rig.Edit(3).kind, ModulationDesc::CONTROLLER) << "the edit table waits for the commit";
    rig.Block();
    EXPECT_EQ(rig.Edit(3).kind, ModulationDesc::CONTROLLER);
    EXPECT_EQ(rig.Edit(3).controllerNumber, 99);
}

TEST_F(Control, PreferenceFileIsWrittenByteForByteAndBadNumbersGiveTheDefaults)
{
    ByteBuffer writer;
    rig.module->Save(writer, nullptr);
    // The line ends and the spaces after each number are part of the expected bytes.
    EXPECT_EQ(PreferenceFileText(), "midicontrol : MIDI Control\r\n{\r\n   prev patch : 14   \r\n   next patch : 15   \r\n}\r\n");

    ControlRig withDevice("", { "Keys" });
    withDevice.module->ChooseDevice("Keys");
    // 0 is written to the file as it stands but is not accepted on reading, so the next module
    // falls back to 14.
    withDevice.module->SetPatchController(0, 0);
    withDevice.module->Save(writer, nullptr);
    EXPECT_EQ(PreferenceFileText(),
              "midicontrol : MIDI Control\r\n{\r\n   device : \"Keys\"   \r\n   prev patch : 0   \r\n   next patch : 15   \r\n}\r\n");
    // Read back by the next module: the device opens, 0 is no controller.
    withDevice.ports.inputsOpened.clear();
    withDevice.Use("");
    EXPECT_EQ(withDevice.ports.inputsOpened, (std::vector<std::string> { "Keys" }));
    EXPECT_EQ(withDevice.module->PatchController(0), 14);

    // Covers a number too large for the type, a word, two numbers on one line, 128 as the first
    // value past the range, and a device name without quotes. The last entries are broken in
    // structure. A port called Keys exists each time, so opening nothing shows that the device
    // line was refused.
    for (const char* bad : { "midicontrol : MIDI Control\n{\nprev patch : 99999999999999999\nnext patch : x\n}\n",
                             "midicontrol : MIDI Control\n{\nprev patch : 3 4\nnext patch : 128\ndevice : Keys\n}\n",
                             "midicontrol : MIDI Control\n{\n{\n{\n{\n\"\n", "\xff\xfe\x00\x01 : {{{{" })
    {
        WritePreferences(bad);
        ControlRig r("", { "Keys" });
        EXPECT_EQ(r.module->PatchController(0), 14) << bad;
        EXPECT_EQ(r.module->PatchController(1), 15) << bad;
        EXPECT_TRUE(r.ports.inputsOpened.empty()) << bad;
    }

    // A failed write is shown.
    const juce::File f = GetUserDataFile().getChildFile(MIDIControlModule::kPreferenceFile);
    // The file has to go first, since a folder cannot be created under a name that is taken.
    f.deleteFile();
    f.createDirectory(); // a folder where the file belongs
    // Emptied so that the count below holds only the message of this one save.
    rig.host.messages.clear();
    rig.module->Save(writer, nullptr);
    EXPECT_EQ(rig.host.messages.size(), 1u);
    // Leaves no folder in the place of the file for the tests that follow.
    f.deleteRecursively();
}

// After the first block the audio side neither allocates nor locks: controllers, pedals and
// program changes of the control module, notes and controllers of the device module.
TEST_F(Control, BlocksNeitherAllocateNorLockAfterTheFirst)
{
    DeviceRig device;
    // At most 40 pairs are added below, so the vector never has to grow.
    rig.source.frame.controllers.reserve(64);
    // The first block of each module may still allocate, so both run once before the counting
    // starts.
    rig.Block();
    device.Block();
    long allocations = 0, locks = 0;
    for (int i = 0; i < 40; ++i)
    {
        rig.Send(CC(15, i % 2 == 0 ? 127 : 0));
        rig.Send(juce::MidiMessage::programChange(1, i % 128));
        rig.source.frame.controllers.push_back({ 20, i });
        rig.source.frame.programChange = i % 3 == 0 ? i : -1;
        // An odd turn ends the note of the even turn before it: with i = 6 note 46 starts, and
        // with i = 7 note 40 + 6 = 46 stops.
        device.Send(i % 2 == 0 ? juce::MidiMessage::noteOn(1, 40 + i % 20, juce::uint8(90)) : juce::MidiMessage::noteOff(1, 40 + (i - 1) % 20));
        device.Send(CC(1, i));
        // Created after the messages are queued, so only the two blocks are counted and not the
        // test's own sending.
        allocation_counter::ScopedAllocationWatch watch;
        rig.Block();
        device.Block();
        allocations += watch.Count();
        locks += watch.Locks() + watch.Waits();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    // Shows that the counted blocks did real work; idle ones would pass the checks above as well.
    EXPECT_FALSE(rig.Loads().empty());
}
