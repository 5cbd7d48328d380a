#include "app/StrandelInterface.h"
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

        const auto tracker = itf.GetSlotProcessor(1);
        EXPECT_EQ(itf.GetTrackerName(), tracker != nullptr ? juce::String(tracker->GetName()) : juce::String());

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
