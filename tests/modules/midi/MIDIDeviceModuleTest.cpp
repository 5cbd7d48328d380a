// "MIDI Device": notes held on the input become voices after the frame's own, the limits of the
// frame, the device line and the three parameter blocks of the patch.
#include "MidiInputRig.h"

#include "app/ByteBuffer.h"
#include "modules/midi/MIDIInputProcessors.h"
#include "modules/framework/ModuleFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace midi_tests;
using note_tests::Notes;

namespace
{
juce::MidiMessage On(int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn(1, note, juce::uint8(velocity));
}

juce::MidiMessage Off(int note)
{
    return juce::MidiMessage::noteOff(1, note);
}
}

TEST(MIDIDevice, HeldNotesFollowTheFramesVoicesAndReleaseOnlyTheirOwn)
{
    DeviceRig rig;
    rig.source.Start(5000, 40.0f);
    for (int n : { 60, 64, 67 })
        rig.Send(On(n));
    const VoderirFrame* out = rig.Block();
    EXPECT_EQ(Notes(*out), (std::vector<int> { 40, 60, 64, 67 }));
    const VoderirFrame::Voice& v = out->voices.voices[1];
    EXPECT_EQ(v.strike, 100.0f);
    EXPECT_EQ(v.Pitch(), 60.0f);
    EXPECT_EQ(v.age, 1);
    rig.Send(Off(64));
    out = rig.Block();
    EXPECT_EQ(Notes(*out), (std::vector<int> { 40, 60, 67 }));
    EXPECT_EQ(out->voices.voices[1].age, 2);
    rig.Send(On(60, 0)); // velocity 0 ends the note
    rig.Send(juce::MidiMessage::programChange(1, 3));
    EXPECT_EQ(Notes(*rig.Block()), (std::vector<int> { 40, 67 }));
}

TEST(MIDIDevice, NotesOutsideTheRangeOrBeyondSixteenAddNothing)
{
    DeviceRig rig;
    rig.Send(On(10));
    for (int n = 20; n < 37; ++n)
        rig.Send(On(n));
    EXPECT_EQ(rig.Block()->voices.numVoices, 16);
    rig.Send(Off(10));
    rig.Send(Off(36)); // the seventeenth: no voice, nothing removed
    EXPECT_EQ(rig.Block()->voices.numVoices, 16);

    // A note struck again ends its older voice; its one note-off then leaves none.
    rig.Send(On(20));
    const VoderirFrame* out = rig.Block();
    EXPECT_EQ(out->voices.numVoices, 16);
    EXPECT_EQ(Notes(*out).back(), 20);
    rig.Send(Off(20));
    const std::vector<int> after = Notes(*rig.Block());
    EXPECT_EQ(std::count(after.begin(), after.end(), 20), 0);
}

TEST(MIDIDevice, AFullInputFrameKeepsTheNotesHeldUntilThereIsRoom)
{
    DeviceRig rig;
    for (int i = 0; i < 16; ++i)
        rig.source.Start(6000 + i, float(40 + i));
    rig.Send(On(80));
    const std::vector<int> full = Notes(*rig.Block());
    EXPECT_EQ(std::count(full.begin(), full.end(), 80), 0);
    rig.source.frame.voices.RemoveVoiceAt(0);
    const VoderirFrame* out = rig.Block();
    EXPECT_EQ(out->voices.numVoices, 16);
    EXPECT_EQ(Notes(*out).back(), 80);
}

TEST(MIDIDevice, DeviceLineAndThreeParameterBlocksTravelWithThePatch)
{
    DeviceRig rig("device : \"Keys\"\ncc1 : Modulation\n{\ncc : 33\nlatch : 2\n}\n", { "Keys", "Strandel Keys" });
    EXPECT_EQ(rig.ports.inputsOpened, (std::vector<std::string> { "Keys" }));
    EXPECT_EQ(rig.Edit(0).controllerNumber, 33);
    rig.module->CC(4).DoAction(50); // never saved: only three rows are
    rig.module->CC(1).DoAction(0);  // LEARN CC
    ByteBuffer writer;
    rig.module->Save(writer, nullptr);
    const std::string text = effect_tests::TrimmedLines(Text(writer));
    EXPECT_EQ(text, "device : \"Keys\"\ncc1 : Modulation\n{\n   cc : 33\n   latch : 2\n}\n"
                    "cc2 : Modulation\n{\n   cc : 0\n}\ncc3 : Modulation\n{\n   cc : 2\n}\n");
    // Read back, the learning row learns again and the row after it keeps its controller.
    DeviceRig back(text, { "Keys" });
    EXPECT_EQ(back.Edit(1).kind, ModulationDesc::ZERO);
    EXPECT_EQ(back.Edit(2).controllerNumber, 2);

    // The learning row follows the next controller that moves.
    Publish(rig.host);
    rig.Send(CC(41, 90));
    rig.Block();
    EXPECT_EQ(rig.Edit(1).controllerNumber, 41);

    rig.ports.inputsOpened.clear();
    rig.Use("device : Keys\n");
    EXPECT_TRUE(rig.ports.inputsOpened.empty());
    EXPECT_EQ(rig.module->Apperance().width, 1.5f);
}

TEST(MIDIDevice, TheFactoryRowsBuildBothInputModules)
{
    NoteHost host;
    VoderirEngine engine { nullptr };
    const StateText state("cc1 : Modulation\n{\ncc : 21\n}\n");
    const LoadData data = state.Data();
    std::string error;
    bool matched = false;
    std::unique_ptr<VSTHostProcessor> device(CreateEngineProcessor(host, "MIDI Device", data, engine, 9, error, matched));
    ASSERT_TRUE(matched);
    ASSERT_NE(dynamic_cast<MIDIDeviceProcessor*>(device.get()), nullptr) << error;
    for (const char* name : { "MIDI Control", "MIDI Controller" })
    {
        std::unique_ptr<VSTHostProcessor> control(CreateBuiltInProcessor(host, name, &data, engine, 9, error));
        auto* p = dynamic_cast<MIDIControlProcessor*>(control.get());
        ASSERT_NE(p, nullptr) << name << error;
        EXPECT_EQ(p->GetName(), "MIDI Control");
    }
}

// Two ports flooding the input while blocks run: the queue holds at most 199 messages and drops
// the oldest (run under ThreadSanitizer in the sanitize programs).
TEST(MIDIDevice, TwoThreadsFloodingTheInputWhileBlocksRun)
{
    DeviceRig rig;
    std::atomic<bool> go { true };
    auto flood = [&](int channel) {
        for (int i = 0; i < 20000 && go.load(); ++i)
            rig.module->HandleInput("Keys", juce::MidiMessage::controllerEvent(channel, 1 + i % 127, i % 128));
    };
    std::thread a(flood, 1), b(flood, 2);
    int most = 0;
    for (int i = 0; i < 2000; ++i)
    {
        most = std::max(most, rig.module->Input().Queue().GetNumReady());
        rig.Block(0);
    }
    go.store(false);
    a.join();
    b.join();
    most = std::max(most, rig.module->Input().Queue().GetNumReady());
    EXPECT_LE(most, 199);
    // Filled without a reader, the queue keeps the newest 199.
    for (int i = 0; i < 300; ++i)
        rig.module->HandleInput("Keys", CC(1 + i % 100, i % 128));
    EXPECT_EQ(rig.module->Input().Queue().GetNumReady(), 199);
    juce::MidiMessage first;
    ASSERT_EQ(rig.module->Input().Queue().Read(&first, 1), 1);
    EXPECT_EQ(first.getControllerNumber(), 1 + 101 % 100);
}

// A learned descriptor follows its controller's history, which each block moves while panels and
// saves evaluate the descriptor on their own threads: every value read is one the block stored.
TEST(MIDIDevice, AControllerHistoryIsReadWhileBlocksMoveIt)
{
    MidiControllerInput input;
    const ModulationDesc plain = input.Describe(7, MidiControllerInput::plain);
    const ModulationDesc latched = input.Describe(7, MidiControllerInput::latched);
    std::atomic<bool> stepping { true };
    std::atomic<int> strays { 0 };
    std::thread panel([&] {
        while (stepping.load())
        {
            const float v = plain.Evaluate(0.0f) * 127.0f;
            const float l = latched.Evaluate(0.0f);
            if (std::abs(v - std::round(v)) > 1e-3f || (l != 0.0f && l != 1.0f))
                strays.fetch_add(1);
        }
    });
    for (int i = 0; i < 3000; ++i)
    {
        input.BeginBlock();
        input.SetController(7, float(i % 128) / 127.0f);
        input.EndBlock();
    }
    stepping.store(false);
    panel.join();
    EXPECT_EQ(strays.load(), 0);
    EXPECT_FLOAT_EQ(plain.Evaluate(0.0f), float(2999 % 128) / 127.0f);
}

// A port name is outside input: one that would close the quotes or the line writes no device
// line, so it cannot add text of its own to the patch or the preference file.
TEST(MIDIDevice, PortNamesThatWouldBreakTheQuotedLineAreNotStored)
{
    const std::string evil = "Evil\"\n}\nhost 12 : Reverb\n{\n";
    DeviceRig rig("", { evil, std::string(5000, 'k') });
    rig.module->ChooseDevice(evil);
    EXPECT_EQ(rig.module->OpenInputNames(), (std::vector<std::string> { evil })); // shown and matched
    ByteBuffer writer;
    rig.module->Save(writer, nullptr);
    EXPECT_EQ(Text(writer).find("Reverb"), std::string::npos);
    EXPECT_EQ(Text(writer).find("device"), std::string::npos);

    rig.module->ChooseDevice(std::string(5000, 'k'));
    ByteBuffer longName;
    rig.module->Save(longName, nullptr);
    rig.ports.inputsOpened.clear();
    rig.Use(Text(longName));
    EXPECT_EQ(rig.ports.inputsOpened, (std::vector<std::string> { std::string(5000, 'k') }));
}

// Patch changes free the input modules while a port's thread calls in without pause: every port
// is closed, its call under way finished, before anything the call uses goes.
TEST(MIDIDevice, InputModulesFreedWhileAPortFloodsThem)
{
    const auto freeWhileFlooding = [](auto& rig, const char* what, const char* state, bool choose) {
        rig.ports.flooding = true;
        for (int i = 0; i < 100; ++i)
        {
            const int before = rig.ports.floodCalls.load();
            rig.Use(state);
            if (choose)
                rig.module->ChooseDevice("Pedals");
            for (int spins = 0; rig.ports.floodCalls.load() < before + 50 && spins < 100000; ++spins)
                std::this_thread::yield();
            ASSERT_GE(rig.ports.floodCalls.load(), before + 50) << what << ": the port did not call in";
        }
        rig.module.reset();
    };
    DeviceRig device("", { "Pedals" });
    freeWhileFlooding(device, "MIDI Device", "device : \"Pedals\"\n", false);
    ControlRig control("", { "Pedals" });
    freeWhileFlooding(control, "MIDI Control", "", true);
}
