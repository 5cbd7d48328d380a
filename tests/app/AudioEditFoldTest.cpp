// What the audio side posts for the edit table (a learned controller, a grid's pattern, a stop at
// the longest take) reaches it at the interface's next tick and before a save, with no rack page
// committing, through the module API's last operation.
#include "RackFixture.h"

#include "modules/framework/ModulationDesc.h"

TEST(AudioEdits, ReachTheEditTableAtTheNextTickAndBeforeASaveWithoutTheRackPage)
{
    struct Case
    {
        const char* what;
        bool tick;
    };
    for (const Case& c : { Case { "tick", true }, Case { "save", false } })
    {
        SCOPED_TRACE(c.what);
        Rack rack;
        ASSERT_EQ(rack.Create(6, "Test Module"), "");
        ModulationDesc learned;
        learned.SetValue(0.625);
        ASSERT_TRUE(rack.itf.GetModuleAPI().PostAudioEdit(6, 3, learned));
        const ModulationDesc& edit = rack.Player().GetRenderModulations(6)[3];
        EXPECT_NE(float(edit.Value()), 0.625f) << "the audio side does not write the edit table";
        if (c.tick)
            rack.itf.RunTimerTick();
        else
        {
            juce::MemoryBlock state;
            ASSERT_TRUE(rack.itf.SavePatchToState("Kept", state));
        }
        EXPECT_FLOAT_EQ(float(edit.Value()), 0.625f);
    }
}
