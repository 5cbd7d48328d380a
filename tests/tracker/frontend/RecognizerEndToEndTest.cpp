#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace
{
void Dump(const std::vector<TrackedFrame>& frames)
{
    for (const auto& f : frames)
    {
        std::printf("%.3f:", f.seconds);
        for (const auto& v : f.voices)
            std::printf(" [%d n%d s%d a%d p%.2f l%.2f]", v.id, v.note, v.string, v.age, v.pitch, v.level);
        std::printf("\n");
    }
}
} // namespace

TEST(RecognizerProbe, Dump)
{
    const int rate = std::getenv("PROBE_RATE") ? std::atoi(std::getenv("PROBE_RATE")) : 44100;
    const bool poly = std::getenv("PROBE_POLY") != nullptr;
    std::vector<Pluck> plucks;
    const char* notes = std::getenv("PROBE_NOTES");
    double t = 0.1;
    for (const char* s = notes ? notes : "40"; *s;)
    {
        char* end;
        const long n = std::strtol(s, &end, 10);
        if (end == s)
            break;
        plucks.push_back({t, int(n), 0.5});
        s = end;
        if (*s == '+') { ++s; continue; } // chord member
        t += 0.7;
    }
    GuitarTrackerHarness h(rate, poly);
    Dump(h.Run(RenderPlucks(plucks, rate, t + 0.3)));
}
