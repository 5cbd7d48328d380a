// The patch serial is one counter for the whole process: views that compare it never mistake one
// instance's rack change for another's.
#include "RackFixture.h"

TEST(PatchSerial, EveryPatchChangeOfAnyInstanceTakesTheNextValueOfOneCounter)
{
    Rack a, b;
    std::set<int32_t> seen { a.itf.currentPatch.patchSerial, b.itf.currentPatch.patchSerial };
    EXPECT_EQ(seen.size(), 2u);
    int32_t last = std::max(a.itf.currentPatch.patchSerial, b.itf.currentPatch.patchSerial);
    for (int i = 0; i < 3; ++i)
        for (Rack* rack : { &a, &b })
        {
            rack->itf.BuildDefaultPatch("x");
            const int32_t serial = rack->itf.currentPatch.patchSerial;
            EXPECT_GT(serial, last);
            EXPECT_TRUE(seen.insert(serial).second) << "serial " << serial << " given twice";
            last = serial;
        }
    a.itf.LoadRemotePatch();
    EXPECT_GT(a.itf.currentPatch.patchSerial, last);
}
