// Clean Drive and a seeded Cabinet through the built plug-in: a host's record holding them loads,
// the instance plays finite sound through them, and its own state holds both again.
#include "BundleHost.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/HostedStrandel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace hosted_strandel;

constexpr const char* kPatch = "\"Cab Song\" : Patch\n{\n"
                               "   host 1 : Strandel 3\n   {\n   }\n"
                               "   host 12 : Chain\n   {\n      enable : 1.00\n   }\n"
                               "   host 14 : Clean Drive\n   {\n   }\n"
                               "   host 15 : Cabinet\n   {\n      seed : 5\n   }\n"
                               "   host 26 : Mixer\n   {\n   }\n"
                               "}";

juce::MemoryBlock StateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    return state;
}
}

TEST(DriveCabinetBundle, AHostsRecordWithADriveAndACabinetLoadsPlaysAndIsKept)
{
    juce::VST3PluginFormat format;
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    PrepareAndSettle(*instance, LogCount(kSmallPatchLine));
    const auto hand = bundle_host::StateWithPatch(StateOf(*instance), "Cab Song", kPatch);
    ASSERT_GT(hand.getSize(), 0u);
    const int before = LogCount(bundle_host::kLoadFinishedLine);
    instance->setStateInformation(hand.getData(), int(hand.getSize()));
    bundle_host::WaitForLoad(before);
    const auto settled = bundle_host::SettledState(*instance, &hand);
    const std::string saved = bundle_host::PatchOf(settled).second;
    for (const char* part : { "host 14 : Clean Drive", "host 15 : Cabinet", "seed : 5" })
        EXPECT_NE(saved.find(part), std::string::npos) << part << " in\n" << saved;
    EXPECT_EQ(LogCount("Cabinet module isn't available"), 0);
    EXPECT_EQ(LogCount("Clean Drive module isn't available"), 0);

    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int b = 0; b < 100; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                buffer.setSample(c, i, 0.8f * float(std::sin(2.0 * M_PI * 196.0 * double(b * 128 + i) / 44100.0)));
        instance->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                finite = finite && std::isfinite(buffer.getSample(c, i));
    }
    EXPECT_TRUE(finite);
    instance->releaseResources();
}
