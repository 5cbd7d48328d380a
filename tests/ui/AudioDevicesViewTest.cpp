// The audio devices page over a fake audio system: the items and starting choices of its
// selectors, the one setup APPLY opens on the message thread, an error text that keeps the page,
// and the page without an audio system.
#include "support/FrameDriver.h"

#include "engine/AudioSystemManager.h"
#include "ui/AudioDevicesView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
    // Runs AudioDevicesView against a scripted device whose getters give fixed answers and whose
    // OpenDevices records the request it gets. The page learns the setup from the message thread,
    // so a test builds the page, pumps messages and draws a frame before it reads the selectors.
    // APPLY goes the same way: a click asks for the opening, a pump carries it out, and the next
    // frame's return value tells whether the page stays open.
    struct FakeDevices : AudioSystemManager
    {
        void Restart() override {}
        juce::String GetDriverName() override { return "Fake"; }
        void GetDeviceNames (bool inputs, juce::StringArray& names) override
        {
            Read();
            names = inputs ? juce::StringArray { "In A", "In B" } : juce::StringArray { "Out A" };
        }
        // The comma operator runs the thread check first and discards it; the value returned is
        // the right-hand operand.
        juce::String GetCurrentDeviceName (bool input) override { return Read(), input ? "In B" : "Out A"; }
        juce::BigInteger GetActiveInputChannels() override { return Read(), activeInputs; }
        // Bits 0 and 1, so the output mask of a request that leaves the outputs alone is expected
        // to be 3 as well.
        juce::BigInteger GetActiveOutputChannels() override { return 3; }
        juce::StringArray GetInputChannelNames() override { return {}; }
        juce::StringArray GetOutputChannelNames() override { return {}; }
        int GetSampleRate() override { return 44100; }
        int GetBufferSize() override { return Read(), bufferSize; }
        juce::String SelectDevices (const juce::String&, const juce::String&) override { return {}; }
        juce::String SelectInputChannel (int) override { return {}; }
        juce::String SelectOutputChannelPair (int) override { return {}; }
        juce::String SetSampleRateAndBufferSize (int, int) override { return {}; }
        juce::String SetBufferSize (int) override { return {}; }
        juce::String OpenDevices (const juce::String& in, int inMask, const juce::String& out, int outMask, int size) override
        {
            // The thread is noted at the moment of the call, because a test can't find out
            // afterwards where the opening ran.
            opened.push_back ({ in, inMask, out, outMask, size,
                                juce::MessageManager::getInstance()->isThisTheMessageThread() });
            return error;
        }
        int ReservedQuery17() override { return 0; }
        void ReservedHook18() override {}
        bool HasControlPanel() override { return false; }
        juce::String ShowControlPanel() override { return {}; }

        // The device is the message thread's: every read anywhere else is counted.
        void Read()
        {
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++readsOffTheMessageThread;
        }

        // Atomic because a wrong read would be counted on the render thread while the test thread
        // owns the object.
        std::atomic<int> readsOffTheMessageThread { 0 };
        struct Setup { juce::String in; int inMask; juce::String out; int outMask; int size; bool onMessageThread; };
        std::vector<Setup> opened;
        // Bit 0 alone, which the page shows as "Channel 1 (default)".
        juce::BigInteger activeInputs = 1;
        int bufferSize = 128;
        juce::String error;
    };

    struct AudioDevicesPage : ::testing::Test
    {
        FrameDriver driver;
        FakeDevices devices;
        MouseState pointer;

        // Returns what the page returns: true while it wants to stay open, false once it is done.
        // The key list is new and empty for each frame, so no key press reaches the page.
        bool Frame (View& page)
        {
            std::vector<KeyEvent> keys;
            return page.Frame (Sprite (1000, 700), pointer, keys);
        }
        bool ClickApply (View& page)
        {
            // The point lies at 0.5 of the width and 0.85 of the height of the 1000 x 700 frame
            // that Frame draws.
            pointer.mx = 500, pointer.my = 595, pointer.click = 1;
            const bool open = Frame (page);
            // The click lasts one frame; left set, each later Frame would press APPLY again.
            pointer.click = 0;
            return open;
        }
        StrandelInterface& Interface() { return driver.processor.GetInterface(); }
        // The page as its first frame after the message thread answered shows it.
        void ShowSetup (View& page)
        {
            // The order matters: the pump lets the message thread answer, and the frame after it
            // moves the answer into the selectors.
            FrameDriver::Pump();
            Frame (page);
        }
    };
}

TEST_F (AudioDevicesPage, TheSelectorsStartFromTheDevicesSetup)
{
    // Channels are zero-based bits, index is the selector item expected. A single bit n gives item
    // n + 1, so bit 2 gives 3. Bits 0 and 1 together have an item of their own, 17; another pair
    // such as 0 and 2 has none and falls back to item 0, as does an empty set.
    struct Case { std::vector<int> channels; int index; };
    for (const Case& c : { Case { { 0 }, 1 }, Case { { 2 }, 3 }, Case { { 0, 1 }, 17 }, Case { { 0, 2 }, 0 }, Case { {}, 0 } })
    {
        // Clears the bits left by the previous case.
        devices.activeInputs = 0;
        for (int ch : c.channels)
            devices.activeInputs.setBit (ch);
        AudioDevicesView page (driver.main, Interface(), &devices);
        ShowSetup (page);
        EXPECT_EQ (page.GetChannel().chosen, c.index) << c.index;
    }
    AudioDevicesView page (driver.main, Interface(), &devices);
    EXPECT_FALSE (page.HasSetup()) << "asked of the message thread, not read here";
    EXPECT_EQ (page.GetInputs().GetNumItems(), 0);
    ShowSetup (page);
    EXPECT_TRUE (page.HasSetup());
    auto& channel = page.GetChannel();
    ASSERT_EQ (channel.GetNumItems(), 18);
    EXPECT_EQ (channel.GetItemName (0), "No Input!");
    EXPECT_EQ (channel.GetItemName (1), "Channel 1 (default)");
    EXPECT_EQ (channel.GetItemName (16), "Channel 16");
    EXPECT_EQ (channel.GetItemName (17), "Channel 1+2");
    // The two device names follow an empty first item, so "In B" sits at index 2 and the only
    // output at index 1.
    EXPECT_EQ (page.GetInputs().GetNumItems(), 3);
    EXPECT_EQ (page.GetInputs().GetItemName (0), "");
    EXPECT_EQ (page.GetInputs().SelectedIndex(), 2);
    EXPECT_EQ (page.GetOutputs().SelectedIndex(), 1);
    EXPECT_EQ (page.GetBufferSize().SelectedIndex(), 1);

    Interface().SetSetting ("threading", "multithreading");
    AudioDevicesView threaded (driver.main, Interface(), &devices);
    // No pump comes before this: the threading choice is taken from the interface's setting, not
    // from the device.
    EXPECT_EQ (threaded.GetThreading().SelectedIndex(), 0);
    threaded.GetThreading().DoAction (1);
    EXPECT_EQ (Interface().GetSetting ("threading"), "singlethreaded") << "written at once";
}

TEST_F (AudioDevicesPage, ApplyOpensOneSetupAndAnErrorKeepsThePage)
{
    // A size the selector has no item for, so nothing is chosen there and the request is expected
    // to fall back to 256.
    devices.bufferSize = 512;
    AudioDevicesView page (driver.main, Interface(), &devices);
    ShowSetup (page);
    EXPECT_EQ (page.GetBufferSize().SelectedIndex(), -1) << "no buffer size shown";
    EXPECT_TRUE (Frame (page));
    // Item 3 is channel 3, which is bit 2, hence the input mask 1 << 2 = 4 below.
    page.GetChannel().DoAction (3);
    EXPECT_TRUE (ClickApply (page)) << "open until the device answers";
    // Both clicks come before the pump, so the first request is still pending; the single recorded
    // setup shows that the second was dropped.
    EXPECT_TRUE (ClickApply (page)) << "a second click while the first is asked";
    FrameDriver::Pump();
    EXPECT_FALSE (Frame (page));
    ASSERT_EQ (devices.opened.size(), 1u);
    const auto& setup = devices.opened[0];
    EXPECT_EQ (setup.in, "In B");
    EXPECT_EQ (setup.out, "Out A");
    EXPECT_EQ (setup.inMask, 4);
    EXPECT_EQ (setup.outMask, 3);
    EXPECT_EQ (setup.size, 256);

    // With a text returned from OpenDevices the page must stay open and show it, where the empty
    // answer above closed it.
    devices.error = "The device refused";
    AudioDevicesView refused (driver.main, Interface(), &devices);
    ShowSetup (refused);
    refused.GetChannel().DoAction (0);
    refused.GetBufferSize().DoAction (0);
    EXPECT_TRUE (Frame (refused));
    EXPECT_TRUE (ClickApply (refused));
    FrameDriver::Pump();
    EXPECT_TRUE (Frame (refused));
    EXPECT_EQ (devices.opened.back().inMask, 0) << "No Input!";
    EXPECT_EQ (devices.opened.back().size, 64);
    EXPECT_TRUE (refused.GetMessageTexture()->ContainsText ("The device refused"));
}

// The page is made and drawn on the render thread; the device belongs to the message thread,
// which reads its setup and opens it.
TEST_F (AudioDevicesPage, ApplyFromTheRenderThreadOpensTheDeviceOnTheMessageThread)
{
    // Declared outside the thread so that the page outlives it and is destroyed on the test
    // thread, after the join.
    std::unique_ptr<AudioDevicesView> made;
    std::atomic<bool> closed { false }, shown { false };
    std::thread render ([&] {
        made = std::make_unique<AudioDevicesView> (driver.main, Interface(), &devices);
        AudioDevicesView& page = *made;
        // Draws until the answer arrives, which needs the test thread to pump meanwhile; the limit
        // keeps a lost answer from hanging the test.
        for (int i = 0; i < 2000 && ! page.HasSetup(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            Frame (page);
        }
        shown = page.GetInputs().SelectedIndex() == 2;
        bool open = ClickApply (page);
        for (int i = 0; open && i < 2000; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            open = Frame (page);
        }
        closed.store (! open);
    });
    // This thread has to keep pumping, since both the setup and the opening wait for it. The list
    // is filled inside Pump on this same thread, so it can be read here without a lock.
    for (int i = 0; i < 800 && devices.opened.empty(); ++i)
        FrameDriver::Pump (5);
    // The join comes before the page is destroyed and the results are read, as the render thread
    // may still be drawing until the page closes.
    render.join();
    made.reset();
    EXPECT_TRUE (shown.load()) << "the setup came to the page";
    EXPECT_EQ (devices.readsOffTheMessageThread.load(), 0);
    ASSERT_EQ (devices.opened.size(), 1u);
    EXPECT_TRUE (devices.opened[0].onMessageThread);
    EXPECT_TRUE (closed.load()) << "the answer closes the page";
}

TEST_F (AudioDevicesPage, WithoutAnAudioSystemTheListsAreEmptyAndApplyIsIgnored)
{
    AudioDevicesView page (driver.main, Interface(), nullptr);
    ShowSetup (page);
    // Having no device counts as an answer too; otherwise the page would wait for a setup that
    // can't come.
    EXPECT_TRUE (page.HasSetup());
    EXPECT_EQ (page.GetInputs().GetNumItems(), 0);
    EXPECT_EQ (page.GetOutputs().GetNumItems(), 0);
    EXPECT_TRUE (Frame (page));
    // The click must neither close the page nor replace the hint with an error.
    EXPECT_TRUE (ClickApply (page));
    EXPECT_TRUE (page.GetMessageTexture()->ContainsText (AudioDevicesView::hint));
}
