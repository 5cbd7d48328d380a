#include "ProcessorTrackerRun.h"
#include "modules/framework/TemporaryHomeEnvironment.h"

#include <gtest/gtest.h>

#include <random>

// Broadband noise is no string: the guitar tracker, as the program runs it, starts no voice on
// ten seconds of white noise at -50 dBFS RMS (a quiet pickup's hiss) in its start-up mode,
// "POLYPHONIC EXPRESSIVE", whose expressive stage follows the monophonic recognizer's hint.
namespace
{
std::vector<float> WhiteNoise(double seconds, double rmsDbfs, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> gauss(0.0f, float(std::pow(10.0, rmsDbfs / 20.0)));
    std::vector<float> out(size_t(seconds * 44100));
    for (float& s : out)
        s = gauss(rng);
    return out;
}
} // namespace

TEST(TrackerOnNoise, WhiteNoiseAtMinus50DbfsStartsNoVoiceInTenSeconds)
{
    const auto noise = WhiteNoise(10.0, -50.0, 12);
    int starts = 0;
    RunTrackerInProcessor(noise, { 44100, 256, false, 1.0f }, [&](const VoderirFrame& f, double) {
        for (int v = 0; v < f.voices.LiveCount(); ++v)
            starts += f.voices.voices[v].age == 1 ? 1 : 0;
    });
    EXPECT_EQ(starts, 0);
}
