// A hosted plug-in played from the note frame: its MIDI, its audio mix, its programs and its state
// in patches, with a plug-in double that records what it is given.
#include "MidiOutputRig.h"
#include "RecordingPlugin.h"

#include "app/ByteBuffer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/midi/ExternalVSTModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using namespace midi_tests;

namespace
{
struct PatchHost : NoteHost
{
};

// The module gets the plug-in by raw pointer and the host by reference. Both are declared before
// it, so they are built first and outlive it when the rig is destroyed.
struct HostedRig
{
    PatchHost host;
    RecordingPlugin plugin;
    std::unique_ptr<ExternalVSTModule> module;
    FrameSource source;

    explicit HostedRig(int channels = 2, const std::string& state = "") : plugin(channels)
    {
        const StateText text(state);
        module = std::make_unique<ExternalVSTModule>(host, &plugin, channels, channels, true, true, text.Data());
        module->SetSampleRate(false, 44100, 128);
        Publish(host);
    }
    // One block of a constant dry signal; the left channel's first sample afterwards.
    float Block(float dry = 0.25f)
    {
        // The block is 128 samples long, as announced to the module in SetSampleRate.
        SignalBuffer audio(128);
        StereoBlock* s = audio.AsStereo();
        for (int i = 0; i < 128; ++i)
            s->left[i] = s->right[i] = dry;
        // The frame goes in before the audio, so a note started in the source reaches the plug-in
        // within this same block.
        module->ProcessFrame(&source.frame);
        module->ProcessAudio(audio, &source.frame);
        // The sample is copied out before Clear, and the source ages only once both calls have
        // used its frame.
        const float first = audio.AsStereo()->left[0];
        audio.Clear();
        source.Age();
        return first;
    }
    // A null tree asks for a patch that stands alone, so state can only go inline; with a tree it
    // can be written as a file.
    std::string Saved(FileTree* resources)
    {
        ByteBuffer writer;
        module->Save(writer, resources);
        return effect_tests::TrimmedLines(note_tests::Text(writer));
    }
};

// The values wrap at 256: index 36 gives 253 and index 37 gives 260, stored as 4. Neighbouring
// bytes differ, so a shifted or shortened state does not compare equal.
juce::MemoryBlock Bytes(int n)
{
    juce::MemoryBlock b { size_t(n), false };
    for (int i = 0; i < n; ++i)
        static_cast<uint8_t*>(b.getData())[i] = uint8_t(i * 7 + 1);
    return b;
}
}

TEST(ExternalVSTModule, ThePluginGetsTheTranslatedMidiAndIsMixedByTheMainSwitch)
{
    HostedRig rig;
    Start(rig.source, 1001, 60.3f, 90.0f, 64.0f);
    // The dry signal is 0.25, so a result of 1.0 can only be the plug-in's own output.
    EXPECT_FLOAT_EQ(rig.Block(0.25f), 1.0f); // main switch 1: all processed
    // The note-on comes last, after 50 other messages, and the pitch 60.3 arrives as note 60.
    ASSERT_EQ(rig.plugin.received.size(), 51u);
    EXPECT_TRUE(rig.plugin.received.back().isNoteOn());
    EXPECT_EQ(rig.plugin.received.back().getNoteNumber(), 60);
    EXPECT_EQ(rig.plugin.channelsSeen, 2);

    rig.host.Set(AbstractMIDIOutputModule::kSwitch, 0.5);
    // Half dry and half processed: 0.125 + 0.5 = 0.625.
    EXPECT_FLOAT_EQ(rig.Block(0.25f), 0.5f * 0.25f + 0.5f * 1.0f);
}

TEST(ExternalVSTModule, ChannelCountsDecideHowThePluginRuns)
{
    HostedRig mono(1);
    mono.host.Set(AbstractMIDIOutputModule::kSwitch, 0.5);
    SignalBuffer audio(128);
    MonoBlock* m = audio.AsMono();
    std::fill(std::begin(m->samples), std::end(m->samples), 0.5f);
    mono.module->ProcessFrame(&mono.source.frame);
    mono.module->ProcessAudio(audio, &mono.source.frame);
    EXPECT_EQ(mono.plugin.channelsSeen, 1);
    // The same even mix on one channel: 0.5 * 0.5 + 0.5 * 1.0 = 0.75.
    EXPECT_FLOAT_EQ(audio.AsMono()->samples[5], 0.75f);
    audio.Clear();

    // The block passed in is stereo, yet the plug-in must still see all six of its channels.
    HostedRig six(6);
    six.Block();
    EXPECT_EQ(six.plugin.channelsSeen, 6);
}

TEST(ExternalVSTModule, ProgramChangesLandAtTheStartOfTheNextBlock)
{
    HostedRig rig;
    rig.Block();
    rig.module->ChooseProgram(2);
    // Choosing only notes the request; the plug-in keeps program 0 until the next block begins.
    EXPECT_EQ(rig.plugin.program, 0);
    rig.Block();
    rig.module->ChooseProgram(7); // no such program
    rig.Block();
    // One entry per block: 0 before the choice, 2 after it, and still 2 because program 7 is
    // refused.
    EXPECT_EQ(rig.plugin.programAtBlock, (std::vector<int> { 0, 2, 2 }));
}

TEST(ExternalVSTModule, StateInlineUpToOneHundredBytesOrAsAFileInTheArchive)
{
    HostedRig rig;
    // One byte over the inline limit and no archive to hold it: the state line is left out and the
    // host is told why.
    rig.plugin.state = Bytes(101);
    EXPECT_EQ(rig.Saved(nullptr).find("state"), std::string::npos);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0], "Cannot share patch which contains external plugins");

    rig.plugin.state = Bytes(100);
    const std::string inline100 = rig.Saved(nullptr);
    // The inline form starts with the byte count and a dot, followed by the encoded bytes.
    const auto at = inline100.find("state : \"100.");
    ASSERT_NE(at, std::string::npos) << inline100;
    HostedRig back(2, inline100);
    EXPECT_EQ(back.plugin.state, Bytes(100));

    ArchiveFileTree archive;
    rig.plugin.state = Bytes(5000);
    const std::string text = rig.Saved(&archive);
    const std::string line = "state : \"" + rig.module->StateFileName() + "\"";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // This rig starts without state; its module is then replaced by one that reads the file named
    // in the text from the same archive.
    HostedRig restored;
    const StateText state(text);
    restored.module = std::make_unique<ExternalVSTModule>(restored.host, &restored.plugin, 2, 2, true, true, state.Data(&archive));
    EXPECT_EQ(restored.plugin.state, Bytes(5000));
}

TEST(ExternalVSTModule, BadStateValuesAreIgnoredOrReported)
{
    ArchiveFileTree archive;
    // This file exists under its bare name, so a loader that merely stripped the folders from a
    // path would find it and load "abc".
    archive.WriteFile("plugin 3.bin", "abc", 3);
    const char* states[] = {
        "state : \"../plugin 3.bin\"\n", "state : \"a/plugin 3.bin\"\n", "state : \"a\\\\plugin 3.bin\"\n",
        "state : \"12.@@@@\"\n",         "state : \"99999999999.AAA\"\n", "state : plugin\n",
        "state : \"missing.bin\"\n",
    };
    for (const char* s : states)
    {
        SCOPED_TRACE(s);
        HostedRig rig;
        // Set after the rig is built, so only the second module could change it. The bytes 1, 8,
        // 15 differ from "abc", which makes a wrongly loaded file show.
        rig.plugin.state = Bytes(3);
        const StateText text(s);
        rig.module = std::make_unique<ExternalVSTModule>(rig.host, &rig.plugin, 2, 2, true, true, text.Data(&archive));
        EXPECT_EQ(rig.plugin.state, Bytes(3));
    }
}

TEST(ExternalVSTModule, KnobBindingsRoundTripThroughTheStateText)
{
    HostedRig rig;
    // The scale 1.5 is expected back as 1.0.
    rig.module->AssignParameter(0, 0, "Cutoff", 1.5f);
    rig.module->AssignCC(3, 11);
    // Controllers are stored negated, as 11 becomes -11 below. Controller 0 would be 0, the same
    // as parameter 0.
    rig.module->AssignCC(1, 0);       // out of range: ignored
    // A parameter of -1 would likewise read as controller 1, so knob 2 must stay unbound.
    rig.module->AssignParameter(2, -1, "x", 0.5f);
    const std::string text = rig.Saved(nullptr);
    HostedRig back(2, text);
    EXPECT_EQ(back.module->Binding(0), 0);
    EXPECT_EQ(back.module->KnobLabel(0), "Cutoff");
    EXPECT_FLOAT_EQ(back.host.Edit(AbstractMIDIOutputModule::kFirstKnob).scale, 1.0f);
    EXPECT_EQ(back.module->Binding(3), -11);
    EXPECT_FALSE(back.module->HasKnob(1));
    EXPECT_FALSE(back.module->HasKnob(2));
    EXPECT_EQ(back.module->Binding(2), AbstractMIDIOutputModule::kUnbound);
}
