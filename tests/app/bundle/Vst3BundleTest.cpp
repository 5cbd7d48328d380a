#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in finds its data folder below HOME: a fresh one for this program, set before the
// plug-in is first loaded.
#include "modules/framework/TemporaryHomeEnvironment.h"

#include <gtest/gtest.h>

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
