#include "engine/RackLayoutNode.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
RackLayoutNode Rack(int chains)
{
    RackLayoutNode root;
    root.SetChild(0, 3333); // the tracker
    for (int c = 1; c <= chains; ++c)
    {
        auto& chain = root.SetChild(c, 0);
        chain.SetChild(0, 4000 + c);
        chain.SetChild(1, 0);
    }
    return root;
}
}

TEST(RackLayoutNode, CopiesFollowTheSourceShape)
{
    RackLayoutNode copy;
    copy.CopyFrom(Rack(4));
    EXPECT_EQ(copy.GetNumChildren(), 5);
    copy.CopyFrom(Rack(1));
    ASSERT_EQ(copy.GetNumChildren(), 2);
    EXPECT_EQ(copy.GetChild(2), nullptr);
    EXPECT_EQ(copy.FindHost(4003), nullptr); // a spare node is not part of the tree
    EXPECT_NE(copy.FindHost(4001), nullptr);
    EXPECT_EQ(copy.GetChild(1)->GetChild(0)->GetValue(), 4001);
    auto& fresh = copy.InsertChild(99); // a reused spare comes back empty
    EXPECT_EQ(fresh.GetValue(), 0);
    EXPECT_EQ(fresh.GetNumChildren(), 0);
}

// The output stage copies the player's layout every block on the audio thread: shrinking and
// growing back to a shape it has seen must neither free nor allocate.
TEST(RackLayoutNode, RecopyingKnownShapesDoesNotAllocate)
{
    const RackLayoutNode four = Rack(4), one = Rack(1);
    RackLayoutNode copy;
    copy.CopyFrom(four);
    allocation_counter::ScopedAllocationWatch watch;
    copy.CopyFrom(one);
    copy.CopyFrom(four);
    copy.CopyFrom(one);
    EXPECT_EQ(watch.Count(), 0);
}
