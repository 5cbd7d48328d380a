/*
 * Checks the state of a new draw command list and what clearing resets or keeps.
 */
#include "render/DrawCommandList.h"

#include <gtest/gtest.h>

TEST (DrawCommandList, NewAndClearedStates)
{
    DrawCommandList list;
    EXPECT_EQ (list.GetLength(), 0);
    EXPECT_EQ (list.bytes.GetCapacity(), 64);
    EXPECT_FALSE (list.changed);
    EXPECT_EQ (list.UniformFlags, 3);

    // 400 bytes outgrow the first 64, so the capacity compared after clearing is a grown one.
    for (int i = 0; i < 100; ++i)
        list.bytes.AppendFloat (1.0f);
    list.UniformFlags = 0;
    const int capacity = list.bytes.GetCapacity();

    list.Clear();
    EXPECT_EQ (list.GetLength(), 0);
    EXPECT_TRUE (list.changed) << "a cleared texture must be drawn again";
    EXPECT_EQ (list.UniformFlags, 3);
    EXPECT_EQ (list.bytes.GetCapacity(), capacity) << "the storage is kept for the next frame";
}
