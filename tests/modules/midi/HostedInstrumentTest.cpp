// A real VST3 instrument ("Tone Recorder", built by the test tree) in a rack slot, loaded the way
// a patch loads any plug-in: through the factory, on a loading thread, and back from a saved patch.
#include "instrument/ToneRecorderReport.h"

#include "MidiOutputRig.h"

#include "app/StrandelInterface.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/midi/ExternalVSTModule.h"
#include "modules/midi/ExternalVSTProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace midi_tests;

namespace
{
// The loading thread, the accessors, SetMix and the saved layout all use this one slot, so they
// meet the same module.
constexpr int kSlot = 6;

// Reads what the instrument recorded through a function its library exports. The result is a
// reference to the instrument's own record, so one taken early also shows later blocks. After
// another instance is loaded, call this again.
const ToneRecorderReport& Report()
{
    // Static, so the library stays open as long as references into it may be in use.
    static juce::DynamicLibrary library(STRANDEL_TONE_RECORDER_LIBRARY); // the copy the host loaded
    auto latest = reinterpret_cast<ToneRecorderReportFunction>(library.getFunction("ToneRecorderLatestReport"));
    static const ToneRecorderReport none;
    // Without the exported function an empty report is returned, and the tests fail on its values
    // instead of crashing.
    return latest != nullptr ? *latest() : none;
}

// Returns a copy, since the array that owns the found types dies here. If the bundle holds no
// plug-in the description is empty, which the first test checks by its name.
juce::PluginDescription ToneRecorderDescription()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, juce::File(STRANDEL_TONE_RECORDER_BUNDLE).getFullPathName());
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

// Builds the slot's module on a thread of its own while this (the message) thread keeps
// dispatching, as a patch load does.
class LoadingThread : public juce::Thread
{
public:
    LoadingThread(StrandelInterface& i, const std::string& t) : juce::Thread("loadpatchthread"), itf(i), type(t) {}
    // The error text is written on this thread, so it may be read only after the thread has ended.
    void run() override { itf.CreateModule(error, kSlot, type, {}, false); }

    StrandelInterface& itf;
    std::string type, error;
};

struct InstrumentRack
{
    StrandelInterface itf { "Strandel 3", "3.0.50", false, 0, {}, 0, {} };
    juce::PluginDescription description = ToneRecorderDescription();
    FrameSource source;

    // The factory looks the instrument up by name in this list, so it must be there before a
    // module is created or a patch loaded.
    InstrumentRack() { itf.GetEngine().GetPluginList(0).addType(description); }

    VoderirPlayer& Player() { return *itf.GetEngine().GetPlayer(0); }
    std::shared_ptr<ExternalVSTProcessor> Processor()
    {
        // Gives null when the slot holds some other processor. Module() and Block() use the result
        // unchecked, so a test must have loaded the instrument first.
        return std::dynamic_pointer_cast<ExternalVSTProcessor>(Player().GetPluginManager(kSlot)->GetProcessor());
    }
    ExternalVSTModule& Module() { return *static_cast<ExternalVSTModule*>(Processor()->GetModule()); }

    std::string LoadOnAThread()
    {
        LoadingThread loader(itf, description.name.toStdString());
        loader.startThread();
        // Preparing a VST3 plug-in needs the message thread, so this loop has to dispatch while it
        // waits for the loader.
        while (loader.isThreadRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return loader.error;
    }
    void SetMix(double mix)
    {
        // The value is set first, then committed, and the processing table is refreshed last so
        // that the player works with the new mix.
        itf.GetHostModuleAPI()->GetRenderModulations(kSlot)[AbstractMIDIOutputModule::kSwitch].SetValue(mix);
        itf.GetHostModuleAPI()->CommitModulations();
        Player().RefreshProcessingTable();
    }
    // One rack block of a constant dry signal; the left channel afterwards.
    std::vector<float> Block(float dry)
    {
        auto p = Processor();
        SignalBuffer audio(128);
        StereoBlock* s = audio.AsStereo();
        std::fill(std::begin(s->left), std::end(s->left), dry);
        std::fill(std::begin(s->right), std::end(s->right), dry);
        const VoderirFrame* frame = p->ProcessFrame(&source.frame);
        p->ProcessAudio(audio, frame);
        source.Age();
        // Copied out before Clear, because the pointer leads into the buffer itself.
        std::vector<float> left(audio.AsStereo()->left, audio.AsStereo()->left + 128);
        audio.Clear();
        return left;
    }
};

// Formats three bytes and cuts the text to the message's size: 3 bytes keep 3 * 3 - 1 = 8
// characters, 2 bytes keep 5. The size must be at least 1; of longer messages only the first three
// bytes show.
std::string Hex(const ToneRecorderReport::Message& m)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", m.bytes[0], m.bytes[1], m.bytes[2]);
    return std::string(text, size_t(std::min(m.size, 3) * 3 - 1));
}

std::vector<std::string> MessagesOfBlock(const ToneRecorderReport& r, int block)
{
    std::vector<std::string> list;
    for (int i = 0; i < r.messages; ++i)
        if (r.message[i].block == block)
            list.push_back(Hex(r.message[i]));
    return list;
}

// Searching the list leaves the tests free of the order of messages and of any others sent in the
// same block.
bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}
} // namespace

TEST(HostedInstrument, BuiltOnALoadingThreadItIsPreparedOnTheMessageThread)
{
    InstrumentRack rack;
    ASSERT_TRUE(rack.description.name.isNotEmpty()) << "the test instrument was not found";
    EXPECT_EQ(rack.LoadOnAThread(), "");
    ASSERT_NE(rack.Processor(), nullptr);
    EXPECT_TRUE(rack.Processor()->IsPluginPrepared());
    EXPECT_EQ(rack.Player().GetSlotInfo(kSlot)->name, "Tone Recorder");

    const auto& r = Report();
    // The report holds the thread id as a plain integer, so both sides are compared in that form.
    EXPECT_EQ(r.prepareThread, reinterpret_cast<uintptr_t>(juce::Thread::getCurrentThreadId()));
    EXPECT_EQ(r.preparedRate, ExternalVSTProcessor::kFallbackRate); // the engine has no rate yet
    EXPECT_EQ(r.preparedBlockSize, 128);
}

TEST(HostedInstrument, PlaysTheTranslatedNotesMixedByTheMainSwitch)
{
    InstrumentRack rack;
    ASSERT_EQ(rack.LoadOnAThread(), "");
    // Fixes the rate at 48000, which the expected tone below is computed with.
    rack.Processor()->SetSampleRate(48000, 128);
    rack.SetMix(0.5);

    Start(rack.source, 1001, 60.3f, 90.0f, 64.0f);
    const auto first = rack.Block(0.2f);
    const auto& r = Report();
    ASSERT_GE(r.blocks, 1);
    const auto block0 = MessagesOfBlock(r, 0);
    // Note-on on channel 2 for note 60 (3C) with velocity 90 (5A). The 0.3 left over from pitch
    // 60.3 travels as pitch bend.
    EXPECT_TRUE(Contains(block0, "91 3C 5A")) << ::testing::PrintToString(block0);
    // The bend bytes give 64 * 128 + 51 = 8243, which is 51 above the centre of 8192. With a range
    // of 48 semitones, 0.3 / 48 * 8192 is 51.2, rounded to 51.
    EXPECT_TRUE(Contains(block0, "E1 33 40")) << ::testing::PrintToString(block0);

    // Half dry, half the instrument's tone for note 60 from its note-on.
    const double step = 2.0 * juce::MathConstants<double>::pi * juce::MidiMessage::getMidiNoteInHertz(60) / 48000.0;
    // Sample 0 expects just the dry 0.1, as the sine starts at zero; the later samples then prove
    // that the tone began at the very start of the block.
    for (int i : { 0, 1, 17, 127 })
        EXPECT_NEAR(first[size_t(i)], 0.5 * 0.2 + 0.5 * kToneRecorderAmplitude * std::sin(step * i), 1e-5) << i;

    rack.source.End(1001);
    rack.Block(0.2f);
    EXPECT_TRUE(Contains(MessagesOfBlock(r, 1), "81 3C 00")) << ::testing::PrintToString(MessagesOfBlock(r, 1));
    // The note-off went out in the block before, so this is the first block that is silent from
    // end to end.
    const auto silent = rack.Block(0.2f);
    EXPECT_NEAR(silent[5], 0.1, 1e-6); // no note: the tone is silent, the dry half stays
}

TEST(HostedInstrument, ProgramChangesLandBetweenBlocksAndTheStateComesBackFromAPatch)
{
    // Declared outside the inner scope, so the path outlives the first rack, which is gone before
    // the patch is loaded.
    juce::File file;
    {
        InstrumentRack rack;
        ASSERT_EQ(rack.LoadOnAThread(), "");
        rack.Processor()->SetSampleRate(48000, 128);
        // A block before the choice records the starting program as 0, so the 2 seen later must
        // come from ChooseProgram.
        rack.Block(0.0f);
        rack.Module().ChooseProgram(2);
        for (int i = 0; i < 4; ++i)
        {
            rack.Block(0.0f);
            // The program change is carried out on the message thread, so it gets time to dispatch
            // between the blocks.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
        const auto& r = Report();
        EXPECT_EQ(r.programAtBlock[0], 0);
        EXPECT_EQ(r.programAtBlock[r.blocks - 1], 2);
        EXPECT_EQ(r.programChangesDuringBlocks, 0);

        RackLayoutNode root;
        // The slot's host id is entered in the rack layout before saving, so the saved layout
        // refers to the instrument.
        root.InsertChild(0).InsertChild(0).SetValue(rack.Player().GetSlotInfo(kSlot)->hostId.load());
        rack.Player().GetLayout().CopyFrom(root);
        file = rack.itf.GetPatchesFolder().getChildFile("Tone Patch.patch");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(rack.itf.SavePatchFile(file));
    }
    InstrumentRack fresh;
    std::string error;
    ASSERT_TRUE(fresh.itf.LoadPatch("Tone Patch.patch", error)) << error;
    EXPECT_EQ(error, "");
    ASSERT_NE(fresh.Processor(), nullptr);
    fresh.Block(0.0f);
    // Report() is asked again because the newest instance is now the reloaded one. Nobody chose a
    // program in this rack, so the 2 in its first block can come only from the patch.
    EXPECT_EQ(Report().programAtBlock[0], 2);
}
