// The hexaphonic tracker on string lanes: one voice per plucked string with the string's note,
// voices that continue, end and start while other strings ring, the input kinds it refuses, how
// frames gather into hops, a new preparation, and inputs that must not break it.
#include "HexTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
constexpr int kRate = 44100;

std::array<std::vector<Pluck>, 6> OnePluck(int string, int fret, double onset = 0.1, double duration = 0.8)
{
    std::array<std::vector<Pluck>, 6> plucks;
    plucks[size_t(string)].push_back({ onset, kOpenStrings[string] + fret, duration, 0.0, 0.25 });
    return plucks;
}
}

TEST(HexGuitarModule, APluckOnOneLaneGivesThatStringsVoiceWithItsNote)
{
    for (int string = 0; string < 6; ++string)
        for (int fret : { 0, 5, 12 })
        {
            SCOPED_TRACE("string " + std::to_string(string) + " fret " + std::to_string(fret));
            HexRig rig;
            rig.module->SetSampleRate(false, kRate, 128);
            const LaneAudio audio = RenderLanes(OnePluck(string, fret), kRate, 0.6);
            std::map<int, int> heard; // note -> frames
            int strings = -1;
            FeedLanes(*rig.module, audio, 128, kRate, [&](const VoderirFrame* f, double t) {
                ASSERT_NE(f, nullptr);
                EXPECT_LE(f->voices.LiveCount(), 1);
                if (t > 0.25 && f->voices.LiveCount() == 1)
                {
                    ++heard[f->voices.voices[0].note];
                    strings = rig.module->StringOfVoice(0);
                }
            });
            ASSERT_FALSE(heard.empty());
            const auto most = std::max_element(heard.begin(), heard.end(),
                                               [](auto& a, auto& b) { return a.second < b.second; });
            EXPECT_EQ(most->first, kOpenStrings[string] + fret);
            EXPECT_EQ(heard.size(), 1u);
            EXPECT_EQ(strings, string);
        }
}
