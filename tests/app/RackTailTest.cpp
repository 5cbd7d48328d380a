// The tail the plug-in reports: the longest response among the racks' reverbs, as the interface's
// timer last found it, so a host renders a reverb's ringing to its end.
#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/effects/convolution/GenerateReverbImpulseResponse.h"
#include "modules/effects/convolution/ReverbModule.h"
#include "modules/framework/LoadData.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
// Checks the reported tail against the reverbs that are loaded. Each test builds a standalone
// processor, changes its racks through the interface, runs one timer tick by hand and then
// compares getTailLengthSeconds with a length worked out from the reverb module itself. The tick
// carries a change into the reported value, so an expectation about a changed rack has to come
// after RunTimerTick.
struct RackTail : ::testing::Test
{
    std::unique_ptr<St2AudioProcessor> processor;

    void SetUp() override
    {
        // The next processor constructed picks up this type, so it is set just before the
        // construction and put back right after, or processors made later in the same run would
        // inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        processor->prepareToPlay(44100, 128);
    }

    StrandelInterface& Interface() { return processor->GetInterface(); }
    // Gives null when the slot holds something other than a reverb. The pointer does not keep the
    // module alive, so it must not be used once the slot's module has been replaced.
    ReverbModule* Reverb(int slot)
    {
        auto p = Interface().GetEngine().GetPlayer(0)->GetPluginManager(slot)->GetProcessor();
        auto* reverb = dynamic_cast<ReverbProcessor*>(p.get());
        return reverb != nullptr ? &reverb->Module() : nullptr;
    }
    static double Length(const ReverbModule& r)
    {
        // Divides by the response's own rate, not the processor's: 110250 samples at 44100 Hz give
        // 2.5 s.
        return double(r.CopyResponse().getNumSamples()) / double(r.GetResponseRate());
    }
};

// A mono response of the given length, written as a WAV file.
juce::File ResponseFile(const juce::File& folder, double seconds)
{
    const juce::File file = folder.getChildFile("room.wav");
    juce::AudioBuffer<float> response(1, int(seconds * 44100.0));
    response.clear();
    for (int i = 0; i < response.getNumSamples(); ++i)
        response.setSample(0, i, 0.5f * std::exp(-3.0f * float(i) / float(response.getNumSamples())) * (i % 7 == 0 ? 1.0f : -0.2f));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 24, {}, 0));
    if (writer == nullptr || !writer->writeFromAudioSampleBuffer(response, 0, response.getNumSamples()))
        return {};
    // The writer is destroyed on return, which completes the WAV header before the caller opens
    // the file.
    return file;
}
}

TEST_F(RackTail, TheDefaultRacksReverbRingsAndTheRackWithoutOneHasNoTail)
{
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    Interface().BuildDefaultPatch("");
    const ReverbModule* reverb = Reverb(31);
    ASSERT_NE(reverb, nullptr);
    Interface().RunTimerTick();
    EXPECT_DOUBLE_EQ(processor->getTailLengthSeconds(), Length(*reverb));
    EXPECT_GT(processor->getTailLengthSeconds(), 0.3);

    std::string error;
    ASSERT_TRUE(Interface().LoadPatch("STRANDEL MINI", error)) << error;
    Interface().RunTimerTick();
    // Exactly zero: the earlier reverb's length must not linger after its rack is gone.
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
}

TEST_F(RackTail, TheLongestOfTwoReverbsCountsAndFollowsANewResponse)
{
    Interface().BuildDefaultPatch("");
    std::string error;
    Interface().CreateModule(error, 12, "Reverb", LoadData(), false);
    ASSERT_TRUE(error.empty()) << error;
    ReverbModule* second = Reverb(12);
    ASSERT_NE(second, nullptr);

    const juce::File folder = UniqueTempFolder("rack-tail");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = ResponseFile(folder, 2.5);
    ASSERT_TRUE(file.existsAsFile());
    ASSERT_TRUE(second->LoadImpulseResponse(file));
    Interface().RunTimerTick();
    // One sample of tolerance, since the length is a whole number of samples.
    EXPECT_NEAR(processor->getTailLengthSeconds(), 2.5, 1.0 / 44100.0);

    // The longer response goes away while its reverb stays, so the maximum has to fall back to
    // slot 31's length and not only grow.
    second->GenerateImpulseResponse(kDefaultReverbSeed);
    Interface().RunTimerTick();
    EXPECT_DOUBLE_EQ(processor->getTailLengthSeconds(), Length(*Reverb(31)));
    folder.deleteRecursively();
}
