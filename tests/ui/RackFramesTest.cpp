// The rack over the real processor and interface, frame by frame: without audio the health page
// says so from the rack's second frame on, with audio it never comes, a stall of 100 frames opens
// it once, and audio coming back brings a new rack.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"
#include "ui/rack/Rack.h"
#include "ui/warnings/BufferSizeWarningView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
    // A driver whose processor believes it runs in the given program kind.
    std::unique_ptr<FrameDriver> DriverAs (juce::AudioProcessor::WrapperType kind)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (kind);
        auto driver = std::make_unique<FrameDriver>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return driver;
    }
}

TEST (RackFrames, WithoutAudioTheNoAudioTextShowsFromTheRacksSecondFrameInBothProgramKinds)
{
    AcceptAgreement();
    struct Case
    {
        juce::AudioProcessor::WrapperType kind;
        const char* text;
    } cases[] = {
        { juce::AudioProcessor::wrapperType_Standalone, "Your audio interface isn't running..." },
        { juce::AudioProcessor::wrapperType_VST3,
          "Your DAW isn't sending any audio to STRANDEL. Enable the guitar input/monitoring for the track." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto driver = DriverAs (c.kind);
        driver->Frames (2);  // the rack is built, then runs once and opens the page
        ASSERT_NE (dynamic_cast<Rack*> (driver->main.GetView (0)), nullptr);
        EXPECT_FALSE (driver->DrawnTextHolds (c.text));
        driver->Frame();
        ASSERT_NE (driver->TopAs<BufferSizeWarningView>(), nullptr);
        EXPECT_TRUE (driver->DrawnTextHolds (c.text));
        EXPECT_EQ (driver->TopAs<BufferSizeWarningView>()->GetButtonTexture() != nullptr,
                   c.kind == juce::AudioProcessor::wrapperType_Standalone);
    }
}

TEST (RackFrames, FedThereIsNoHealthPageAStallOf100FramesOpensItOnceAndAudioBackBuildsANewRack)
{
    AcceptAgreement();
    FrameDriver driver;
    driver.AwaitStartupPatch();
    driver.FeedAudio (true);
    driver.Frames (150);
    ASSERT_EQ (driver.Stack(), 1u);
    ASSERT_NE (driver.TopAs<Rack>(), nullptr);

    driver.FeedAudio (false);
    int openedAfter = 0;
    for (int frame = 1; frame <= 100 && driver.Stack() == 1; ++frame)
    {
        driver.Frame();
        openedAfter = frame;
    }
    EXPECT_EQ (driver.Stack(), 2u);
    EXPECT_EQ (openedAfter, 100) << "the page is queued in the 100th frame of the stall";
    View* warning = driver.TopAs<BufferSizeWarningView>();
    ASSERT_NE (warning, nullptr);
    for (int frame = 0; frame < 20; ++frame)
    {
        driver.Frame();
        ASSERT_EQ (driver.Top(), warning);
        ASSERT_EQ (driver.main.GetPendingOpenCount(), 0u);
    }

    driver.FeedAudio (true);
    driver.Frame();
    EXPECT_EQ (driver.Stack(), 2u) << "the first block comes after this frame";
    driver.Frame();
    EXPECT_EQ (driver.Stack(), 0u) << "the warning and the rack close";
    driver.Frame();
    ASSERT_EQ (driver.Stack(), 1u);
    EXPECT_NE (driver.TopAs<Rack>(), nullptr);
    driver.Frames (10);
    EXPECT_EQ (driver.Stack(), 1u) << "the new rack's history begins at a running position";
}
