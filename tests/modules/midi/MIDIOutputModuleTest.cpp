// The MIDI output module's blocks byte for byte, its choosers, its state text and its ports.
#include "MidiOutputRig.h"

#include "app/ByteBuffer.h"
#include "engine/AudioNoticeCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace midi_tests;

namespace
{
// Builds the text a block shows when the module resets: controller 0x78 (all sound off) on all 16
// channels, then 0x79 (reset all controllers) on all 16. That makes 32 messages, from "B0 78 00"
// to "BF 79 00". The order matters because the tests compare whole strings.
std::string Resets()
{
    std::string text;
    for (int controller : { 0x78, 0x79 })
        for (int c = 0; c < 16; ++c)
        {
            char m[16];
            std::snprintf(m, sizeof m, "B%X %02X 00", c, controller);
            text += (text.empty() ? "" : ", ") + std::string(m);
        }
    return text;
}

// Registered parameter 6 is the MPE configuration: 64 and 65 select it, 06 carries the number of
// member channels. Zero on channel 1 (B0) and on channel 16 (BF) switches off the lower and the
// upper zone, so both formats start from no zones.
const std::string kClearAllZones = "B0 64 06, B0 65 00, B0 06 00, BF 64 06, BF 65 00, BF 06 00";

// After the zones are cleared, a lower zone with 8 member channels is set up. Registered parameter
// 0 then sets the bend range: rangeHex semitones on channel 2, and a fixed 2 on channel 1, the
// zone's master. These 9 messages and the 6 clearing ones make 15.
std::string MpeLayout(const char* rangeHex)
{
    return kClearAllZones + ", B0 64 06, B0 65 00, B0 06 08, B1 64 00, B1 65 00, B1 06 " + rangeHex
           + ", B0 64 00, B0 65 00, B0 06 02";
}

// Legacy sends the bend range on channel 1 alone, with a zero fine part (controller 26), and then
// selects parameter 7F 7F. That is the null parameter, so a later data entry message cannot change
// the range by accident. With the clearing part this is 12 messages.
std::string LegacySetup(const char* rangeHex)
{
    return kClearAllZones + ", B0 65 00, B0 64 00, B0 06 " + rangeHex + ", B0 26 00, B0 65 7F, B0 64 7F";
}
}

TEST(MIDIOutputModule, FirstBlockResetsAllChannelsAndSendsTheMpeZoneLayout)
{
    MidiOutputRig rig;
    EXPECT_EQ(rig.Block(), Resets() + ", " + MpeLayout("30"));
    // 32 resets plus the 15 messages of the layout. The empty block that follows shows that the
    // configuration goes out once and not with each block.
    EXPECT_EQ(Count(rig.Last()), 47);
    EXPECT_EQ(rig.Block(), "");
}

TEST(MIDIOutputModule, NewVoiceThenSwitchToLegacyEndsHeldNotesInTheSameBlock)
{
    MidiOutputRig rig;
    rig.Block();
    Start(rig.source, 1001, 60.3f, 90.0f, 64.0f);
    // The bend comes before the note-on so that the note starts at its true pitch. With a range of
    // 48, 0.3 semitones is 0.3 / 48 * 8192 = 51 steps above the centre 8192, giving 8243, or 33 40
    // with the low seven bits first. Note 60 is 3C and velocity 90 is 5A.
    EXPECT_EQ(rig.Block(), "E1 33 40, D1 00, D1 40, 91 3C 5A");
    rig.module->Format().Set(0);
    // The note-off goes to channel 2 (81), where the note was started in MPE, although the format
    // is already legacy. Without it, a receiver that ignores the resets would keep the note
    // sounding.
    EXPECT_EQ(rig.Block(), Resets() + ", " + LegacySetup("30") + ", 81 3C 00");
    // The held note is not restarted in the new format.
    EXPECT_EQ(rig.Block(), "");
}

TEST(MIDIOutputModule, SettingsChangesResendTheConfiguration)
{
    MidiOutputRig rig;
    rig.Block();
    rig.module->BendRange().Set(5); // "BEND RANGE 12"
    EXPECT_EQ(rig.Block(), Resets() + ", " + MpeLayout("0C"));
    rig.module->Format().Set(0);
    EXPECT_EQ(rig.Block(), Resets() + ", " + LegacySetup("0C"));
    // 32 resets plus the 12 messages of the legacy setup.
    EXPECT_EQ(Count(rig.Last()), 44);
    // Parameter 1 at 0.5: 7.5 rounds to 8, channel 9; a channel change resets again.
    rig.host.Set(AbstractMIDIOutputModule::kChannel, 0.5);
    EXPECT_EQ(rig.Block(), Resets() + ", " + LegacySetup("0C"));
    Start(rig.source, 1001, 64.0f, 100.0f, 64.0f);
    const std::string notes = rig.Block();
    // The status byte holds the channel counted from zero, so channel 9 gives 98. Note 64 is 40
    // and velocity 100 is 64 in hex. The search leaves out whatever else the block sends with the
    // note.
    EXPECT_NE(notes.find("98 40 64"), std::string::npos) << notes;
}

TEST(MIDIOutputModule, OnlyTheFirstFourControllerKnobsAreSent)
{
    MidiOutputRig rig;
    rig.Block();
    for (int slot = 0; slot < AbstractMIDIOutputModule::kKnobSlots; ++slot)
    {
        // A negative binding stands for a controller number, so slot 0 gets controller 20 (hex 14)
        // and slot 4 gets 24 (hex 18). The knob value 0.5 is sent as 40, which is 63.5 rounded up
        // to 64.
        rig.module->Processor().bindings[slot].store(-(20 + slot));
        rig.host.Edit(AbstractMIDIOutputModule::kFirstKnob + slot).SetValue(0.5);
    }
    Publish(rig.host);
    Start(rig.source, 1001, 60.0f, 100.0f, 64.0f);
    const std::string block = rig.Block();
    for (const char* sent : { "B0 14 40", "B0 15 40", "B0 16 40", "B0 17 40" })
        EXPECT_NE(block.find(sent), std::string::npos) << sent << " in " << block;
    // Slots 4 and 5 would show up as controllers 24 and 25. Searching for the first two bytes
    // alone catches them whatever value they carry.
    for (const char* unsent : { "B0 18", "B0 19" })
        EXPECT_EQ(block.find(unsent), std::string::npos) << unsent << " in " << block;
}

TEST(MIDIOutputModule, SelectorsSetAndGetTheProcessorsSettings)
{
    MidiOutputRig rig;
    auto& m = *rig.module;
    // These are the defaults of a module built from empty state text, given as list positions:
    // format 2 is MPE and bend range 8 is 48 semitones. The state text test below relies on the
    // same values for settings its text leaves out.
    EXPECT_EQ(m.Format().Get(), 2);
    EXPECT_EQ(m.BendRange().Get(), 8);
    EXPECT_EQ(m.Aftertouch().Get(), 1);
    EXPECT_EQ(m.ReleasePressure().Get(), 0);

    struct Case
    {
        AbstractMIDIOutputModule::Selector& selector;
        int items;
        int pick;
        std::string text;
        // The text expected for the index just past the last item. Format and channel answer with
        // an empty string, the other three with a dash.
        std::string outside;
    } cases[] = {
        { m.Format(), 3, 1, "MIDI 1.0 MULTI-CHANNEL", "" },
        { m.Channel(), 16, 8, "CHANNEL 9", "" },
        { m.BendRange(), 9, 6, "BEND RANGE 24", "-" },
        { m.Aftertouch(), 3, 2, "AFTER TOUCH", "-" },
        { m.ReleasePressure(), 2, 1, "LIFT-OFF PRESSURE", "-" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.selector.NumItems(), c.items);
        EXPECT_EQ(c.selector.ItemText(c.pick), c.text);
        EXPECT_EQ(c.selector.ItemText(c.items), c.outside);
        c.selector.Set(c.pick);
        EXPECT_EQ(c.selector.Get(), c.pick);
    }
    EXPECT_EQ(m.BendRange().ItemText(0), "NO BENDS");
    // The selectors work on list positions while the processor holds the real values: position 6
    // of the bend ranges is stored as 24 semitones. Format 1 is stored as two flags, mpe off and
    // multiChannel on.
    EXPECT_EQ(m.Processor().bendRange.load(), 24);
    EXPECT_FALSE(m.Processor().mpe.load());
    EXPECT_TRUE(m.Processor().multiChannel.load());
    // 7 semitones is not one of the nine ranges on offer, so the selector reports position 0,
    // although the processor still holds 7.
    m.Processor().bendRange.store(7);
    EXPECT_EQ(m.BendRange().Get(), 0);
}

TEST(MIDIOutputModule, StateTextClampsAndRoundTrips)
{
    struct Case
    {
        const char* state;
        // Expected values after loading. A setting the text does not name keeps its default: 48
        // semitones, pressure mode 1, channel 1, format 2. Out of range values move to the nearest
        // limit, so 60 becomes 48, -1 becomes 0 and channel 0 becomes 1. A bend range that is not
        // a number reads as 0. In the last case the bend range after the nested block must still
        // be found.
        int bendRange, pressureMode, channel, format;
    } cases[] = {
        { "bendrange : 60\n", 48, 1, 1, 2 },
        { "channelpressure : -1\n", 48, 0, 1, 2 },
        { "mode : legacy\nmidi channel : 0\n", 48, 1, 1, 0 },
        { "mode : legacy\nmidi channel : 16\n", 48, 1, 16, 0 },
        { "mode : multichannel\nbendrange : x\n", 0, 1, 1, 1 },
        { "mode : legacy\nmidi channel : Cable\n{\nhost : 3\nparameter : 1\n}\nbendrange : 12\n", 12, 1, 1, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        MidiOutputRig rig(c.state);
        auto& m = *rig.module;
        EXPECT_EQ(m.Processor().bendRange.load(), c.bendRange);
        EXPECT_EQ(m.Processor().pressureMode.load(), c.pressureMode);
        // The selector counts channels from 0, the state text from 1.
        EXPECT_EQ(m.Channel().Get() + 1, c.channel);
        EXPECT_EQ(m.Format().Get(), c.format);
    }

    MidiOutputRig rig("mode : legacy\nbendrange : 12\nchannelpressure : 2\nmidi channel : 5\n");
    rig.module->AssignCC(1, 74);
    rig.module->AssignParameter(2, 0, "", 0.3f); // a knob without label is not stored
    ByteBuffer writer;
    ASSERT_TRUE(rig.module->Save(writer, nullptr));
    const std::string text = effect_tests::TrimmedLines(note_tests::Text(writer));
    // The settings at the head of the text are compared exactly, up to the first "enable". The
    // knobs come later and are searched for separately.
    EXPECT_EQ(text.substr(0, text.find("enable")),
              "mode : legacy\nbendrange : 12\nchannelpressure : 2\nmidi channel : 5\n");
    EXPECT_NE(text.find("   knob1 : Knob\n   {\n      cc : 74\n      label : \"CC 74\"\n      value : 0.50\n   }"), std::string::npos)
        << text;

    // Loading the saved text into a second module proves that the text alone carries the settings:
    // channel 5 comes back as position 4, controller 74 as binding -74, and the knob without a
    // label stays absent.
    MidiOutputRig again(text);
    EXPECT_EQ(again.module->Format().Get(), 0);
    EXPECT_EQ(again.module->Channel().Get(), 4);
    EXPECT_EQ(again.module->Binding(1), -74);
    EXPECT_EQ(again.module->KnobLabel(1), "CC 74");
    EXPECT_FALSE(again.module->HasKnob(2));
}

TEST(MIDIOutputModule, WithoutPortsTheMidiGoesToTheEngineQueueAndTheAudioIsSilent)
{
    MidiOutputRig rig;
    EXPECT_TRUE(rig.module->OpenPortNames().empty());
    rig.Block();
    EXPECT_EQ(rig.Drained(), Resets() + ", " + MpeLayout("30"));

    SignalBuffer audio(128);
    StereoBlock* s = audio.AsStereo();
    // The buffer starts out non-zero so that the zeros checked below must come from ProcessAudio.
    for (int i = 0; i < 128; ++i)
        s->left[i] = s->right[i] = 0.5f;
    rig.module->ProcessFrame(&rig.source.frame);
    rig.module->ProcessAudio(audio, &rig.source.frame);
    s = audio.AsStereo();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(s->left[i] + s->right[i], 0.0f) << i;
    audio.Clear();
}

TEST(MIDIOutputModule, LoopbackPortsOpenByDefaultAndOwnPortsAreNeverListed)
{
    MidiOutputRig none("", { "LoopMidix", "Strandel 3 Out", "Microsoft GS Wavetable" });
    // The list starts with the entry for no output and leaves out the module's own port and the
    // Microsoft synthesizer. "LoopMidix" is listed but not opened by default, unlike "LoopMidi x"
    // below.
    EXPECT_EQ(none.module->PortNames(), (std::vector<std::string> { "No MIDI Output", "LoopMidix" }));
    EXPECT_TRUE(none.module->OpenPortNames().empty());

    MidiOutputRig rig("", { "Synth A", "LoopMidi x", "LoopMidi x", "LoopBe 1" });
    EXPECT_EQ(rig.module->SelectedPort(), "LoopMidi x");
    // Two ports of one name are both fed.
    EXPECT_EQ(rig.module->OpenPortNames(), (std::vector<std::string> { "LoopMidi x", "LoopMidi x" }));
    rig.Block();
    // Ports are written by the sender on its own thread, so the test has to wait before it looks
    // at what was sent. The whole first block arrives as one send per port, which makes two.
    ASSERT_TRUE(rig.module->WaitUntilSent(5000));
    EXPECT_EQ(rig.ports.sent.size(), 2u);
    EXPECT_EQ(rig.Drained(), "");
    EXPECT_TRUE(rig.module->Activity());

    rig.module->SelectPort("No MIDI Output");
    EXPECT_TRUE(rig.module->OpenPortNames().empty());
    Start(rig.source, 1001, 60.0f, 90.0f, 64.0f);
    rig.Block();
    ASSERT_TRUE(rig.module->WaitUntilSent(5000));
    // Still the two sends from before: with no port selected, the new note goes to the engine's
    // queue instead.
    EXPECT_EQ(rig.ports.sent.size(), 2u);
    EXPECT_NE(rig.Drained().find("91 3C 5A"), std::string::npos);
}

TEST(MIDIOutputModule, PluginHostsGetNoPortList)
{
    NoteHost host;
    host.hostInfo.hostKind = HostInfo::vst3;
    VoderirEngine engine { nullptr };
    FakePorts ports;
    // A name that would be opened by default in the standalone case, so the empty result comes
    // from the host kind and not from a lack of suitable ports.
    ports.names = { "LoopMidi x" };
    const StateText text("");
    MIDIOutputModule module(host, engine, text.Data(), ports);
    EXPECT_FALSE(module.HasPortList());
    EXPECT_TRUE(module.OpenPortNames().empty());
}

TEST(MIDIOutputModule, ARefreshedDeviceListRenamesThePortsButReopensNothing)
{
    MidiOutputRig rig("", { "LoopMidi x" });
    rig.ports.names = { "Synth B", "LoopMidi y", "Strandel 3 Out" };
    rig.module->RefreshOutputDevices();
    // The list follows the new names, again without the module's own port. The open port and the
    // selection stay on "LoopMidi x" even though the list no longer has it, so a refresh does not
    // cut off running output.
    EXPECT_EQ(rig.module->PortNames(), (std::vector<std::string> { "No MIDI Output", "Synth B", "LoopMidi y" }));
    EXPECT_EQ(rig.module->OpenPortNames(), (std::vector<std::string> { "LoopMidi x" }));
    EXPECT_EQ(rig.module->SelectedPort(), "LoopMidi x");
}

// The render thread assigns knobs while a save reads their labels on another thread: every saved
// label is one that was assigned, whole.
TEST(MIDIOutputModule, KnobLabelsAssignedWhileAPatchIsSaved)
{
    MidiOutputRig rig;
    std::atomic<bool> done { false };
    std::thread render([&] {
        for (int i = 0; i < 300; ++i)
        {
            const std::string name = "Filter cutoff of the long-named parameter " + std::to_string(i % 7);
            rig.module->AssignParameter(i % 3, i % 7, name.c_str(), 0.5f);
            rig.module->AssignCC(3, 1 + i % 100);
        }
        done = true;
    });
    int saves = 0;
    // At least three saves are made even if the other thread finishes first. The checks below then
    // do not depend on how the threads are scheduled.
    while (!done.load() || saves < 3)
    {
        ByteBuffer writer;
        ASSERT_TRUE(rig.module->Save(writer, nullptr));
        const std::string text = note_tests::Text(writer);
        // The search text is 9 characters long, so a label starts at at + 9 and runs to the next
        // quote.
        for (size_t at = text.find("label : \""); at != std::string::npos; at = text.find("label : \"", at + 1))
        {
            const size_t end = text.find('"', at + 9);
            ASSERT_NE(end, std::string::npos);
            const std::string label = text.substr(at + 9, end - at - 9);
            EXPECT_TRUE(label.rfind("Filter cutoff of the long-named parameter ", 0) == 0 || label.rfind("CC ", 0) == 0)
                << label;
        }
        ++saves;
    }
    render.join();
    EXPECT_EQ(rig.module->KnobLabel(0).rfind("Filter cutoff", 0), 0u);
    EXPECT_TRUE(rig.module->HasKnob(3));
}

namespace
{
// A port's stream of notes: how many began, and those whose on and off do not pair up in order
// (an off before its on, or an on that never ends).
struct NoteStream
{
    int ons = 0;
    std::vector<std::string> unpaired;
};

// Takes the sends of a single port, each written as a port name, ": " and messages separated by ",
// ". The port name is not part of the key, so notes of several ports would be mixed up.
NoteStream ReadNotes(const std::vector<std::string>& sends)
{
    std::map<std::string, int> open; // "channel note" -> ons not yet ended
    NoteStream stream;
    auto& unpaired = stream.unpaired;
    for (const auto& send : sends)
    {
        // The added separator lets the loop find the last message in the same way as the others.
        std::string bytes = send.substr(send.find(": ") + 2) + ", ";
        for (size_t at = 0, next = 0; (next = bytes.find(", ", at)) != std::string::npos; at = next + 2)
        {
            const std::string m = bytes.substr(at, next - at);
            // Three bytes in hex with spaces take 8 characters. Shorter messages such as the
            // channel pressure "D1 40" are skipped, since they cannot be notes.
            if (m.size() != 8)
                continue;
            const int status = std::stoi(m.substr(0, 2), nullptr, 16) & 0xf0;
            // For "91 3C 5A" the key is "1 3C", so the same note on two channels is counted apart.
            // A note-on with velocity 00 counts as a note-off, as the MIDI standard has it.
            const std::string key = m.substr(1, 1) + " " + m.substr(3, 2);
            const bool on = status == 0x90 && m.substr(6, 2) != "00";
            const bool off = status == 0x80 || (status == 0x90 && m.substr(6, 2) == "00");
            if (on)
            {
                ++open[key];
                ++stream.ons;
            }
            // The count is tested before it is lowered, so an off that finds no open note is
            // reported.
            if (off && open[key]-- <= 0)
                unpaired.push_back("off before its on " + key);
        }
    }
    for (const auto& [key, n] : open)
        if (n > 0)
            unpaired.push_back("never ended " + key);
    return stream;
}
}

// Notes through an open port: the blocks only queue them, the module's sender sends every one to
// the port in order, and no send happens on the thread that runs the blocks.
TEST(MIDIOutputModule, PortsAreWrittenInOrderByTheSenderNeverByTheBlocks)
{
    MidiOutputRig rig("", { "LoopMidi x" });
    ASSERT_EQ(rig.module->OpenPortNames(), (std::vector<std::string> { "LoopMidi x" }));
    // The fake ports compare the sending thread with this one and count the sends made from it.
    rig.ports.blockThread = std::this_thread::get_id();
    int id = 2001;
    for (int b = 0; b < 2000; ++b)
    {
        // A voice starts every seventh block and the first live voice is ended four blocks later.
        // Over 2000 blocks that is 286 starts, comfortably above the 200 note-ons asked for below.
        if (b % 7 == 0)
            Start(rig.source, id++, 48.0f + float(b % 24), 90.0f, 64.0f);
        if (b % 7 == 4 && rig.source.frame.voices.LiveCount() > 0)
            rig.source.End(rig.source.frame.voices.voices[0].id);
        rig.Block();
    }
    // Any voice still held is removed and further blocks run, so that its note-off is queued
    // before the wait. Otherwise ReadNotes would report it as never ended.
    rig.source.frame.voices.Clear();
    rig.Block();
    rig.Block();
    ASSERT_TRUE(rig.module->WaitUntilSent(10000));
    EXPECT_EQ(rig.ports.sentFromBlockThread.load(), 0);
    EXPECT_EQ(rig.Drained(), "") << "nothing went to the engine's queue";
    const NoteStream notes = ReadNotes(rig.ports.sent);
    EXPECT_GT(notes.ons, 200);
    EXPECT_EQ(notes.unpaired, std::vector<std::string> {});
    EXPECT_EQ(rig.module->GetDroppedForFullQueue(), 0);
}

// A block of 10,000 events and SysEx too long for the queue: what does not fit is dropped and
// counted, with a notice, and the rest still goes out.
TEST(MIDIOutputModule, AFloodedBlockDropsWhatTheQueueCannotHoldAndSaysSo)
{
    MidiOutputRig rig("", { "LoopMidi x" });
    juce::MidiBuffer flood;
    for (int i = 0; i < 10000; ++i)
        flood.addEvent(juce::MidiMessage::controllerEvent(1, 20, i % 128), i % 128);
    const std::vector<juce::uint8> sysex = { 0xf0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xf7 };
    flood.addEvent(sysex.data(), int(sysex.size()), 5);
    SignalBuffer audio(128);
    juce::MidiBuffer out;
    // The flood is handed straight to DeliverMIDI and no ordinary block is run, so no reset or
    // setup messages disturb the count of 30,000 below.
    for (int b = 0; b < 3; ++b)
        rig.module->DeliverMIDI(audio, rig.source.frame, flood, out);
    audio.Clear();
    ASSERT_TRUE(rig.module->WaitUntilSent(10000));
    // One SysEx of 11 bytes in each of the three blocks. They are counted here and not among the
    // messages dropped for a full queue.
    EXPECT_EQ(rig.module->GetDroppedTooLong(), 3);
    // Every controller either went out or was counted (the sender drains between the blocks).
    int sentMessages = 0;
    for (const auto& send : rig.ports.sent)
        for (size_t at = send.find(": "); at != std::string::npos; at = send.find(", ", at + 1))
            ++sentMessages;
    const int dropped = rig.module->GetDroppedForFullQueue();
    EXPECT_GT(dropped, 0);
    EXPECT_GT(sentMessages, 0);
    EXPECT_EQ(dropped + sentMessages, 3 * 10000);
    bool told = false;
    AudioNotice notice;
    // The queue is emptied to the end, and told stays true once the notice is found, whatever
    // other notices come before or after it.
    while (rig.engine.GetNoticeQueue().Pop(notice))
        told = told || notice.code == int32_t(AudioNoticeCode::midiOutputDropped);
    EXPECT_TRUE(told);
}
