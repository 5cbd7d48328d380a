// The Halvard Expressor through the built plug-in: a host may start a new audio thread at any
// time, and the first block there allocates nothing of its own, neither through operator new nor
// from the C library's heap (where a loaded library's thread-local block would come from).
#include "BundleHost.h"

#include "support/AllocationCounter.h"
#include "support/HostedStrandel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using namespace hosted_strandel;

constexpr const char* kExpressorPatch = "\"Expressed\" : Patch\n{\n"
                               "   host 1 : Strandel 3\n   {\n   }\n"
                               "   host 12 : Chain\n   {\n      enable : 1.00\n   }\n"
                               "   host 14 : \"Halvard Expressor\"\n   {\n   }\n"
                               "   host 26 : Mixer\n   {\n   }\n"
                               "}";

float ExpressorInput(int n)
{
    return 0.5f * float(std::sin(2.0 * M_PI * 196.0 * double(n) / 44100.0)) * float(std::exp(-double(n % 44100) / 8000.0));
}
}

TEST(ExpressorBundle, TheFirstBlockOnANewAudioThreadAllocatesNothing)
{
    juce::VST3PluginFormat format;
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    PrepareAndSettle(*instance, loadsBefore);
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(bundle_host::RestorePatch(*instance, "Expressed", kExpressorPatch, saved));
    ASSERT_NE(saved.find("host 14 : Halvard Expressor"), std::string::npos) << saved;
    EXPECT_TRUE(bundle_host::PlayBlocks(*instance, 200, ExpressorInput)); // the host's first audio thread

    // The plug-in's wrapper allocates the same on every block (its channel list), so the first
    // block on each new thread is held to what a later block there takes.
    for (int thread = 0; thread < 2; ++thread)
    {
        long firstNew = -1, firstHeap = -1, laterNew = -1, laterHeap = -1;
        std::thread fresh([&] {
            juce::AudioBuffer<float> buffer(2, 128);
            juce::MidiBuffer midi;
            const auto block = [&](long& news, long& heap) {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 128; ++i)
                        buffer.setSample(c, i, ExpressorInput(i));
                const allocation_counter::ScopedAllocationWatch watch;
                instance->processBlock(buffer, midi);
                news = watch.Count();
                heap = watch.CAllocations();
            };
            block(firstNew, firstHeap);
            block(laterNew, laterHeap);
        });
        fresh.join();
        EXPECT_EQ(firstHeap, 0) << "thread " << thread;
        EXPECT_EQ(laterHeap, 0) << "thread " << thread;
        EXPECT_EQ(firstNew, laterNew) << "thread " << thread;
    }
    instance->releaseResources();
}
