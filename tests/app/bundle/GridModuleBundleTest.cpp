// The step-grid modules in the built plug-in: a host hands an instance a rack with a Sequencer,
// an Arpeggiator and a Shredder; the instance's own saved state holds their grids, a fresh
// instance restored from it holds them again, and while their switches are off (the framework's
// start, not part of a patch) the rack plays the host's transport without sending a note.
#include "BundleHost.h"

#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/GridStateText.h"
#include "support/HostedStrandel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using namespace hosted_strandel;

std::string Grid(int rows, int markedRow, int markedStep, int value)
{
    return grid_state::Text(rows, { { 0, markedRow, markedStep, value } });
}

const std::string& RackText()
{
    static const std::string text = "\"Grids\" : Patch\n{\n"
                                    "   host 1 : Strandel 3\n   {\n   }\n"
                                    "   host 5 : Chain\n   {\n   }\n"
                                    "   host 6 : Sequencer\n   {\n"
                                    + Grid(15, 14, 4, 2) + "   }\n   host 7 : Arpeggiator\n   {\n" + Grid(5, 3, 9, 1)
                                    + "   }\n   host 8 : Shredder\n   {\n" + Grid(15, 0, 15, 1)
                                    + "   }\n   host 11 : MIDI Output\n   {\n   }\n}";
    return text;
}

// The three marked cells, as the plug-in writes them back.
bool HoldsTheGrids(const std::string& saved)
{
    return saved.find("host 6 : Sequencer") != std::string::npos
           && saved.find("[0,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0]") != std::string::npos
           && saved.find("host 7 : Arpeggiator") != std::string::npos
           && saved.find("[0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0]") != std::string::npos
           && saved.find("host 8 : Shredder") != std::string::npos
           && saved.find("[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1]") != std::string::npos;
}

using bundle_host::StateOf;

struct PlayingHost : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setIsPlaying(true);
        info.setTimeInSamples(samples);
        info.setPpqPosition(double(samples) / 22050.0);
        return info;
    }
    int64_t samples = 0;
};
} // namespace

TEST(GridModuleBundle, TheGridsTravelWithTheHostsStateAndSwitchedOffTheRackSendsNoNote)
{
    juce::VST3PluginFormat format;
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    PrepareAndSettle(*instance, loadsBefore);
    const auto hand = bundle_host::StateWithPatch(StateOf(*instance), "Grids", RackText());
    ASSERT_GT(hand.getSize(), 0u);
    instance->setStateInformation(hand.getData(), int(hand.getSize()));
    const auto saved = bundle_host::SettledState(*instance, &hand);
    EXPECT_TRUE(HoldsTheGrids(bundle_host::PatchOf(saved).second)) << bundle_host::PatchOf(saved).second;

    PlayingHost transport;
    instance->setPlayHead(&transport);
    int notes = 0;
    juce::AudioBuffer<float> quiet(2, 128);
    juce::MidiBuffer midi;
    for (int b = 0; b < 400; ++b) // two bars
    {
        quiet.clear();
        midi.clear();
        instance->processBlock(quiet, midi);
        transport.samples += 128;
        for (const auto meta : midi)
            notes += meta.getMessage().isNoteOn() ? 1 : 0;
    }
    EXPECT_EQ(notes, 0);
    instance->setPlayHead(nullptr);
    instance->releaseResources();

    auto fresh = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(fresh, nullptr);
    fresh->prepareToPlay(44100, 128);
    fresh->setStateInformation(saved.getData(), int(saved.getSize()));
    const auto reopened = bundle_host::SettledState(*fresh, &saved);
    EXPECT_TRUE(HoldsTheGrids(bundle_host::PatchOf(reopened).second)) << bundle_host::PatchOf(reopened).second;
    fresh->releaseResources();
}
