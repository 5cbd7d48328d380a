// The video window of a player: against a surface of the test's own, which video files open a
// window (once per player), where the picture is sent, when it is pulled back ("Video synced")
// and what closing it does; under a display, a real surface on a clip written here shows its
// colour in a window titled with the file's name.
#include "MediaTestRig.h"

#include "modules/effects/LoopMediaModule.h"
#include "modules/effects/MediaModulePlayer.h"
#include "modules/effects/MediaVideoWindow.h"
#include "platform/VideoSurface.h"
#include "support/VideoClipWriter.h"
#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace media_video_test
{

using namespace media_tests;

namespace
{
// An unset DISPLAY and an empty one both count as no display; getenv returns null for the first,
// so the pointer is tested before its first character is read.
bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

// What the test's surfaces were asked, and the clock they answer with.
struct SurfaceLog
{
    int loads = 0, plays = 0;
    juce::File loaded;
    std::vector<double> seeks;
    float volume = 1.0f;
    double clock = 0.0;
};

// Stands in for the real video surface. Each instance is handed over in a unique_ptr, so a test
// can't keep hold of it; the surface keeps a reference to the SurfaceLog instead, which must
// outlive it.
class FakeSurface : public VideoSurface
{
public:
    explicit FakeSurface(SurfaceLog& l) : log(l) {}
    juce::Result load(const juce::File& file) override
    {
        ++log.loads;
        log.loaded = file;
        return juce::Result::ok();
    }
    void play() override { ++log.plays; }
    // A seek also moves the clock, so the next comparison of picture and sound starts from the
    // position just asked for.
    void setPlayPosition(double seconds) override
    {
        log.seeks.push_back(seconds);
        log.clock = seconds;
    }
    double getPlayPosition() const override { return log.clock; }
    void setAudioVolume(float v) override { log.volume = v; }

private:
    SurfaceLog& log;
};

// The member order matters: host and log are declared before module, so they exist when the module
// is built and are still there while it and its surfaces are destroyed.
struct Clip
{
    // The module opens the file here, but the window appears only when a test calls timerCallback,
    // by which time the surface maker is in place.
    explicit Clip(const juce::File& file) : module(host, nullptr, file)
    {
        module.SetSurfaceMaker([this] { return std::make_unique<FakeSurface>(log); });
    }
    // An opened player whose position is at blocks of the file.
    void PlayBlocks(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            // At 120 beats per minute a second holds two beats, hence the factor 2. Block 50
            // starts at sample 6400, which is 0.1451 s or 0.2902 beats.
            host.At(i * kBlock / double(kRate) * 2.0);
            Process(module, host);
        }
    }
    double Seconds() { return module.CurrentPlayer()->GetPosition() / double(kRate); }
    MediaModule::VideoWindow* Window() { return module.CurrentPlayer()->GetVideoWindow(); }
    MediaHost host;
    SurfaceLog log;
    LoopMediaModule module;
};

// Two seconds of the same sine on both channels; 0.06 radians per sample at 44100 Hz is about 421
// Hz.
juce::AudioBuffer<float> SineSourceForClip()
{
    juce::AudioBuffer<float> sound(2, 2 * kRate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sound.getNumSamples(); ++i)
            sound.setSample(c, i, 0.3f * float(std::sin(0.06 * i)));
    return sound;
}

// A skip in SetUp keeps the test body from running. The folder is a fixture member, so it is
// deleted after the test's own Clip has gone.
class MediaVideo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HasDisplay())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        CreateWindowManagerAtoms();
    }
    MediaFolder folder;
};
}

// Each file holds the same WAV data whatever its name, so the name alone decides whether a window
// opens; MOV and M4v show that letter case doesn't matter.
TEST_F(MediaVideo, VideoFilesOpenOneWindowEachWithTheirNameAndNoSound)
{
    struct Case
    {
        const char* name;
        bool window;
    };
    for (const Case c : { Case { "clip.MOV", true }, Case { "clip.mp4", true }, Case { "clip.M4v", true },
                          Case { "clip.avi", true }, Case { "clip.mkv", false }, Case { "clip.wav", false } })
    {
        Clip clip(folder.Wav(c.name, 1.0));
        clip.module.timerCallback();
        // A second tick must find the existing window and not load the file again.
        clip.module.timerCallback();
        ASSERT_EQ(clip.Window() != nullptr, c.window) << c.name;
        EXPECT_EQ(clip.log.loads, c.window ? 1 : 0) << "one window per player: " << c.name;
        if (!c.window)
            continue;
        EXPECT_EQ(clip.log.loaded, folder.File(c.name));
        EXPECT_EQ(clip.Window()->getName(), c.name);
        EXPECT_EQ(clip.log.volume, 0.0f);
        // The picture is sent 0.1 s ahead of the sound, which is still at 0. The comparison is
        // exact, and 0.1f widened to double isn't equal to the double 0.1, hence the cast.
        EXPECT_EQ(clip.log.seeks, std::vector<double> { double(0.1f) });
        EXPECT_EQ(clip.log.plays, 1);
        EXPECT_EQ(clip.Window()->getWidth(), MediaModule::VideoWindow::kWidth);
        EXPECT_EQ(clip.Window()->getHeight(), MediaModule::VideoWindow::kHeight);
    }
}

// The drift is taken against the audio position itself, without the 0.1 s lead. Measured from the
// lead, a clock 0.15 s behind would be 0.25 s off and would seek, and one 0.25 s ahead would be
// 0.15 s off and would not.
TEST_F(MediaVideo, ADriftAboveAFifthOfASecondPullsThePictureBackAndIsLogged)
{
    Clip clip(folder.Wav("clip.mov", 1.0));
    clip.PlayBlocks(100);
    clip.module.timerCallback();
    ASSERT_NE(clip.Window(), nullptr);
    // Opening the window has already caused a seek; clearing the list leaves just those made by
    // drift.
    clip.log.seeks.clear();
    clip.log.clock = clip.Seconds() + 0.15;
    clip.module.timerCallback();
    EXPECT_TRUE(clip.log.seeks.empty());
    clip.log.clock = clip.Seconds() - 0.15;
    clip.module.timerCallback();
    EXPECT_TRUE(clip.log.seeks.empty());
    EXPECT_TRUE(clip.host.unforcedLogs.empty());

    clip.log.clock = clip.Seconds() + 0.25;
    clip.module.timerCallback();
    ASSERT_EQ(clip.log.seeks.size(), 1u);
    EXPECT_NEAR(clip.log.seeks[0], clip.Seconds() + 0.1, 1e-6);
    EXPECT_EQ(clip.host.unforcedLogs, std::vector<std::string> { "Video synced" });
}

TEST_F(MediaVideo, AfterClosingTheWindowTheAudioPlaysOnAndTheWindowStaysClosed)
{
    Clip clip(folder.Wav("clip.mp4", 1.0));
    clip.module.timerCallback();
    ASSERT_NE(clip.Window(), nullptr);
    clip.Window()->closeButtonPressed();
    EXPECT_EQ(clip.Window(), nullptr);
    // The clock is put far from the audio position, so a module still following the closed window
    // would have a reason to act on this tick.
    clip.log.clock = 5.0;
    clip.module.timerCallback();
    EXPECT_EQ(clip.Window(), nullptr);
    EXPECT_EQ(clip.log.loads, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20); // the closed window goes
    clip.host.At(0.0);
    EXPECT_EQ(FileOffset(Process(clip.module, clip.host)), 0);
    // Another file opens a window again.
    clip.module.WaitForOpen(clip.module.OpenFile(folder.Wav("other.mov", 0.5)));
    // The count of one window applies to a player, and the newly opened file has its own. The log
    // is shared by both, so its loads add up to 2.
    clip.module.timerCallback();
    EXPECT_NE(clip.Window(), nullptr);
    EXPECT_EQ(clip.log.loads, 2);
}

TEST_F(MediaVideo, ARealSurfaceShowsTheClipsColourInItsWindow)
{
    const auto sound = SineSourceForClip();
    VideoClipShape shape;
    shape.width = 320;
    shape.height = 180;
    shape.red = 30;
    shape.green = 160;
    shape.blue = 220;
    shape.audio = &sound;
    shape.pcmAudio = true;
    const juce::File file = folder.File("colour.avi");
    ASSERT_TRUE(WriteVideoClip(file, shape));
    MediaHost host;
    LoopMediaModule module(host, nullptr, file);
    ASSERT_GT(module.GetLength(), 1.9) << "the clip's own audio";
    module.timerCallback();
    auto* window = module.CurrentPlayer()->GetVideoWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "colour.avi");
    EXPECT_EQ(window->getWidth(), 500);
    EXPECT_EQ(window->getHeight(), 333);
    EXPECT_TRUE(window->isOnDesktop());
    juce::Image shot;
    // The picture arrives through the message loop, so the loop is run in steps of 10 ms, for at
    // most about a second.
    for (int i = 0; i < 100 && !window->Surface().CurrentPicture().isValid(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_TRUE(window->Surface().CurrentPicture().isValid());
    shot = window->createComponentSnapshot(window->getLocalBounds());
    // The clip is 16:9 and the window about 3:2, so the middle is read, where the picture lies
    // whichever way it is fitted.
    const juce::Colour centre = shot.getPixelAt(shot.getWidth() / 2, shot.getHeight() / 2);
    // A tolerance of 12 is far smaller than the gaps between 30, 160 and 220, so swapped colour
    // channels would still fail.
    EXPECT_NEAR(centre.getRed(), 30, 12);
    EXPECT_NEAR(centre.getGreen(), 160, 12);
    EXPECT_NEAR(centre.getBlue(), 220, 12);
}
} // namespace media_video_test
