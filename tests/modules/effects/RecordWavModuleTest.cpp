// The WAV recorder: which takes are written, what they hold when read back by JUCE's WAV reader,
// their names, the ten-minute limit and the switch that drops there. Each recorder holds about
// 212 MB, so few are made.
#include "EffectTestRig.h"

#include "modules/effects/RecordWavModule.h"
#include "modules/effects/RecordWavProcessor.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/AllocationCounter.h"
#include "support/PanelDriver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace effect_tests;

namespace
{
constexpr int kRecorderSlot = 8;

// A fixed clock for the recorders, in the order year, month, day, hour, minute. Takes made in one
// test therefore fall into the same minute and compete for the same name.
RecordWavModule::TakeTime NewYearMorning()
{
    return { 2025, 1, 1, 9, 5 };
}

juce::File TempFolder()
{
    return GetUserDataFile().getChildFile("Temp");
}

// Sorted because a directory listing has no fixed order and the tests pick takes by index.
juce::Array<juce::File> Takes()
{
    auto files = TempFolder().findChildFiles(juce::File::findFiles, false, "rec *");
    files.sort();
    return files;
}

// One recorder in its slot, switched on from the start, with a test signal that can be computed
// again for any sample. The take is written when the processor is destroyed, so a test calls End
// before it looks for files. After End the module reference is dead; counts have to be read before
// it.
struct Recorder
{
    SlotHost host;
    std::unique_ptr<RecordWavProcessor> processor = std::make_unique<RecordWavProcessor>(host, kRecorderSlot, &NewYearMorning);
    // Refers into the processor, so it has to be declared after it.
    RecordWavModule& module = processor->Module();
    VoderirFrame frame;

    explicit Recorder(int rate = 44100)
    {
        module.SetSampleRate(false, rate, 128);
        Switch(1.0);
    }
    // Sets the switch in the edit table and commits it, since the audio step works with committed
    // values.
    void Switch(double v)
    {
        host.GetRenderModulations(kRecorderSlot)[RecordWavModule::kRecord].SetValue(v);
        host.Commit(kRecorderSlot);
    }
    // count samples of sample(t) in blocks of block (stereo: right is -left/2), t running on.
    void Play(long count, bool stereo, int block = 128)
    {
        SignalBuffer audio(block);
        for (long done = 0; done < count; done += block)
        {
            // The last block may be short: 44101 samples are 344 blocks of 128 and one of 69.
            const int n = int(std::min<long>(block, count - done));
            audio.count = n;
            if (stereo)
            {
                StereoBlock* b = audio.AsStereo();
                b->count = n;
                for (int k = 0; k < n; ++k)
                {
                    b->left[k] = Sample(t + k);
                    b->right[k] = -0.5f * Sample(t + k);
                }
            }
            else
            {
                MonoBlock* b = audio.AsMono();
                b->count = n;
                for (int k = 0; k < n; ++k)
                    b->samples[k] = Sample(t + k);
            }
            // Starts after the block is filled, so only the module's audio step is watched and not
            // the preparation of the signal.
            allocation_counter::ScopedAllocationWatch watch;
            EXPECT_EQ(module.ProcessAudio(audio, &frame), &frame);
            allocations += watch.Count() + watch.Locks() + watch.Waits();
            // Runs on while the switch is off too, so a gap in the take shows up as a jump in the
            // signal.
            t += n;
        }
        audio.Clear();
    }
    // Depends on t alone, so a test can compute what any recorded sample has to be. The modulo
    // keeps the sine's argument small enough for float, and the second term, at most 1.2e-6, is
    // finer than a 16-bit step and would be lost in such a file.
    static float Sample(long t) { return 0.5f * std::sin(0.01f * float(t % 100000)) + 1e-7f * float(t % 13); }
    void End() { processor.reset(); }

    long t = 0;
    long allocations = 0; // and locks and waits, in the audio steps
};

struct RecordWavFixture : ::testing::Test
{
    void SetUp() override
    {
        // Takes stay on disk after a test, and a leftover one would change both the counts and the
        // names.
        for (const juce::File& f : Takes())
            f.deleteFile();
    }
};

std::unique_ptr<juce::AudioFormatReader> Read(const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; true has JUCE delete it as well when the file
    // can't be opened, in which case the result is null.
    return std::unique_ptr<juce::AudioFormatReader>(wav.createReaderFor(file.createInputStream().release(), true));
}
}

TEST(RecordWavNames, TakeNamesAndGainTexts)
{
    // Date parts have two digits each, hour and minute no padding: 9:05 becomes "9 5".
    EXPECT_EQ(RecordWavModule::TakeName({ 2025, 1, 1, 9, 5 }), "rec 250101 9 5.wav");
    EXPECT_EQ(RecordWavModule::TakeName({ 2025, 1, 1, 14, 7 }), "rec 250101 14 7.wav");
    EXPECT_EQ(RecordWavModule::TakeName({ 2031, 12, 24, 0, 0 }), "rec 311224 0 0.wav");
    // Values outside 0 to 1 are held at the ends of the scale, and NaN reads as the lowest.
    const std::pair<float, const char*> texts[] = { { 0.0f, "-60dB" }, { 0.85f, "0dB" }, { 1.0f, "10dB" },
                                                    { -1.0f, "-60dB" }, { 3.0f, "10dB" }, { NAN, "-60dB" } };
    for (const auto& [v, text] : texts)
        EXPECT_EQ(RecordWavModule::GainText(v), text) << v;
}

TEST_F(RecordWavFixture, ASecondOrLessIsDroppedAndOneSampleMoreIsWritten)
{
    // At 44100 Hz the first count is exactly one second. Its take is dropped without using up the
    // name, so the second one gets it without a number.
    for (long count : { 44100L, 44101L })
    {
        Recorder r;
        r.Play(count, false);
        EXPECT_EQ(r.module.RecordedCount(), count);
        r.End();
    }
    const auto takes = Takes();
    ASSERT_EQ(takes.size(), 1);
    EXPECT_EQ(takes[0].getFileName(), "rec 250101 9 5.wav");
    EXPECT_EQ(Read(takes[0])->lengthInSamples, 44101);
}

TEST_F(RecordWavFixture, TakesComeBackExactlyAndASecondTakeInTheMinuteGetsANameOfItsOwn)
{
    {
        Recorder r(48000);
        EXPECT_EQ(r.module.GetCategory(), 1);
        ModulationDesc* edit = r.host.GetRenderModulations(kRecorderSlot);
        EXPECT_FLOAT_EQ(edit[RecordWavModule::kGain].Value(), 0.85f);
        EXPECT_EQ(r.host.GetParameterFlags(kRecorderSlot, RecordWavModule::kRecord), 3);
        EXPECT_EQ(r.module.Describe(RecordWavModule::kGain, false).text, "0dB");
        EXPECT_EQ(r.module.Describe(RecordWavModule::kGain, false).caption, "GAIN");
        EXPECT_EQ(r.module.Describe(RecordWavModule::kRecord, false).kind, VoderirModule::ParameterFace::powerSwitch);

        r.Play(30000, true); // recorded
        r.Switch(0.0);
        r.Play(5000, true); // not recorded
        r.Switch(1.0);
        r.Play(25000, false, 100); // the take goes on, in mono
        // 30000 and 25000 samples; the 5000 played with the switch off don't count.
        EXPECT_EQ(r.module.RecordedCount(), 55000);
        r.Play(256, true);
        EXPECT_EQ(r.allocations, 0) << "recording neither allocates nor waits";
        r.End();
    }
    {
        Recorder second;
        second.Play(50000, true);
        second.End();
    }
    const auto takes = Takes();
    ASSERT_EQ(takes.size(), 2);
    // The numbered name sorts first, so index 0 is the second recorder's take.
    EXPECT_EQ(takes[0].getFileName(), "rec 250101 9 5 2.wav");
    EXPECT_EQ(takes[1].getFileName(), "rec 250101 9 5.wav");
    EXPECT_EQ(Read(takes[0])->lengthInSamples, 50000) << "a whole file of its own";

    const auto reader = Read(takes[1]);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 48000.0);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 32u);
    EXPECT_TRUE(reader->usesFloatingPointData);
    ASSERT_EQ(reader->lengthInSamples, 55256);
    juce::AudioBuffer<float> back(2, 55256);
    ASSERT_TRUE(reader->read(&back, 0, 55256, 0, true, true));
    for (int k = 0; k < 55256; ++k)
    {
        // File sample 30000 was played at t = 35000. The mono stretch ends at 55000, after which
        // the last 256 samples are stereo again, from t = 60000.
        const long t = k < 30000 ? k : k + 5000; // the switched-off stretch is missing
        const bool mono = k >= 30000 && k < 55000;
        ASSERT_EQ(back.getSample(0, k), Recorder::Sample(t)) << k;
        ASSERT_EQ(back.getSample(1, k), mono ? Recorder::Sample(t) : -0.5f * Recorder::Sample(t)) << k;
    }
}

TEST_F(RecordWavFixture, TheBufferEndStopsTheTakeForGoodAndDropsTheSwitch)
{
    Recorder r;
    ASSERT_TRUE(r.module.HasBuffers());
    PanelDriver driver(*r.processor, Sprite(200, 300));
    driver.Frame();
    ASSERT_TRUE(driver.HasWidget(RecordWavModule::kRecord));
    // Exactly 206718 blocks of 128. Ten minutes at 44100 Hz are 26460000 samples, so 96 are still
    // free; the next block doesn't fit and is left out whole, not split.
    r.Play(26459904, true);
    EXPECT_FALSE(r.module.IsFull());
    r.Play(128, true);
    EXPECT_TRUE(r.module.IsFull()) << "the block that would reach the end";
    EXPECT_EQ(r.module.RecordedCount(), 26459904);
    ModulationDesc* edit = r.host.GetRenderModulations(kRecorderSlot);
    EXPECT_EQ(edit[RecordWavModule::kRecord].Value(), 1.0) << "the audio step leaves the edit table alone";
    driver.Frame();
    EXPECT_EQ(edit[RecordWavModule::kRecord].Value(), 0.0) << "the panel drops the switch";
    // Switching on again doesn't reopen a full take.
    r.Switch(1.0);
    r.Play(128, true);
    EXPECT_EQ(r.module.RecordedCount(), 26459904) << "no more";
    r.End();
    const auto takes = Takes();
    ASSERT_EQ(takes.size(), 1);
    EXPECT_EQ(Read(takes[0])->lengthInSamples, 26459904);
    // Removed at once because of its size, about 212 MB.
    takes[0].deleteFile();
}
