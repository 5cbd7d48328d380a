/*
 * Checks small getters and setters of the interface without loading a patch or playing audio. The
 * first test builds a new interface for each wrapper number and compares its answers with the
 * engine's own state. The second takes one interface through a single sequence, so later
 * expectations depend on earlier calls.
 */
#include "app/StrandelInterface.h"
#include "engine/VoderirPlayer.h"
#include "modules/looper/livetrack/LiveTrack.h"
#include "engine/Processor2.h"
#include "modules/framework/TemporaryHomeEnvironment.h"

#include <gtest/gtest.h>

TEST(InterfaceAccessors, SlotsListsAndDeviceName)
{
    for (const int wrapper : { 2, 6 }) // a VST3 host; the standalone program with no device open
    {
        StrandelInterface itf("Strandel", "3.0.50", false, wrapper, "", 0, "");
        EXPECT_EQ(itf.GetAudioDeviceName(), "?") << wrapper;
        EXPECT_EQ(itf.GetSlotProcessor(0), nullptr);
        EXPECT_EQ(itf.GetSlotProcessor(-3), nullptr);
        EXPECT_NE(itf.GetOnsetHistory(), nullptr);
        EXPECT_NE(itf.GetOnsetGrid(), nullptr);
        EXPECT_FALSE(itf.IsJobRunning());

        // Slot 1 may be filled or empty here; the name must agree either way, and is empty without
        // a processor.
        const auto tracker = itf.GetSlotProcessor(1);
        EXPECT_EQ(itf.GetTrackerName(), tracker != nullptr ? juce::String(tracker->GetName()) : juce::String());

        // A reference to the engine's own list: clearing it must show through the interface, and
        // after the rebuild it gives the new count.
        auto& builtIns = itf.GetEngine().GetPluginList(2);
        builtIns.clear();
        EXPECT_TRUE(itf.GetPluginDescriptions(2).isEmpty());
        itf.RebuildBuiltInList();
        const auto copy = itf.GetPluginDescriptions(2);
        EXPECT_EQ(copy.size(), builtIns.getNumTypes());
        EXPECT_GT(copy.size(), 0);
        itf.RebuildBuiltInList(); // refills, never appends twice
        EXPECT_EQ(itf.GetPluginDescriptions(2).size(), copy.size());
    }
}

TEST(InterfaceAccessors, LiveTrackPlatformAndInterfaceNumbers)
{
    StrandelInterface itf("Strandel", "3.0.50", false, 6, "", 0, "");
    auto& player = *itf.GetEngine().GetPlayer(0);
    player.Prepare(44100, 128);
    ASSERT_TRUE(itf.StartLiveTrack(120, 7, 8, 9, 10)); // the tempo is the first number
    ASSERT_NE(player.GetLiveTrack(), nullptr);
    // At 120 beats a minute a beat lasts 60000 / 120 = 500 ms, and a quarter of it 125 ms.
    EXPECT_FLOAT_EQ(player.GetLiveTrack()->GetSixteenth(), 125.0f);
    EXPECT_FALSE(itf.StartLiveTrack(90, 0, 0, 0, 0)); // already recording

    itf.NotifyPlatform();
    EXPECT_TRUE(itf.EmbedPlatformWindow(nullptr, nullptr));

    EXPECT_EQ(itf.GetInterfaceNumber(), 18);
    itf.SetInterfaceNumber(-4);
    EXPECT_EQ(itf.GetInterfaceNumber(), -4);

    EXPECT_EQ(itf.FindKeyOfMappedNumber(5), -1);
    itf.SetMappedNumber(9, 5);
    itf.SetMappedNumber(3, 5);
    itf.SetMappedNumber(4, 6);
    EXPECT_EQ(itf.FindKeyOfMappedNumber(5), 3); // the lowest key holding the value
    itf.EraseMappedNumber(3);
    EXPECT_EQ(itf.FindKeyOfMappedNumber(5), 9);
    // Key 9 is the last one holding 5, as 3 is erased and 4 holds 6.
    itf.SetMappedNumber(9, 7); // replaces
    EXPECT_EQ(itf.FindKeyOfMappedNumber(5), -1);
    EXPECT_EQ(itf.FindKeyOfMappedNumber(7), 9);
    itf.EraseMappedNumber(42); // an absent key changes nothing
    EXPECT_EQ(itf.FindKeyOfMappedNumber(6), 4);
}
