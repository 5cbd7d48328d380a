// The media players in time with the transport, on WAV files written here: where a file starts
// for a play head (on the beat, entered at the matching offset), silence while the transport
// stands, the chain's audio while switched off, the restart on the next beat at the file's end,
// the tempos at which a loop lasts whole beats, unreadable files, and the audio step's bounds.
#include "MediaTestRig.h"

#include "modules/effects/LoopMediaModule.h"
#include "modules/effects/MediaModulePlayer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace media_module_test
{

using namespace media_tests;

namespace
{
constexpr double kBeatsPerBlock = kBlock / double(kRate) * 2.0; // at 120 bpm

struct Loop
{
    explicit Loop(const juce::File& file) : module(host, nullptr, file) {}
    MediaHost host;
    LoopMediaModule module;
};
}

TEST(MediaModule, AFileStartsOnTheBeatEnteredAtTheOffsetOfThePlayHead)
{
    struct Case
    {
        const char* what;
        int tempo;
        std::vector<double> beats;  // of each block
        std::vector<long> expected; // where in the file each block starts; -1 silent
    };
    const Case cases[] = {
        { "0.2 beat late at 120 bpm: 0.1 s in", 120, { 3.2, 3.2 + kBeatsPerBlock }, { 4410, 4410 + kBlock } },
        { "in the second half of a beat it waits for the next", 120, { 3.7, 4.0, 4.0 + kBeatsPerBlock }, { -1, 0, kBlock } },
        { "on the beat", 90, { 7.0 }, { 0 } },
        { "0.25 beat late at 60 bpm", 60, { 1.25 }, { 11025 } },
        { "tempo 0 starts at the beginning", 0, { 3.2 }, { 0 } },
        { "just before a beat nothing starts", 120, { 2.999 }, { -1 } },
    };
    const MediaFolder folder;
    const juce::File file = folder.Wav("track.wav", 2.0);
    for (const Case& c : cases)
    {
        Loop loop(file);
        for (size_t i = 0; i < c.beats.size(); ++i)
        {
            loop.host.At(c.beats[i], c.tempo);
            EXPECT_EQ(FileOffset(Process(loop.module, loop.host)), c.expected[i]) << c.what << ", block " << i;
        }
    }
}

TEST(MediaModule, TheStoppedTransportIsSilentAndTheSwitchPassesTheChainAndRewinds)
{
    const MediaFolder folder;
    Loop loop(folder.Wav("track.wav", 2.0));
    loop.host.At(0.0);
    Process(loop.module, loop.host);
    loop.host.At(kBeatsPerBlock);
    EXPECT_EQ(FileOffset(Process(loop.module, loop.host)), kBlock);
    EXPECT_NEAR(loop.module.GetPosition(), 2.0 * kBlock / kRate, 1e-9);

    loop.host.At(0.5, 120, false);
    EXPECT_EQ(FileOffset(Process(loop.module, loop.host)), -1) << "stopped: silence";
    EXPECT_EQ(loop.module.GetPosition(), 0.0);

    loop.host.At(1.0);
    Process(loop.module, loop.host);
    loop.host.GetRenderModulations(0)[MediaModule::kEnable].SetValue(0.0);
    EXPECT_TRUE(loop.module.IsSwitchedOff());
    const StereoBlock passed = Process(loop.module, loop.host);
    for (int k = 0; k < kBlock; ++k)
        ASSERT_TRUE(passed.left[k] == 0.25f && passed.right[k] == -0.25f) << k;
    EXPECT_EQ(loop.module.CurrentPlayer()->GetPosition(), 0);

    // On again mid-beat: the file waits for the next beat and starts from its beginning.
    loop.host.GetRenderModulations(0)[MediaModule::kEnable].SetValue(1.0);
    loop.host.At(1.6);
    EXPECT_EQ(FileOffset(Process(loop.module, loop.host)), -1);
    loop.host.At(2.0);
    EXPECT_EQ(FileOffset(Process(loop.module, loop.host)), 0);
}

TEST(MediaModule, AtItsEndTheFileStartsAgainOnTheNextBeat)
{
    const MediaFolder folder;
    Loop loop(folder.Wav("beat.wav", 0.5)); // one beat at 120 bpm
    const long length = kRate / 2, lastBlock = length / kBlock;
    for (long block = 0; block < lastBlock; ++block)
    {
        loop.host.At(block * kBeatsPerBlock);
        ASSERT_EQ(FileOffset(Process(loop.module, loop.host)), block * kBlock) << block;
    }
    loop.host.At(lastBlock * kBeatsPerBlock);
    const StereoBlock end = Process(loop.module, loop.host);
    const int tail = int(length - lastBlock * kBlock);
    EXPECT_EQ(FileOffset(end, tail), lastBlock * kBlock);
    for (int k = tail; k < kBlock; ++k)
        ASSERT_EQ(end.left[k], 0.0f) << k;
    // The next block lies just past beat 1: the file starts again, entered at that distance.
    const double b = (lastBlock + 1) * kBeatsPerBlock, f = b - 1.0;
    ASSERT_TRUE(f > 0.0 && f < 0.5);
    loop.host.At(b);
    EXPECT_EQ(FileOffset(Process(loop.module, loop.host)), long(std::floor(kRate * f * 0.5 + 0.5)));
}

TEST(MediaModule, TheTemposAtWhichALoopLastsWholeBeats)
{
    struct Case
    {
        double seconds;
        std::vector<int> tempos;
        const char* caption;
    };
    const Case cases[] = {
        { 2.0, { 60, 90, 120, 150, 180 }, "BPM:  60 90 120 150 180" },
        { 2.5, { 72, 96, 120, 144, 168 }, "BPM:  72 96 120 144 168" },
    };
    const MediaFolder folder;
    for (const Case& c : cases)
    {
        Loop loop(folder.Wav(juce::String(c.seconds) + ".wav", c.seconds));
        ASSERT_NE(loop.module.CurrentPlayer(), nullptr);
        EXPECT_EQ(loop.module.CurrentPlayer()->GetTempos(), c.tempos) << c.seconds;
        EXPECT_EQ(loop.module.TempoCaption(), c.caption);
        EXPECT_DOUBLE_EQ(loop.module.GetLength(), c.seconds);
        loop.module.PaintBackground("Backing Loop");
        MouseState mouse;
        loop.module.DrawControls(Sprite(200, 300), mouse, effect_tests::NoPage());
        EXPECT_EQ(loop.host.bars.size(), 1u) << "the progress bar";
    }
}

TEST(MediaModule, AnUnreadableFileGivesASilentPlayerWithoutBarOrTempos)
{
    const MediaFolder folder;
    const juce::File junk = folder.File("junk.wav");
    ASSERT_TRUE(junk.replaceWithText("RIFF but nothing else"));
    for (const juce::File& file : { junk, folder.File("missing.wav") })
    {
        Loop loop(file);
        ASSERT_NE(loop.module.CurrentPlayer(), nullptr);
        EXPECT_EQ(loop.module.GetLength(), 0.0);
        EXPECT_EQ(loop.module.TempoCaption(), "BPM: ");
        MouseState mouse;
        loop.module.DrawControls(Sprite(200, 300), mouse, effect_tests::NoPage());
        EXPECT_TRUE(loop.host.bars.empty());
        loop.host.At(3.0);
        EXPECT_EQ(FileOffset(Process(loop.module, loop.host)), -1);
    }
}

TEST(MediaModule, TheProgressBarFollowsThePositionAndFlashesOnTheBeat)
{
    const MediaFolder folder;
    Loop loop(folder.Wav("track.wav", 2.0));
    loop.host.At(0.25); // 0.125 s in
    Process(loop.module, loop.host);
    struct Case
    {
        double beats;
        float meter;
    };
    for (const Case& c : { Case { 2.04, 1.0f }, Case { 2.06, 0.0f }, Case { 2.96, 1.0f }, Case { 2.5, 0.0f } })
    {
        loop.host.bars.clear();
        loop.host.At(c.beats);
        MouseState mouse;
        loop.module.DrawControls(Sprite(200, 300), mouse, effect_tests::NoPage());
        ASSERT_EQ(loop.host.bars.size(), 1u);
        const auto& bar = loop.host.bars[0];
        EXPECT_FLOAT_EQ(bar.bounds.x, 0.05f);
        EXPECT_FLOAT_EQ(bar.bounds.y, 0.7f);
        EXPECT_NEAR(bar.bounds.w, 0.9 * (5513 + kBlock) / (2.0 * kRate), 1e-6);
        EXPECT_FLOAT_EQ(bar.bounds.h, 0.025f);
        EXPECT_EQ(bar.meter, c.meter) << c.beats;
    }
}

TEST(MediaModule, TheAudioStepStaysInBoundsWithoutAllocatingOrTouchingFiles)
{
    const MediaFolder folder;
    Loop loop(folder.Wav("track.wav", 0.1));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double beats[] = { nan, inf, -inf, 1e300, -1e300, 3.2, 1e15 + 0.3, -0.4 };
    const int tempos[] = { 120, 0, -5, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 1 };
    SignalBuffer buffer;
    loop.host.Commit(0);
    const allocation_counter::ScopedAllocationWatch watch;
    long steps = 0;
    for (double b : beats)
        for (int tempo : tempos)
            for (int count = 0; count <= kMaxSignalSamples; count += 37)
                for (int kind = 0; kind < 3; ++kind)
                {
                    if (kind == 0)
                        buffer.AsMono()->count = count;
                    else if (kind == 1)
                        buffer.AsStereo()->count = count;
                    else
                        buffer.AsLanes()->count = count;
                    loop.host.At(b, tempo, (steps & 1) == 0);
                    loop.module.ProcessAudio(buffer, nullptr);
                    const StereoBlock* out = buffer.AsStereo();
                    for (int k = 0; k < kMaxSignalSamples; ++k)
                        ASSERT_TRUE(std::isfinite(out->left[k]) && std::isfinite(out->right[k]));
                    ++steps;
                }
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Locks(), 0);
    EXPECT_EQ(watch.Waits(), 0);
    EXPECT_GT(steps, 1000);
}

TEST(MediaModule, AReplacedPlayerPlaysUntilTheNewOneIsCompleteAndGoesOnTheMessageThread)
{
    const MediaFolder folder;
    Loop loop(folder.Wav("first.wav", 1.0));
    loop.host.At(0.0);
    EXPECT_EQ(FileOffset(Process(loop.module, loop.host)), 0);
    std::weak_ptr<MediaModule::Player> first = loop.module.CurrentPlayer();
    loop.module.WaitForOpen(loop.module.OpenFile(folder.Wav("second.wav", 0.5)));
    ASSERT_NE(loop.module.CurrentPlayer(), first.lock());
    EXPECT_EQ(loop.module.GetLength(), 0.5);
    loop.host.At(1.0);
    EXPECT_EQ(FileOffset(Process(loop.module, loop.host)), 0) << "the new file, from its start on the beat";
    EXPECT_FALSE(first.expired()) << "the audio step never lets go of the last reference";
    loop.module.timerCallback();
    EXPECT_TRUE(first.expired());
}
} // namespace media_module_test
