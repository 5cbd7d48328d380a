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

// Restores a rack with a drive and a cabinet into a hosted instance, then plays a sine through it.
// The patch text goes in through RestorePatch, which hands back the text the instance saves after
// loading, and that is searched for both modules and the seed. Only then is audio run and tested
// for finite samples.
constexpr const char* kDriveCabinetPatch = "\"Cab Song\" : Patch\n{\n"
                               "   host 1 : Strandel 3\n   {\n   }\n"
                               "   host 12 : Chain\n   {\n      enable : 1.00\n   }\n"
                               "   host 14 : Clean Drive\n   {\n   }\n"
                               "   host 15 : Cabinet\n   {\n      seed : 5\n   }\n"
                               "   host 26 : Mixer\n   {\n   }\n"
                               "}";
}

TEST(DriveCabinetBundle, AHostsRecordWithADriveAndACabinetLoadsPlaysAndIsKept)
{
    juce::VST3PluginFormat format;
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    PrepareAndSettle(*instance, loadsBefore);
    std::string saved;
    // A failed ASSERT inside RestorePatch only returns from that helper; this wrapper ends the
    // test too, before an empty text is searched.
    ASSERT_NO_FATAL_FAILURE(bundle_host::RestorePatch(*instance, "Cab Song", kDriveCabinetPatch, saved));
    for (const char* part : { "host 14 : Clean Drive", "host 15 : Cabinet", "seed : 5" })
        EXPECT_NE(saved.find(part), std::string::npos) << part << " in\n" << saved;
    EXPECT_EQ(LogCount("Cabinet module isn't available"), 0);
    EXPECT_EQ(LogCount("Clean Drive module isn't available"), 0);

    // 100 blocks of 128 are 12800 samples, about 0.29 s at 44100 Hz; n runs on across blocks, so
    // the sine has no jumps.
    const bool finite = bundle_host::PlayBlocks(*instance, 100, [](int n) {
        return 0.8f * float(std::sin(2.0 * M_PI * 196.0 * double(n) / 44100.0));
    });
    EXPECT_TRUE(finite);
    instance->releaseResources();
}
