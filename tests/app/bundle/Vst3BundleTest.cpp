#include "BundleHost.h"

#include "app/ByteBuffer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/TemporaryHomeEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in finds its data folder below HOME: a fresh one for this program, set before the
// plug-in is first loaded.
#include "modules/framework/TemporaryHomeEnvironment.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <zstd.h>

using namespace bundle_host;

namespace
{
juce::File DataFolder() { return TemporaryHomeEnvironment::Home().getChildFile(".config/Velmora"); }
} // namespace

TEST(Vst3Bundle, LoadsInAHostWithItsIdentity)
{
    const juce::File bundle(juce::File(STRANDEL_VST3_BUNDLE).getFullPathName());
    ASSERT_TRUE(bundle.isDirectory()) << bundle.getFullPathName();
    ASSERT_EQ(bundle.getFileName(), "Strandel 3.vst3");

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    ASSERT_EQ(types.size(), 1);
    const auto& d = *types[0];
    EXPECT_EQ(d.name, "Strandel 3");
    EXPECT_EQ(d.manufacturerName, "Velmora");
    EXPECT_EQ(d.version, "3.0.50");
    EXPECT_EQ(d.category, "Fx|Analyzer");
    EXPECT_FALSE(d.isInstrument);

    juce::String error;
    auto instance = format.createInstanceFromDescription(d, 44100, 256, error);
    ASSERT_NE(instance, nullptr) << error;
    EXPECT_EQ(instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(instance->getBusCount(true), 1);
    EXPECT_EQ(instance->getBusCount(false), 1);
    EXPECT_TRUE(instance->acceptsMidi());
    EXPECT_TRUE(instance->producesMidi());

    // A host block runs through the loaded plug-in.
    instance->prepareToPlay(44100, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock(buffer, midi);
    instance->releaseResources();
}

namespace
{
std::unique_ptr<juce::AudioPluginInstance> Instance(juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, juce::File(STRANDEL_VST3_BUNDLE).getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], 44100, 256, error);
    if (instance != nullptr)
        instance->prepareToPlay(44100, 256);
    return instance;
}
} // namespace

TEST(Vst3Bundle, HostStateGivenToANewInstanceGivesTheSameRack)
{
    juce::VST3PluginFormat format;
    auto first = Instance(format);
    ASSERT_NE(first, nullptr);
    const auto state = SettledState(*first);
    ASSERT_GT(state.getSize(), 8u);

    // The host keeps the plug-in's own bytes in its state record; they start with our archive.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
    ASSERT_NE(xml, nullptr);
    const auto* component = xml->getChildByName("IComponent");
    ASSERT_NE(component, nullptr);
    juce::MemoryBlock own;
    ASSERT_TRUE(own.fromBase64Encoding(component->getAllSubText()));
    const auto frame = ZSTD_findFrameCompressedSize(own.getData(), own.getSize());
    ASSERT_FALSE(ZSTD_isError(frame));
    auto archive = OpenCompressedArchive(own.getData(), frame);
    ASSERT_NE(archive, nullptr);
    std::vector<std::string> patches;
    ASSERT_EQ(archive->ListFiles(patches, false, ".patch"), 1);
    ByteBuffer text;
    archive->ReadFile(patches[0], text);
    const auto name = patches[0].substr(0, patches[0].size() - 6);
    EXPECT_EQ(text.ToString().rfind("\"" + name + "\" : Patch\n{\n   host 34 : ", 0), 0u) << text.ToString();

    auto second = Instance(format);
    ASSERT_NE(second, nullptr);
    second->setStateInformation(state.getData(), int(state.getSize()));
    EXPECT_EQ(PatchOf(SettledState(*second, &state)), PatchOf(state));

    // A patch of another name in the same record: the new instance takes that patch.
    const std::string songText = "\"Song\" : Patch\n{\n   host 34 : None\n   {\n   }\n}";
    const auto changed = StateWithPatch(state, "Song", songText);
    ASSERT_GT(changed.getSize(), 0u);
    auto third = Instance(format);
    ASSERT_NE(third, nullptr);
    third->setStateInformation(changed.getData(), int(changed.getSize()));
    const auto taken = PatchOf(SettledState(*third, &changed));
    EXPECT_EQ(taken.first, "Song.patch");
    // The MIDI Control module stays in slot 32 through every patch change, and the writer adds its
    // block after the layout: the same block the first instance saved (its other modules, the
    // keyboard in slot 33 among them, went with its patch).
    const auto ownText = PatchOf(state).second;
    const auto controlBlock = ownText.find("   host 32 : MIDI Control\n");
    ASSERT_NE(controlBlock, std::string::npos) << ownText;
    const auto nextBlock = ownText.find("\n   host ", controlBlock);
    const auto block = ownText.substr(controlBlock, nextBlock == std::string::npos ? ownText.size() - 1 - controlBlock
                                                                                   : nextBlock + 1 - controlBlock);
    EXPECT_EQ(taken.second, songText.substr(0, songText.size() - 1) + block + "}");
    third->releaseResources();
    second->releaseResources();
    first->releaseResources();
}

TEST(Vst3Bundle, AnInstanceLogsToItsOwnFileAndSavesItsPreferencesWhenDeleted)
{
    const juce::File bundle(juce::File(STRANDEL_VST3_BUNDLE).getFullPathName());
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    ASSERT_EQ(types.size(), 1);
    const auto preferences = DataFolder().getChildFile("Preferences/strandel 3.txt");
    preferences.deleteFile();

    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], 48000, 128, error);
    ASSERT_NE(instance, nullptr) << error;
    const auto log = DataFolder().getChildFile("Strandel Log VST3.txt");
    ASSERT_TRUE(log.existsAsFile()) << log.getFullPathName();
    EXPECT_TRUE(log.loadFileAsString().contains("Setup Voderir Engine"));
    EXPECT_FALSE(preferences.existsAsFile());

    instance.reset();
    ASSERT_TRUE(preferences.existsAsFile());
    EXPECT_TRUE(preferences.loadFileAsString().startsWith("strandel 3 : Strandel 3\r\n"));
    EXPECT_TRUE(log.loadFileAsString().contains("Destroying interface"));
}

TEST(Vst3Bundle, OpensAndClosesItsEditor)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display (run under xvfb-run)";
    juce::VST3PluginFormat format;
    auto instance = Instance(format);
    ASSERT_NE(instance, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_GT(editor->getWidth(), 0);
        EXPECT_GT(editor->getHeight(), 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);  // the root's timer and the server run
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    instance->releaseResources();
}

// A host's instance without state, no scan run: its first timer tick reads the plug-in lists once,
// and the log's counts show them holding the built-in rows (EFFECTS: the five effects, the six
// reached only through their rows, Backing Track and "..."; MIDI MACHINES: Gain, XY Pad and the
// rest).
TEST(Vst3Bundle, AFreshInstanceWithoutStateReadsItsPluginListsAtItsFirstTick)
{
    const juce::String line = "Plugin lists read: ";
    const int before = hosted_strandel::LogCount(line);
    juce::VST3PluginFormat format;
    auto instance = Instance(format);
    ASSERT_NE(instance, nullptr);
    for (int i = 0; i < 20 && hosted_strandel::LogCount(line) == before; ++i)
        RunMessageLoop(50);
    ASSERT_EQ(hosted_strandel::LogCount(line), before + 1) << "no lists within a second of the instance's start";
    RunMessageLoop(500);
    EXPECT_EQ(hosted_strandel::LogCount(line), before + 1) << "read once";

    const auto log = DataFolder().getChildFile("Strandel Log VST3.txt").loadFileAsString();
    const auto read = log.fromLastOccurrenceOf(line, false, false).upToFirstOccurrenceOf("\n", false, false);
    int instruments = 0, effects = 0, machines = 0;
    ASSERT_EQ(std::sscanf(read.toRawUTF8(), "%d instruments, %d effects, %d MIDI machines", &instruments, &effects, &machines), 3)
        << read;
    EXPECT_GE(instruments, 5) << "Test Synth and the four synthesis engines";
    EXPECT_GE(effects, 13);
    EXPECT_GE(machines, 20);
    instance->releaseResources();
}
