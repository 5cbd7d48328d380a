// Opening and closing pages on the two-level stack: queued requests apply after the frame.
#include "TestPages.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
    // Runs a script of requests: "oX" opens page X (made on first mention) (A is a base page, others overlays),
    // "cX" closes X, "C" closes all, "|" ends the frame. Answers the stack, bottom first.
    std::string RunScript (const std::string& script, std::vector<std::string>& log)
    {
        CanvasHostAPI host;
        TestRenderLoop loop (host);
        std::map<char, View*> pages;
        std::istringstream words (script);
        for (std::string w; words >> w;)
        {
            if (w == "|")
                loop.CollectClosedViews();
            else if (w == "C")
                loop.CloseAllViews();
            else if (w[0] == 'o' && pages.count (w[1]) != 0)
                loop.OpenView (pages[w[1]]);
            else if (w[0] == 'o')
                loop.OpenView (pages[w[1]] = new TestPage (host, std::string (1, w[1]), w[1] == 'A' ? 0 : 1, log));
            else if (w[0] == 'c')
                loop.CloseView (pages[w[1]]);
        }
        std::string stack;
        for (int i = 0; loop.GetView (i) != nullptr; ++i)
            stack += static_cast<TestPage*> (loop.GetView (i))->name;
        log.push_back ("end");
        return stack;
    }

    std::string Join (const std::vector<std::string>& v)
    {
        std::string s;
        for (const auto& e : v)
            s += (s.empty() ? "" : ", ") + e;
        return s;
    }
}

TEST (ViewStack, QueuedOpensAndClosesKeepAtMostTwoPages)
{
    struct Case
    {
        const char* script;
        const char* stack;
        const char* log;  // up to the end of the loop's life
    } cases[] = {
        { "oA |", "A", "end, release A" },
        { "oA | oB |", "AB", "end, release A, release B" },
        { "oA | oB | oC |", "AC", "release B, end, release A, release C" },
        { "oA | oB oC |", "BC", "release A, end, release B, release C" },
        { "oA oB oC |", "BC", "release A, end, release B, release C" },
        { "oA oA |", "A", "end, release A" },
        { "oA | oB | cA |", "", "close A, close B, release A, release B, end" },
        { "oA | oB | cB cB |", "A", "close B, release B, end, release A" },
        { "oA | oB | C C |", "", "close A, close B, release A, release B, end" },
        { "oA | oB", "A", "end, release A, release B" },  // still waiting when the loop goes
        { "oA | cA oA |", "", "close A, release A, end" },  // closed and reopened: released once
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.script);
        std::vector<std::string> log;
        EXPECT_EQ (RunScript (c.script, log), c.stack);
        EXPECT_EQ (Join (log), c.log);
    }
}

TEST (ViewStack, LookupsCountsAndNullRequests)
{
    std::vector<std::string> log;
    CanvasHostAPI host;
    TestRenderLoop loop (host);
    loop.OpenView (nullptr);
    loop.CloseView (nullptr);
    loop.OpenView (new TestPage (host, "A", 0, log));
    loop.OpenView (new TestPage (host, "B", 1, log));
    EXPECT_EQ (loop.GetPendingOpenCount(), 2u);
    loop.CollectClosedViews();
    EXPECT_EQ (loop.GetViewCount(), 2u);
    EXPECT_EQ (loop.GetPendingOpenCount(), 0u);
    EXPECT_NE (loop.GetView (1), nullptr);
    EXPECT_EQ (loop.ViewAt (1), loop.GetView (1));
    EXPECT_EQ (loop.GetView (2), nullptr);
    EXPECT_EQ (loop.GetView (-1), nullptr);
    loop.CloseView (loop.GetView (1));
    EXPECT_EQ (loop.GetPendingCloseCount(), 1u);

    // Fresh state: black scheme, zeroed pointers, the default style.
    for (const CanvasColor& c : loop.colours)
        EXPECT_EQ (c, Color (0xff000000));
    EXPECT_EQ (loop.GetFrameCount(), 0);
    const Canvas2::Style& s = loop.GetStyle();
    EXPECT_FALSE (s.flat);
    EXPECT_FLOAT_EQ (s.labelColor, 0.65f);
    EXPECT_EQ (s.font, 1);
    const Canvas2::Style flat = Canvas2::FlatStyle (s);
    EXPECT_TRUE (flat.flat);
    EXPECT_FLOAT_EQ (flat.backgroundColor, 0.15f);
    EXPECT_FLOAT_EQ (flat.knobColor, 0.4f);
}
