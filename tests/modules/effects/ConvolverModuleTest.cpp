// The Cabinet module: its three ways of being made, what it saves, its impulse-response files,
// its three buttons and two spectrum displays, and its hand-over of new processors while blocks
// run on another thread.
#include "EffectTestRig.h"

#include "modules/effects/convolution/CabinetImpulseResponse.h"
#include "modules/effects/convolution/ConvolverModule.h"
#include "modules/framework/VoderirFrame.h"
#include "support/AllocationCounter.h"
#include "support/PanelDriver.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace convolver_module_test
{

using namespace effect_tests;

namespace
{
// Makes cabinets from load data, seeds and files, changes them through the buttons and
// LoadResource, and checks the resulting response, seed, saved text and displays. A change
// prepares the new response and processor on the calling thread, but the seed follows only when
// the next audio block takes the processor over. That is why tests call Block between a change and
// the checks of the seed or of the saved text. Expected responses and spectra are generated
// independently of the module and compared bit for bit. The last test makes the changes from two
// threads while a third plays blocks and counts its allocations.
constexpr int kSlot = 15, kBlock = 128;

// Answers with the same rate and block size that the Cabinet wrapper hands to SetSampleRate, so
// both sources agree.
struct RatedSlotHost : SlotHost
{
    void GetSampleRate(int& rate, int& block) override
    {
        rate = 44100;
        block = kBlock;
    }
};

// Writes a decaying 16-bit test response and returns an empty File on failure, which callers
// notice through existsAsFile. The i % 3 == ch pattern makes the channels differ: channel 0 has
// its positive samples at 0, 3, 6 and channel 1 at 1, 4, 7, with smaller negative ones between
// them.
juce::File WriteWav(const juce::File& file, int channels, double seconds, int rate = 44100)
{
    juce::AudioBuffer<float> b(channels, int(seconds * rate));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(ch, i, 0.6f * std::exp(-float(i) / 300.0f) * (i % 3 == ch ? 1.0f : -0.3f));
    juce::WavAudioFormat wav;
    // A FileOutputStream appends to a file that exists, so an old one has to go first.
    file.deleteFile();
    // The writer owns the stream and completes the file when it is destroyed on return, before the
    // caller opens it.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, unsigned(channels), 16, {}, 0));
    if (writer == nullptr || !writer->writeFromAudioSampleBuffer(b, 0, b.getNumSamples()))
        return {};
    return file;
}

// A processor with the host and frame it needs to play. host is declared before processor because
// the processor is built on it and must be destroyed first.
struct Cabinet
{
    RatedSlotHost host;
    std::unique_ptr<CabinetProcessor> processor;
    VoderirFrame frame;

    // The arguments go unchanged to the CabinetProcessor constructor after host and slot, so their
    // type selects how the cabinet is made. Callers therefore write int64_t(9), since a plain 9
    // would be passed on as an int.
    template <typename... Args>
    explicit Cabinet(Args&&... args)
        : processor(std::make_unique<CabinetProcessor>(host, kSlot, std::forward<Args>(args)...))
    {
        processor->SetSampleRate(44100, kBlock);
    }
    ConvolverModule& Module() { return processor->Module(); }

    // One stereo block of the given samples; returns the left output's first sample.
    float Block(float value = 0.0f)
    {
        SignalBuffer b(kBlock);
        StereoBlock* s = b.AsStereo();
        // Only the first sample carries the value, so the block is an impulse and the sample
        // returned is the start of the cabinet's answer to it.
        for (int i = 0; i < kBlock; ++i)
            s->left[i] = s->right[i] = i == 0 ? value : 0.0f;
        processor->ProcessAudio(b, &frame);
        // The sample is copied before the buffer that s points into is cleared.
        const float out = s->left[0];
        b.Clear();
        return out;
    }

    std::string Saved()
    {
        ByteBuffer writer;
        processor->SaveState(writer, nullptr);
        return Text(writer);
    }
};

// Gives each test its own folder. TearDown also runs after a failed ASSERT, so the files go in
// that case too.
struct CabinetFiles : ::testing::Test
{
    juce::File folder = UniqueTempFolder("cabinet");
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

// Compares shape first, then bits. Two empty responses count as the same.
bool SameResponse(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * size_t(a.getNumSamples())) != 0)
            return false;
    return true;
}

// Starts from an empty buffer, so the result has the generator's own length, as in a cabinet made
// from a seed. After RANDOM or SIMILAR the module holds 512 samples instead, and a comparison then
// needs a buffer of that size.
juce::AudioBuffer<float> Generated(int64_t seed)
{
    juce::AudioBuffer<float> b;
    SynthesizeImpulseResponse(seed, b);
    return b;
}
}

TEST(CabinetModule, ANewCabinetPlaysAndSavesTheDefaultSeed)
{
    Cabinet cabinet { LoadData {} };
    // The number is written out so that a changed kDefaultSeed is noticed: state texts without a
    // usable seed fall back on it and would sound different.
    EXPECT_EQ(cabinet.Module().GetSeed(), 7208130393260858084);
    EXPECT_EQ(TrimmedLines(cabinet.Saved()), "seed : 7208130393260858084\n");
    EXPECT_TRUE(SameResponse(cabinet.Module().CopyResponse(), Generated(ConvolverModule::kDefaultSeed)));
    ASSERT_NE(cabinet.Module().GetProcessor(), nullptr);
    EXPECT_EQ(cabinet.Module().GetProcessor()->GetLayout(), ConvolverProcessor::monoResponse);
    // The first output sample already answers the impulse, so the convolution adds no delay.
    EXPECT_NE(cabinet.Block(1.0f), 0.0f);
    EXPECT_EQ(cabinet.Module().GetCategory(), 1);
}

TEST(CabinetModule, ANewRateOrBlockSizePreparesANewProcessor)
{
    Cabinet cabinet { int64_t(9) };
    const auto first = cabinet.Module().GetProcessor();
    cabinet.processor->SetSampleRate(44100, kBlock);
    EXPECT_EQ(cabinet.Module().GetProcessor(), first) << "the same configuration keeps the processor";
    // Both values differ from the prepared ones, so a new processor must be there as soon as the
    // call returns, without a block in between.
    cabinet.processor->SetSampleRate(48000, 256);
    const auto second = cabinet.Module().GetProcessor();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->getSampleRate(), 48000.0);
    EXPECT_EQ(second->GetHeadBlockSize(), 256u);
    cabinet.Block();
    EXPECT_EQ(cabinet.Module().GetSeed(), 9);
}

TEST(CabinetModule, TheEnginesOfflineFlagReachesEveryProcessor)
{
    // The cabinet is given only a pointer to this flag, so the flag is declared first and outlives
    // it.
    std::atomic<bool> offline { false };
    RatedSlotHost host;
    CabinetProcessor cabinet(host, kSlot, LoadData {}, &offline);
    cabinet.SetSampleRate(44100, kBlock);
    VoderirFrame frame;
    const auto block = [&] {
        SignalBuffer b(kBlock);
        b.AsStereo();
        cabinet.ProcessAudio(b, &frame);
        b.Clear();
    };
    // The processor follows the flag when a block runs, so each change of it is followed by a
    // block before the check.
    block();
    EXPECT_FALSE(cabinet.Module().GetProcessor()->isNonRealtime());
    offline = true;
    block();
    EXPECT_TRUE(cabinet.Module().GetProcessor()->isNonRealtime());
    // No block runs between the button and the check: the new processor must have the offline
    // setting from the start.
    cabinet.Module().PressRandom();
    EXPECT_TRUE(cabinet.Module().GetProcessor()->isNonRealtime()) << "a new cabinet renders offline too";
    offline = false;
    block();
    EXPECT_FALSE(cabinet.Module().GetProcessor()->isNonRealtime());
}

TEST(CabinetModule, StateTextsGiveTheirSeedOrTheDefault)
{
    struct Case
    {
        const char* text;
        int64_t seed;
    };
    // A seed counts only if the whole value is a signed 64-bit number. 9223372036854775807 is the
    // largest, and one more gives the default instead of being clamped or wrapped; likewise
    // "12abc" is not read as 12.
    const Case cases[] = {
        { "seed : 5\n", 5 },
        { "seed : -42\n", -42 },
        { "seeds : 77\n", 77 },                                     // four letters are enough
        { "seed : 9223372036854775807\n", 9223372036854775807 },
        { "seed : 9223372036854775808\n", ConvolverModule::kDefaultSeed }, // beyond 64 bits
        { "seed : 12abc\n", ConvolverModule::kDefaultSeed },
        { "seed : \n", ConvolverModule::kDefaultSeed },
        { "colour : 3\n", ConvolverModule::kDefaultSeed },
    };
    for (const Case& c : cases)
    {
        StateText state(c.text);
        Cabinet cabinet { state.Data() };
        EXPECT_EQ(cabinet.Module().GetSeed(), c.seed) << c.text;
        EXPECT_TRUE(SameResponse(cabinet.Module().CopyResponse(), Generated(c.seed))) << c.text;
    }
}

TEST(CabinetModule, ASeedNameShowsOneSpectrumTwiceAndSetAsReferenceFollowsTheCabinet)
{
    Cabinet cabinet { int64_t(5) };
    EXPECT_EQ(cabinet.Module().GetChosenReference(), "5");
    PanelDriver driver(*cabinet.processor, Sprite(200, 300));
    // The spectra are compared after a frame has been drawn, here and again after SET AS
    // REFERENCE.
    driver.Frame();
    EXPECT_EQ(std::memcmp(cabinet.Module().GetCurrentSpectrum(), cabinet.Module().GetReferenceSpectrum(),
                          sizeof(float) * cabinet::kSpectrumBins), 0);
    float expected[cabinet::kSpectrumBins];
    CabinetSpectrum(Generated(5), expected);
    EXPECT_EQ(std::memcmp(cabinet.Module().GetCurrentSpectrum(), expected, sizeof(expected)), 0);
    for (const char* caption : { "RANDOM", "SIMILAR TO REFERENCE", "SET AS REFERENCE", "CURRENT CABINET", "REFERENCE CABINET" })
        EXPECT_EQ(driver.Count(caption), 1) << caption;

    // The bars: 128 of them, bin 0 at the bottom, each in the grey of sqrt(30 v).
    auto* display = dynamic_cast<SecretTexture*>(cabinet.Module().GetCurrentDisplay());
    ASSERT_NE(display, nullptr);
    int bars = 0;
    unsigned grey = 0;
    // A colour holds for the rectangles that follow it, so the last one seen is remembered. Its
    // first two hex digits are enough, as the bars are grey.
    for (const std::string& line : draw_record_dump::Lines(display->colourList))
    {
        if (line.rfind("SetColour ", 0) == 0)
            grey = unsigned(std::stoul(line.substr(10, 2), nullptr, 16));
        if (line.rfind("Rectangle ", 0) == 0)
        {
            float x, y, w, h, t;
            ASSERT_EQ(std::sscanf(line.c_str(), "Rectangle %f %f %f %f %f", &x, &y, &w, &h, &t), 5);
            // Turns a bar's position back into its bin. Rows count from the top, so y = 0.03 is
            // bin 127 and y = 0.96265625 is bin 0; lround absorbs the rounding of the printed
            // floats.
            const int bin = 127 - int(std::lround((y - 0.03f) / 0.00734375f));
            // A bin of 0.0075 gives sqrt(0.225) = 0.474, a grey of about 121, and from 1/30
            // upwards the bar is full white. The tolerance of 1.01 accepts a grey that was rounded
            // or cut off.
            const double level = std::min(1.0, std::sqrt(30.0 * expected[bin]));
            EXPECT_NEAR(double(grey), 255.0 * level, 1.01) << bin;
            EXPECT_EQ(t, 0.0f);
            ++bars;
        }
    }
    EXPECT_EQ(bars, 128);

    // SET AS REFERENCE: a generated cabinet by its seed, a file cabinet by its path.
    cabinet.Module().PressRandom();
    // The block makes the new seed current before the button reads it; without it the reference
    // would be compared with a seed about to be replaced.
    cabinet.Block();
    cabinet.Module().PressSetAsReference();
    EXPECT_EQ(cabinet.Module().GetChosenReference(), juce::String(cabinet.Module().GetSeed()));
    driver.Frame();
    EXPECT_EQ(std::memcmp(cabinet.Module().GetCurrentSpectrum(), cabinet.Module().GetReferenceSpectrum(),
                          sizeof(float) * cabinet::kSpectrumBins), 0);
}

TEST_F(CabinetFiles, LoadResourceAnswersAndCutsLongFiles)
{
    Cabinet cabinet { LoadData {} };
    // There are two different refusals: this name gives the format message, while a .wav that
    // cannot be read or does not exist gives the other one.
    const juce::File mp3 = folder.getChildFile("cab.mp3");
    mp3.replaceWithText("not audio");
    EXPECT_EQ(cabinet.Module().LoadResource(mp3.getFullPathName().toStdString()), "Wrong IR file format");

    // Kept to show that a failed load leaves the sounding response alone, even though the file
    // name is already the new one.
    const auto before = cabinet.Module().CopyResponse();
    const juce::File junk = folder.getChildFile("junk.wav");
    junk.replaceWithText("RIFX nothing of a wave file here");
    EXPECT_EQ(cabinet.Module().LoadResource(junk.getFullPathName().toStdString()), "Could not read IR file format");
    EXPECT_EQ(cabinet.Module().GetResponseFile(), junk) << "the file is kept";
    EXPECT_TRUE(SameResponse(cabinet.Module().CopyResponse(), before));
    EXPECT_EQ(cabinet.Module().LoadResource(folder.getChildFile("missing.wav").getFullPathName().toStdString()),
              "Could not read IR file format");

    const juce::File stereo = WriteWav(folder.getChildFile("stereo.wav"), 2, 0.05);
    ASSERT_TRUE(stereo.existsAsFile());
    // An empty text means success.
    EXPECT_EQ(cabinet.Module().LoadResource(stereo.getFullPathName().toStdString()), "");
    EXPECT_EQ(cabinet.Module().CopyResponse().getNumChannels(), 2);
    EXPECT_NE(cabinet.Module().GetSeed(), 0) << "the seed changes when the audio step takes the processor";
    cabinet.Block();
    // Seed 0 marks a cabinet that comes from a file. The saved text then holds the path and not
    // the samples.
    EXPECT_EQ(cabinet.Module().GetSeed(), 0);
    EXPECT_EQ(cabinet.Module().GetProcessor()->GetLayout(), ConvolverProcessor::stereoResponse);
    EXPECT_EQ(TrimmedLines(cabinet.Saved()), "file : \"" + stereo.getFullPathName().toStdString() + "\"\n");
    cabinet.Module().PressSetAsReference();
    EXPECT_EQ(cabinet.Module().GetChosenReference(), stereo.getFullPathName());

    // RANDOM after the stereo file: one generated channel, and its seed is what is saved.
    cabinet.Module().PressRandom();
    cabinet.Block();
    const int64_t s = cabinet.Module().GetSeed();
    // Generated cabinets start at seed 1, because 0 already stands for a file.
    EXPECT_GE(s, 1);
    EXPECT_EQ(cabinet.Module().CopyResponse().getNumChannels(), 1);
    EXPECT_EQ(cabinet.Module().CopyResponse().getNumSamples(), 512);
    EXPECT_EQ(TrimmedLines(cabinet.Saved()), "seed : " + std::to_string(s) + "\n");

    // A seven-second file keeps five seconds on every path.
    const juce::File longFile = WriteWav(folder.getChildFile("long.wav"), 1, 7.0, 22050);
    ASSERT_TRUE(longFile.existsAsFile());
    EXPECT_EQ(cabinet.Module().LoadResource(longFile.getFullPathName().toStdString()), "");
    EXPECT_EQ(cabinet.Module().CopyResponse().getNumSamples(), 5 * 22050);
    EXPECT_EQ(cabinet.Module().GetResponseRate(), 22050);
    Cabinet fromFile { longFile };
    EXPECT_EQ(fromFile.Module().CopyResponse().getNumSamples(), 5 * 22050);
    // No block is needed here: a cabinet constructed from a file has seed 0 from the beginning.
    EXPECT_EQ(fromFile.Module().GetSeed(), 0);
    EXPECT_EQ(fromFile.processor->GetName(), "long.wav") << "named after its file";
    StateText state("file : \"" + longFile.getFullPathName().toStdString() + "\"\n");
    Cabinet fromPatch { state.Data() };
    EXPECT_EQ(fromPatch.Module().CopyResponse().getNumSamples(), 5 * 22050);
    EXPECT_TRUE(SameResponse(fromPatch.Module().CopyResponse(), fromFile.Module().CopyResponse()));
}

TEST_F(CabinetFiles, APatchWhoseFileIsGoneKeepsThePathAndIsSilent)
{
    // The file is never written, so the path is valid text that leads nowhere.
    const std::string path = folder.getChildFile("gone.wav").getFullPathName().toStdString();
    StateText state("file : \"" + path + "\"\n");
    Cabinet cabinet { state.Data() };
    EXPECT_EQ(cabinet.Module().GetSeed(), 0);
    EXPECT_EQ(cabinet.Module().CopyResponse().getNumSamples(), 0);
    // With an empty response the impulse comes out as silence and is not passed through dry.
    EXPECT_EQ(cabinet.Block(1.0f), 0.0f);
    // Saving again must not lose the path, or the patch could not find the file once it is back.
    EXPECT_EQ(TrimmedLines(cabinet.Saved()), "file : \"" + path + "\"\n");
}

TEST(CabinetModule, SimilarTwiceSearchesAroundTheCabinetJustFound)
{
    Cabinet cabinet { int64_t(31337) };
    cabinet.Module().PressSimilar(0.05);
    cabinet.Block();
    const int64_t first = cabinet.Module().GetSeed();
    EXPECT_NE(first, 31337);
    // The search leaves a response padded to 512 samples, so the expected one is generated into a
    // buffer of that size.
    EXPECT_TRUE(SameResponse(cabinet.Module().CopyResponse(), [&] {
        juce::AudioBuffer<float> b(1, 512);
        SynthesizeImpulseResponse(first, b);
        return b;
    }()));
    EXPECT_EQ(cabinet.Module().GetResponseRate(), 44100);

    // No reference is set between the two presses, so the second search has to take its target
    // from the cabinet found by the first.
    cabinet.Module().PressSimilar(0.05);
    cabinet.Block();
    const int64_t second = cabinet.Module().GetSeed();
    float around[cabinet::kSpectrumBins], found[cabinet::kSpectrumBins], spectrum[cabinet::kSpectrumBins];
    ReferenceSpectrum(juce::String(first), around);
    ReferenceSpectrum(juce::String(second), found);
    double average = 0.0;
    for (int64_t s = 1; s <= 40; ++s)
    {
        CabinetSpectrum(Generated(s * 104729), spectrum);
        average += CabinetScore(spectrum, around) / 40.0;
    }
    // Lower is closer. The find must score below half the mean of 40 unrelated seeds, which is
    // stricter than merely beating the average.
    EXPECT_LT(CabinetScore(found, around), 0.5 * average) << "the second search looked around the first find";
}

TEST(CabinetModule, ButtonsAndResourcesFromOtherThreadsWhileBlocksRun)
{
    Cabinet cabinet { LoadData {} };
    const juce::File folder = UniqueTempFolder("cabinet-threads");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File wav = WriteWav(folder.getChildFile("ir.wav"), 2, 0.2);
    std::atomic<bool> done { false };
    std::atomic<long> blocks { 0 }, allocations { 0 }, frees { 0 }, silent { 0 };
    std::atomic<bool> finite { true };
    std::thread audio([&] {
        SignalBuffer b(kBlock);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        // NaN, both infinities, a denormal and a huge value: input that could stay in the
        // convolution's state and spoil later blocks.
        const float specials[] = { std::nanf(""), INFINITY, -INFINITY, 1e-40f, 1e30f };
        // At least 50 blocks run even if the other threads finish early, so the counts below rest
        // on enough audio.
        while (!done.load() || blocks.load() < 50)
        {
            StereoBlock* s = b.AsStereo();
            for (int i = 0; i < kBlock; ++i)
                s->left[i] = s->right[i] = blocks % 7 == 3 ? specials[i % 5] : noise(random);
            {
                // The watch covers only ProcessAudio, so what the test itself does around the call
                // is not counted.
                allocation_counter::ScopedAllocationWatch watch;
                cabinet.processor->ProcessAudio(b, &cabinet.frame);
                allocations += watch.Count();
                frees += watch.Frees();
            }
            // Blocks 3, 10, 17 and so on carry the special values. They and the block after each
            // are left out of the silence count, but their output must still be finite.
            float peak = 0.0f;
            for (int i = 0; i < kBlock; ++i)
            {
                if (!std::isfinite(s->left[i]) || !std::isfinite(s->right[i]))
                    finite = false;
                peak = std::max({ peak, std::abs(s->left[i]), std::abs(s->right[i]) });
            }
            // Noise always comes out convolved: no block is left out or silenced by a hand-over.
            if (blocks % 7 != 3 && blocks % 7 != 4 && !(peak > 0.0f))
                ++silent;
            ++blocks;
        }
        b.Clear();
    });
    std::thread panel([&] {
        for (int k = 0; k < 6; ++k)
        {
            cabinet.Module().PressRandom();
            cabinet.Module().PressSimilar(0.02);
        }
    });
    // Files are loaded on this thread while the panel thread presses buttons, so the two kinds of
    // change also compete with each other.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(cabinet.Module().LoadResource(wav.getFullPathName().toStdString()), "");
    // The panel thread is joined before done is set, so blocks keep running until the last change
    // has been made. The counters are read once the audio thread has ended.
    panel.join();
    done = true;
    audio.join();
    EXPECT_GE(blocks.load(), 50);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(frees.load(), 0) << "nothing is destroyed on the audio thread";
    EXPECT_EQ(silent.load(), 0);
    EXPECT_TRUE(finite.load());
    // This test has no fixture to remove its folder, so it does so itself after all threads are
    // finished.
    folder.deleteRecursively();
}
} // namespace convolver_module_test
