#include "ProcessorTrackerRun.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/FluidsynthRender.h"
#include "support/NoNoteSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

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

namespace
{
struct Start
{
    double seconds;
    int note;
};

// Voice starts in the start-up mode in 128-sample host blocks: each voice id once, however many
// blocks show it at age 1.
std::vector<Start> StartsInStartupMode(const std::vector<float>& audio)
{
    std::vector<Start> starts;
    std::set<int> startedBefore;
    RunTrackerInProcessor(audio, { 44100, 128, false, 1.0f }, [&](const VoderirFrame& f, double seconds) {
        std::set<int> started;
        for (int v = 0; v < f.voices.LiveCount(); ++v)
            if (f.voices.voices[v].age == 1)
            {
                started.insert(f.voices.voices[v].id);
                if (startedBefore.count(f.voices.voices[v].id) == 0)
                    starts.push_back({ seconds, f.voices.voices[v].note });
            }
        startedBefore = started;
    });
    return starts;
}
} // namespace

// Steady noise and hum that begin after a second of silence while the tracker runs start nothing
// in the start-up mode: pink noise neither while the input's own noise floor settles on it (about
// 1.5 s) nor after; a clean-guitar note played over either starts on time.
TEST(TrackerOnNoise, PinkNoiseAndMainsHumStartedWhileTheTrackerRunsStartNoVoiceAndANotePlayedOverThemStarts)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    constexpr int kRate = 44100;
    constexpr double kNoteAt = 11.2;
    const auto note = RenderWithFluidsynth({ { kNoteAt, 0.8, 57 } }, 27, kRate); // clean electric guitar, A3
    ASSERT_FALSE(note.empty());
    std::vector<float> pink(size_t(kRate), 0.0f);
    const auto noise = no_note_signals::PinkNoise(12.5, -35, kRate, 14);
    pink.insert(pink.end(), noise.begin(), noise.end());
    // Pink noise starts nothing from its first hop; the hum's harmonics may still read as a note
    // while the floor settles on them, so the hum counts from two seconds after it began.
    const struct
    {
        const char* name;
        std::vector<float> bed;
        double countedFrom;
    } beds[] = {
        { "pink noise at -35 dBFS", pink, 1.0 },
        { "50 Hz hum with 19 harmonics at -30 dBFS", no_note_signals::Hum(13.5, -30, kRate, 50.0, 19), 3.0 },
    };
    for (const auto& [name, bed, countedFrom] : beds)
    {
        std::vector<float> audio = bed;
        for (size_t i = 0; i < note.size() && i < audio.size(); ++i)
            audio[i] += note[i];
        std::string before; // note-ons before the note played
        bool found = false;
        for (const Start& s : StartsInStartupMode(audio))
        {
            if (s.seconds >= countedFrom && s.seconds < kNoteAt - 0.05)
                before += " " + std::to_string(s.note) + " at " + std::to_string(s.seconds) + " s";
            found = found || (s.note == 57 && s.seconds >= kNoteAt && s.seconds <= kNoteAt + 0.1);
        }
        EXPECT_EQ(before, "") << name;
        EXPECT_TRUE(found) << name;
    }
}
