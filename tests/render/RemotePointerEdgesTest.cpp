// The remote display's pointer edges: a press, click or drag release acts in one frame only, and
// datagrams that come twice, late or in the wrong order give one action per press.
#include "render/PointerDatagram.h"
#include "render/RemotePointerEdges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
MouseState Record(int mx, int pressed, int justPressed, int click, int dragRelease = 0, int dragging = 0)
{
    MouseState m;
    m.mx = mx;
    m.pressed = pressed;
    m.justPressed = justPressed;
    m.click = click;
    m.dragRelease = dragRelease;
    m.dragging = dragging;
    return m;
}

// A server's frames: a record (or none) before each frame; counts what the pages would act on.
struct Frames
{
    RemotePointerEdges edges;
    MouseState frame;
    int presses = 0, clicks = 0, dragReleases = 0;

    void Run(const MouseState* record)
    {
        if (record != nullptr)
            edges.Take(*record, frame);
        presses += frame.justPressed != 0;
        clicks += frame.Click();
        dragReleases += frame.dragRelease != 0;
        RemotePointerEdges::Consume(frame);
    }
    void Run(const std::vector<MouseState>& records, int idleFramesAfterEach = 3)
    {
        for (const MouseState& r : records)
        {
            Run(&r);
            for (int i = 0; i < idleFramesAfterEach; ++i)
                Run(nullptr);
        }
    }
};
}

TEST(RemotePointerEdges, EachEdgeActsInOneFrameWhileTheHeldStateStays)
{
    Frames f;
    f.Run({ Record(10, 1, 1, 0) }, 0);
    EXPECT_EQ(f.presses, 1);
    // 200 frames until the display sends again: the button stays down, the press is not repeated.
    for (int i = 0; i < 200; ++i)
        f.Run(nullptr);
    EXPECT_EQ(f.presses, 1);
    EXPECT_EQ(f.frame.pressed, 1);
    EXPECT_EQ(f.frame.mx, 10);
    f.Run({ Record(12, 0, 0, 1) }, 200);
    EXPECT_EQ(f.clicks, 1) << "one click, not one per frame";
    EXPECT_EQ(f.frame.pressed, 0);
    EXPECT_EQ(f.frame.mx, 12);

    // A drag: its release counts once as well.
    f.Run({ Record(12, 1, 1, 0), Record(12, 1, 0, 0, 0, 1), Record(30, 0, 0, 0, 1, 1) }, 50);
    EXPECT_EQ(f.presses, 2);
    EXPECT_EQ(f.dragReleases, 1);
    EXPECT_EQ(f.clicks, 1);
}

TEST(RemotePointerEdges, RepeatedLateAndReorderedRecordsGiveOneActionPerPress)
{
    struct Case
    {
        const char* what;
        std::vector<MouseState> records;
        int clicks;
    };
    const MouseState down = Record(5, 1, 1, 0), up = Record(5, 0, 0, 1);
    const Case cases[] = {
        { "every record twice", { down, down, up, up }, 1 },
        { "the click repeated many times", { down, up, up, up, up, up }, 1 },
        { "the display keeps the click flag on while moving", { down, up, Record(6, 0, 0, 1), Record(7, 0, 0, 1) }, 1 },
        { "release before press", { up, down }, 1 },
        { "a repeated release between two presses", { down, up, up, down, Record(9, 0, 0, 1) }, 2 },
        { "press and release in one record, twice", { Record(5, 0, 1, 1), Record(5, 0, 1, 1) }, 1 },
        { "two quick clicks at one place", { down, up, down, up }, 2 },
    };
    for (const Case& c : cases)
    {
        Frames f;
        f.Run(c.records);
        EXPECT_EQ(f.clicks, c.clicks) << c.what;
        EXPECT_LE(f.presses, 2) << c.what;
    }
}

TEST(RemotePointerEdges, TruncatedRecordsAreNotReadAndChangeNothing)
{
    // A pointer record cut anywhere before its last flag byte is no record at all.
    uint8_t bytes[PointerDatagram::size] = { 'M', 5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 };
    Frames f;
    for (size_t n = 0; n < PointerDatagram::size; ++n)
    {
        MouseState record;
        if (PointerDatagram::Read(bytes, n, true, record))
            f.Run(&record);
        else
            f.Run(nullptr);
    }
    EXPECT_EQ(f.clicks, 0);
    EXPECT_EQ(f.frame.mx, 0);
    MouseState whole;
    ASSERT_TRUE(PointerDatagram::Read(bytes, sizeof bytes, true, whole));
    f.Run(&whole);
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(f.frame.mx, 5);
}
