#include "modules/framework/DataFiles.h"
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
    file.deleteFile();
    juce::WavAudioFormat wav;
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
    EXPECT_EQ(looper.LoopLength(), int(3.3 * 44100) / 256);

    const int expected[] = { 48, 55, 62 };
    int starts[3] = { -1, -1, -1 };
    for (int k = 0; k < 3; ++k)
    {
        int best = -1;
        for (int p = 0; p < looper.PhraseCount(); ++p)
        {
            const LiveTracks::Phrase& phrase = looper.PhraseAt(p);
            std::vector<float> pitch(phrase.pitch, phrase.pitch + phrase.count);
            std::nth_element(pitch.begin(), pitch.begin() + long(pitch.size() / 2), pitch.end());
            if (std::fabs(pitch[pitch.size() / 2] - float(expected[k])) < 0.5f
                && (best < 0 || phrase.count > looper.PhraseAt(best).count))
                best = p;
        }
        ASSERT_GE(best, 0) << "no phrase near " << expected[k] << " among " << looper.PhraseCount();
        EXPECT_GT(looper.PhraseAt(best).count, 100) << expected[k];
        starts[k] = looper.PhraseAt(best).start;
    }
    EXPECT_NEAR(starts[1] - starts[0], 172, 12);
    EXPECT_NEAR(starts[2] - starts[1], 172, 12);
}
} // namespace
