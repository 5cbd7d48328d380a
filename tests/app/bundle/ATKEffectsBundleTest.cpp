// Delay, Flanger and Chorus through the built plug-in: a host's record holding them loads (the
// Flanger and Chorus in a switched-off chain, so that only the Delay's chain is heard), the Delay
// echoes an impulse at its stored time and feedback, the sound stays finite, and the instance's
// own state holds all three again with the Delay's values.
#include "BundleHost.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/HostedStrandel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace hosted_strandel;

constexpr const char* kPatch = "\"Echo Song\" : Patch\n{\n"
                               "   host 1 : Strandel 3\n   {\n   }\n"
                               "   host 5 : Chain\n   {\n      enable : 0.00\n   }\n"
                               "   host 6 : Flanger\n   {\n   }\n"
                               "   host 7 : Chorus\n   {\n   }\n"
                               "   host 12 : Chain\n   {\n      enable : 1.00\n   }\n"
                               "   host 14 : Delay\n   {\n      drywet : 1.00\n      delaytime : 0.25\n"
                               "      feedback : 0.50\n      slapback : 0.00\n   }\n"
                               "   host 26 : Mixer\n   {\n   }\n"
                               "}";
}

TEST(ATKEffectsBundle, AHostsRecordWithTheThreeEffectsLoadsPlaysAndIsKept)
{
    juce::VST3PluginFormat format;
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    PrepareAndSettle(*instance, loadsBefore);
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(bundle_host::RestorePatch(*instance, "Echo Song", kPatch, saved));
    for (const char* part : { "host 6 : Flanger", "host 7 : Chorus", "host 14 : Delay", "delaytime : 0.25", "feedback : 0.50" })
        EXPECT_NE(saved.find(part), std::string::npos) << part << " in\n" << saved;
    for (const char* name : { "Delay", "Flanger", "Chorus" })
        EXPECT_EQ(LogCount(std::string(name) + " module isn't available"), 0) << name;

    // An impulse, then silence: every sample finite, echoes every quarter second.
    constexpr int kBlocks = 260, kAt = 40 * 128 + 5;
    std::vector<float> left;
    const bool finite = bundle_host::PlayBlocks(*instance, kBlocks, [](int n) { return n == kAt ? 0.8f : 0.0f; }, &left);
    EXPECT_TRUE(finite);
    // The switched-off chain passes the impulse itself, so the echoes are compared with each other.
    const float echo = left[kAt + 11025], again = left[kAt + 22050];
    ASSERT_GT(left.size(), size_t(kAt + 22050));
    EXPECT_GT(std::abs(echo), 0.02f) << "an echo a quarter second later";
    EXPECT_NEAR(again / echo, 0.5f, 1e-3f) << "the Delay's stored feedback";
    EXPECT_LT(std::abs(left[kAt + 5000]), 1e-6f);
    instance->releaseResources();
}
