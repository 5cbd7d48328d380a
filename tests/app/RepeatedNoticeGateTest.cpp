#include "app/RepeatedNoticeGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RepeatedNoticeGate, EachKindIsShownOncePerTenSecondsWithItsLatestLine)
{
    struct Step
    {
        double at;
        int kind; // -1: nothing offered, only a look
        const char* line;
        std::vector<std::string> shown;
    };
    const Step steps[] = {
        { 0.0, 1, "tails: 1", { "tails: 1" } },        // the first of a kind at once
        { 0.5, 1, "tails: 5", {} },                   // then quiet for ten seconds
        { 1.0, 2, "midi: 3", { "midi: 3" } },          // another kind has its own time
        { 9.9, 1, "tails: 8", {} },
        { 10.0, -1, "", { "tails: 8" } },              // the latest count once the time is over
        { 12.0, -1, "", {} },                          // nothing waits: nothing shown
        { 11.5, 2, "midi: 4", { "midi: 4" } },
        { 20.0, 1, "tails: 9", { "tails: 9" } },
        { 20.0, 1, "", {} },                           // an empty line shows nothing
    };
    RepeatedNoticeGate gate;
    for (const auto& s : steps)
    {
        if (s.kind >= 0)
            gate.Offer(s.kind, s.line);
        EXPECT_EQ(gate.TakeDue(s.at), s.shown) << s.at << " " << s.line;
    }
}
