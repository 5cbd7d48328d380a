/*
 * Feeds WAV files written on the spot to a looper and checks what its transcription leaves behind.
 * The first test renders three bowed notes and looks for a phrase at each pitch, spaced as the
 * notes were. The second swaps in a tracker that writes parameter rows, sets flags and commits
 * while being built, then checks that none of this reaches the looper's own host API. Sample rate
 * is set before each load, and loop positions count steps of 256 samples.
 */
#include "modules/framework/DataFiles.h"
#include "modules/looper/LiveTracksTranscription.h"
#include "modules/looper/LooperModules.h"
#include "support/BowedStrings.h"
#include "../framework/FakeModuleAPI.h"
#include "../framework/TemporaryHomeEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
void WriteBowedLooperWav(const char* name)
{
    const std::vector<float> samples =
        RenderBowedNotes({ { 0.0, 48, 0.97 }, { 1.0, 55, 0.97 }, { 2.0, 62, 0.97 } }, 44100, 3.3, 0.0);
    const juce::File file = GetUserDataFile().getChildFile(name);
    file.getParentDirectory().createDirectory();
    // A JUCE FileOutputStream opens an existing file at its end, so a leftover from an earlier run
    // would otherwise be appended to.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the stream and completes the file when destroyed at the end of this
    // function, before the caller loads it.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    const float* channels[] = { samples.data() };
    writer->writeFromFloatArrays(channels, 1, int(samples.size()));
}

TEST(LooperTranscription, BowedNotesBecomePhrasesASecondApart)
{
    WriteBowedLooperWav("looper bowed.wav");
    FakeModuleAPI api;
    api.playHead.tempo = 120;
    LooperModule looper(api, LoadData {});
    looper.SetSampleRate(false, 44100, 128);
    looper.LoadAudioFile("looper bowed.wav");
    looper.RecordFrame(nullptr, false, 0); // closes what still sounds at the end of the file
    // 145530 samples make 568 whole steps; the remainder is dropped.
    EXPECT_EQ(looper.LoopLength(), int(3.3 * 44100) / 256);

    const int expected[] = { 48, 55, 62 };
    int starts[3] = { -1, -1, -1 };
    for (int k = 0; k < 3; ++k)
    {
        int best = -1;
        for (int p = 0; p < looper.PhraseCount(); ++p)
        {
            const LiveTracks::Phrase& phrase = looper.PhraseAt(p);
            // nth_element reorders its input, so the median is taken on a copy. A median ignores
            // brief slides at a note's edges that would pull an average away.
            std::vector<float> pitch(phrase.pitch, phrase.pitch + phrase.count);
            std::nth_element(pitch.begin(), pitch.begin() + long(pitch.size() / 2), pitch.end());
            // Among phrases whose median lies within half a semitone of the wanted note, the
            // longest wins, so short fragments do not decide the start.
            if (std::fabs(pitch[pitch.size() / 2] - float(expected[k])) < 0.5f
                && (best < 0 || phrase.count > looper.PhraseAt(best).count))
                best = p;
        }
        ASSERT_GE(best, 0) << "no phrase near " << expected[k] << " among " << looper.PhraseCount();
        EXPECT_GT(looper.PhraseAt(best).count, 100) << expected[k];
        starts[k] = looper.PhraseAt(best).start;
    }
    // One second is 44100 / 256, about 172 steps; the tolerance of 12 steps is about 70 ms.
    EXPECT_NEAR(starts[1] - starts[0], 172, 12);
    EXPECT_NEAR(starts[2] - starts[1], 172, 12);
}
struct CommitCountingAPI : FakeModuleAPI
{
    bool CommitModulations() override
    {
        // Counts the call without passing it on to the base class.
        ++commits;
        return false;
    }
    int commits = 0;
};

// A re-tracker that does what trackers do when built: writes rows of its tables, sets their flags
// and commits.
class RowWritingTracker : public VoderirModule
{
public:
    // The test walks this same list, so it checks exactly the rows that the tracker writes.
    static constexpr int kRows[] = { 1, 2, 6, 8 };
    explicit RowWritingTracker(ModuleAPI& moduleApi) : VoderirModule(moduleApi, 1)
    {
        for (int r : kRows)
        {
            if (modulations != nullptr)
                modulations[r].SetValue(0.9);
            if (processModulations != nullptr)
                processModulations[r].SetValue(0.9);
            api.SetParameterFlags(0, r, 7);
        }
        api.CommitModulations();
    }
    // Hands the incoming frame back unchanged, as only the constructor's side effects matter here.
    const VoderirFrame* ProcessAudio(SignalBuffer&, const VoderirFrame* frame) override { return frame; }
};

std::unique_ptr<VoderirModule> MakeRowWritingTracker(ModuleAPI& api)
{
    return std::make_unique<RowWritingTracker>(api);
}

TEST(LooperTranscription, TheReTrackerKeepsToItsOwnRowsFlagsAndCommits)
{
    const juce::File file = GetUserDataFile().getChildFile("looper quiet.wav");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    {
        // The inner block destroys the writer, and so completes the file, before the looper opens
        // it.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        const std::vector<float> silence(2048, 0.0f);
        const float* channels[] = { silence.data() };
        writer->writeFromFloatArrays(channels, 1, int(silence.size()));
    }
    CommitCountingAPI api;
    LooperModule looper(api, LoadData {});
    looper.SetSampleRate(false, 44100, 128);
    std::vector<double> before;
    std::vector<int> flagsBefore;
    for (int r : RowWritingTracker::kRows)
    {
        // Two values go in per row, render then process, which is why they are read back at 2 * k
        // and 2 * k + 1.
        before.push_back(api.GetRenderModulations(0)[r].Evaluate(0.0f));
        before.push_back(api.GetProcessModulations(0)[r].Evaluate(0.0f));
        flagsBefore.push_back(api.GetParameterFlags(0, r));
    }
    // The factory is shared state that other tests would see. No ASSERT stands between setting and
    // restoring it, so a failed check cannot return early and leave it swapped.
    const auto previous = LiveTracks::SetTranscriptionTrackerFactory(&MakeRowWritingTracker);
    const int commitsBefore = api.commits;
    looper.LoadAudioFile("looper quiet.wav");
    LiveTracks::SetTranscriptionTrackerFactory(previous);
    // 2048 samples give 8 steps. Without this check, a load that did nothing would pass all the
    // comparisons below.
    EXPECT_EQ(looper.LoopLength(), 2048 / 256) << "the file was tracked";
    EXPECT_EQ(api.commits, commitsBefore);
    for (size_t k = 0; k < flagsBefore.size(); ++k)
    {
        const int r = RowWritingTracker::kRows[k];
        EXPECT_EQ(api.GetRenderModulations(0)[r].Evaluate(0.0f), before[2 * k]) << r;
        EXPECT_EQ(api.GetProcessModulations(0)[r].Evaluate(0.0f), before[2 * k + 1]) << r;
        EXPECT_EQ(api.GetParameterFlags(0, r), flagsBefore[k]) << r;
    }
}
} // namespace
