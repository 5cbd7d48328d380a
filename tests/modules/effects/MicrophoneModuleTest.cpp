// The Microphone on a device type of the tests' own: the device and channel lists, the channel's
// samples at the knob's gain, the switch, the ring drained to its newest samples, a device that
// fails to open, a device chosen from the panel while the message thread is busy, and the audio
// step's real-time safety.
#include "EffectTestRig.h"
#include "FakeInputDevice.h"

#include "modules/effects/MicrophoneModule.h"
#include "modules/effects/MicrophoneProcessor.h"
#include "support/AllocationCounter.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace effect_tests;

namespace
{
// A microphone module in slot 7 whose device list comes from FakeDeviceTypes. The processor owns
// the module, so the module reference is valid only while the processor lives; host is declared
// first and outlives both.
struct MicrophoneFixture : ::testing::Test
{
    static constexpr int kSlot = 7;
    SlotHost host;
    std::unique_ptr<MicrophoneProcessor> processor = std::make_unique<MicrophoneProcessor>(host, kSlot, &FakeDeviceTypes);
    MicrophoneModule& module = processor->Module();
    VoderirFrame frame;

    ModulationDesc* Edit() { return host.GetRenderModulations(kSlot); }
    // Writes the value on the panel's side and commits the slot, so that the audio step works with
    // it. Tests that write through Edit() alone check what the module reads from that side.
    void Set(int parameter, double value)
    {
        Edit()[parameter].SetValue(value);
        host.Commit(kSlot);
    }
    // Needs a device to be open: the pointer is dereferenced without a test.
    FakeInputDevice& Device() { return *dynamic_cast<FakeInputDevice*>(module.Device()); }
    // The input starts switched off, so choosing a device isn't enough to hear it; the switch is
    // turned on as well.
    FakeInputDevice& Open()
    {
        EXPECT_TRUE(module.SetAudioInputDevice("Fake Interface"));
        Set(MicrophoneModule::kEnable, 1.0);
        return Device();
    }
    // One audio step of count samples over a stereo chain block; its mono output.
    std::vector<float> Step(int count = 128)
    {
        SignalBuffer audio(count);
        StereoBlock* in = audio.AsStereo();
        // The whole capacity is filled, not just count samples, so any of the chain's audio left
        // in the output shows up as 0.7, also past the count.
        std::fill(in->left, in->left + kMaxSignalSamples, 0.7f); // the chain's own audio
        std::fill(in->right, in->right + kMaxSignalSamples, -0.7f);
        EXPECT_EQ(module.ProcessAudio(audio, &frame), &frame);
        EXPECT_EQ(audio.kind, Mono);
        const MonoBlock* out = audio.AsMono();
        // The full capacity is copied first so that the tail can be checked for silence, and the
        // copy is cut to count afterwards. It must be taken before Clear, because out points into
        // the buffer.
        std::vector<float> samples(out->samples, out->samples + kMaxSignalSamples);
        for (int k = count; k < kMaxSignalSamples; ++k)
            EXPECT_EQ(samples[size_t(k)], 0.0f) << "past the count";
        samples.resize(size_t(count));
        audio.Clear();
        return samples;
    }
};

// Samples first..first+n-1 of channel c times gain.
std::vector<float> Expected(int c, long first, int n, float gain)
{
    std::vector<float> x;
    for (int k = 0; k < n; ++k)
        x.push_back(gain * FakeInputDevice::Sample(c, first + k));
    return x;
}

// Compares as many samples as are wanted; a longer result isn't checked past that. A failed ASSERT
// leaves this helper but not the test that called it.
void ExpectSamples(const std::vector<float>& got, const std::vector<float>& want)
{
    ASSERT_GE(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
        ASSERT_NEAR(got[k], want[k], 1e-6f) << "sample " << k;
}
}

TEST_F(MicrophoneFixture, DefaultsFacesAndSwitch)
{
    EXPECT_EQ(module.GetCategory(), 1);
    EXPECT_FLOAT_EQ(Edit()[MicrophoneModule::kGain].Value(), 0.5f);
    EXPECT_FLOAT_EQ(module.Apperance().width, 2.0f);
    const SteppedFace gain = module.Describe(MicrophoneModule::kGain, false);
    EXPECT_EQ(gain.kind, VoderirModule::ParameterFace::knobLabel);
    EXPECT_EQ(gain.caption, "GAIN");
    EXPECT_EQ(gain.text, "");
    EXPECT_EQ(gain.steps, 0);
    EXPECT_EQ(module.Describe(7, false).kind, VoderirModule::ParameterFace::powerSwitch);
    // The two values bracket the threshold: 0.49 is still off and 0.5 is already on.
    Edit()[MicrophoneModule::kEnable].SetValue(0.49);
    EXPECT_TRUE(module.IsSwitchedOff());
    Edit()[MicrophoneModule::kEnable].SetValue(0.5);
    EXPECT_FALSE(module.IsSwitchedOff());
}

// Entry 0 of the device list stands for no device, so the real ones start at index 1. The channel
// list follows the open device: two entries while it is open, none once it is closed.
TEST_F(MicrophoneFixture, ChannelsAreListedOnlyWhileADeviceIsOpen)
{
    EXPECT_EQ(module.DeviceNames(), (std::vector<std::string> { "Select Audio Device", "Fake Interface", "Broken Interface" }));
    EXPECT_EQ(module.Devices().SelectedIndex(), 0);
    EXPECT_EQ(module.Channels().GetNumItems(), 0);
    EXPECT_EQ(module.Device(), nullptr);

    ASSERT_TRUE(module.SetAudioInputDevice("Fake Interface"));
    ASSERT_NE(module.Device(), nullptr);
    EXPECT_TRUE(module.Device()->isPlaying());
    EXPECT_EQ(module.Devices().SelectedIndex(), 1);
    EXPECT_EQ(module.Device()->getActiveInputChannels().countNumberOfSetBits(), 2) << "every input enabled";
    ASSERT_EQ(module.Channels().GetNumItems(), 2);
    EXPECT_EQ(module.Channels().GetItemName(0), "Channel 1");
    EXPECT_EQ(module.Channels().GetItemName(1), "Channel 2");
    // An index past the last channel gives an empty name.
    EXPECT_EQ(module.Channels().GetItemName(2), "");

    ASSERT_TRUE(module.SetAudioInputDevice(MicrophoneModule::kNoDevice));
    EXPECT_EQ(module.Device(), nullptr);
    EXPECT_EQ(module.Channels().GetNumItems(), 0);
    EXPECT_EQ(module.Devices().SelectedIndex(), 0);

    // A name no type lists leaves no device either.
    ASSERT_TRUE(module.SetAudioInputDevice("Fake Interface"));
    // The call returns true although nothing was opened, so its result doesn't tell whether there
    // is a device; Device() does.
    ASSERT_TRUE(module.SetAudioInputDevice("Gone Interface"));
    EXPECT_EQ(module.Device(), nullptr);
    EXPECT_EQ(module.Channels().GetNumItems(), 0);
}

// The device object is kept and stays selected in the list although it isn't playing. With the
// switch on and a block delivered to it, the output is still silent.
TEST_F(MicrophoneFixture, ADeviceWhoseOpeningFailsStaysUnstarted)
{
    ASSERT_TRUE(module.SetAudioInputDevice("Broken Interface"));
    ASSERT_NE(module.Device(), nullptr);
    EXPECT_FALSE(module.Device()->isPlaying());
    EXPECT_EQ(module.Devices().SelectedIndex(), 2);
    Set(MicrophoneModule::kEnable, 1.0);
    Device().Deliver(128);
    EXPECT_EQ(Step(), std::vector<float>(128, 0.0f));
}

TEST_F(MicrophoneFixture, TheChosenChannelPlaysAtTheKnobsGain)
{
    struct Case
    {
        int channel;
        float knob, gain;
    };
    // The gains fit the square of twice the knob: 0.5 gives 1, 1.0 gives 4 and 0.25 gives 0.25.
    const Case cases[] = { { 0, 0.5f, 1.0f }, { 1, 0.5f, 1.0f }, { 0, 1.0f, 4.0f }, { 1, 0.25f, 0.25f }, { 0, 0.0f, 0.0f } };
    FakeInputDevice& device = Open();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " knob " << c.knob);
        // The channel has to be chosen before the delivery, since just the selected channel's
        // samples go into the ring.
        module.Channels().DoAction(c.channel);
        EXPECT_EQ(module.Channels().SelectedIndex(), c.channel);
        Set(MicrophoneModule::kGain, c.knob);
        // Deliver returns the number of the block's first sample, from which Expected works out
        // what must be heard.
        const long first = device.Deliver(128);
        ExpectSamples(Step(), Expected(c.channel, first, 128, c.gain));
    }
    // 0.2 peak sine at unity: -17 dB.
    module.Channels().DoAction(0);
    Set(MicrophoneModule::kGain, 0.5);
    device.Deliver(128);
    Step();
    // The meter maps -60 dB to 0 and 0 dB to 1. The sine's RMS is 0.2 / 1.414 = 0.1414, or -17 dB,
    // so the meter reads about 0.717.
    EXPECT_NEAR(module.Input().Meter(), (20.0 * std::log10(0.2 / std::sqrt(2.0)) + 60.0) / 60.0, 0.01);
    Step();
    EXPECT_EQ(module.Input().Meter(), 0.0f) << "an empty ring";
}

TEST_F(MicrophoneFixture, TheSwitchSilencesAndABacklogKeepsOnlyTheNewestSamples)
{
    FakeInputDevice& device = Open();
    Set(MicrophoneModule::kEnable, 0.0);
    // Three blocks of 128 queue up while the input is off, 384 samples in all. The first step
    // after switching on skips 256 of them and plays the last 128.
    long first = device.Deliver(128);
    device.Deliver(128);
    device.Deliver(128);
    EXPECT_EQ(Step(), std::vector<float>(128, 0.0f));
    EXPECT_EQ(module.Input().Queued(), 384) << "the ring is not read while off";
    EXPECT_EQ(module.Input().Meter(), 0.0f);

    Set(MicrophoneModule::kEnable, 1.0);
    ExpectSamples(Step(), Expected(0, first + 256, 128, 1.0f));
    EXPECT_EQ(module.Input().Queued(), 0);

    // Several device blocks queued while on: the newest only.
    first = device.Deliver(128);
    device.Deliver(128);
    // 128 + 128 + 64 makes 320 queued samples; the newest 128 of them begin 192 after the first.
    device.Deliver(64);
    ExpectSamples(Step(), Expected(0, first + 192, 128, 1.0f));

    // Fewer than a block: they come first, the rest is silent.
    first = device.Deliver(100);
    std::vector<float> want = Expected(0, first, 100, 1.0f);
    want.resize(128, 0.0f);
    ExpectSamples(Step(), want);

    // A device block longer than the step's plays whole, in order, over the steps that follow.
    first = device.Deliver(256);
    ExpectSamples(Step(), Expected(0, first, 128, 1.0f));
    ExpectSamples(Step(), Expected(0, first + 128, 128, 1.0f));

    // A device block larger than the ring keeps its first 1,023 samples.
    first = device.Deliver(5000);
    EXPECT_EQ(module.Input().Queued(), 1023);
    // Seven steps use 7 x 128 = 896 of the 1,023 samples. The 127 that remain fill the eighth step
    // except for its last sample, which is silent.
    for (int k = 0; k < 7; ++k)
        ExpectSamples(Step(), Expected(0, first + 128 * k, 128, 1.0f));
    want = Expected(0, first + 896, 127, 1.0f);
    want.resize(128, 0.0f);
    ExpectSamples(Step(), want);
    EXPECT_EQ(Step(), std::vector<float>(128, 0.0f)) << "an empty ring";
}

// Works on the input object directly, without a module or device, so that it can be given shapes a
// well-behaved device would not send.
TEST(MicrophoneInput, DeviceBlocksOfAnyShapeStayInTheRingsBounds)
{
    MicrophoneInput input;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[4] = { nan, inf, -inf, 0.5f };
    const float* channels[2] = { odd, nullptr };
    // No channel has been selected yet, so this also shows that a new input listens to channel 0.
    // The knob at 0.5 is unity gain, which lets 0.5 through unchanged.
    input.Deliver(channels, 2, 4);
    float block[256];
    input.FillBlock(block, 4, true, 0.5f);
    EXPECT_EQ(std::vector<float>(block, block + 4), (std::vector<float> { 0.0f, 0.0f, 0.0f, 0.5f })) << "non-finite samples as silence";

    struct Case
    {
        int channel, numChannels, numSamples;
        const float* const* data;
    };
    // In order: a channel whose pointer is null, a channel past the last, a negative one, no
    // channels, no samples, a negative sample count and no channel array. The ring was emptied
    // above, so a single sample let in would show in Queued.
    const Case nothing[] = { { 1, 2, 4, channels }, { 5, 2, 4, channels }, { -1, 2, 4, channels }, { 0, 0, 4, channels },
                             { 0, 2, 0, channels }, { 0, 2, -7, channels }, { 0, 2, 4, nullptr } };
    for (const Case& c : nothing)
    {
        input.SelectChannel(c.channel);
        input.Deliver(c.data, c.numChannels, c.numSamples);
        EXPECT_EQ(input.Queued(), 0) << c.channel << " " << c.numChannels << " " << c.numSamples;
    }
    input.SelectChannel(0);
    input.Deliver(channels, 2, 4);
    input.FillBlock(block, 0, true, 0.5f);
    EXPECT_EQ(input.Queued(), 4) << "an empty block reads nothing";
    // A negative count is taken like an empty block: the call returns and the meter reads 0.
    input.FillBlock(block, -3, true, 0.5f);
    EXPECT_EQ(input.Meter(), 0.0f);
}

TEST_F(MicrophoneFixture, TheAudioStepNeitherAllocatesNorWaits)
{
    FakeInputDevice& device = Open();
    SignalBuffer audio(128);
    // Made stereo before the watch starts, so this conversion isn't counted. From the second round
    // on the step is given the mono block it left behind.
    audio.AsStereo();
    for (int round = 0; round < 3; ++round)
    {
        // More than a step takes: the first round leaves 300 - 128 = 172 samples, so the second
        // finds 472 and has to deal with a backlog under the watch too.
        device.Deliver(300);
        allocation_counter::ScopedAllocationWatch watch;
        module.ProcessAudio(audio, &frame);
        EXPECT_EQ(watch.Count(), 0);
        EXPECT_EQ(watch.Locks(), 0);
        EXPECT_EQ(watch.Waits(), 0);
    }
    audio.Clear();
}

// Opening a device is left to the message thread. If DoAction waited for that, the join below
// would hang, because the message thread is the one waiting in it.
TEST_F(MicrophoneFixture, APanelChoiceReturnsAtOnceAndOpensWhenTheMessageThreadRuns)
{
    // The panel's frame on a thread of its own while this thread, the message thread, waits for it.
    auto started = std::chrono::steady_clock::now();
    std::thread render([&] { module.Devices().DoAction(1); });
    render.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(module.Device(), nullptr) << "not yet: the message thread has not run";
    for (int i = 0; i < 100 && module.Device() == nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_NE(module.Device(), nullptr);
    EXPECT_TRUE(module.Device()->isPlaying());
    EXPECT_EQ(module.Devices().SelectedIndex(), 1);

    // A choice still posted when the module goes reaches nothing.
    module.Devices().DoAction(0);
    // From here on the fixture's module reference points at a destroyed object. The loop that
    // follows runs the message still posted for it, which must not touch the module.
    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// This thread is the message thread and dispatches nothing until the wait ends, so the
// constructor's request for the device list can't be served meanwhile. It has to notice the exit
// signal and finish with a list that holds just its first entry.
TEST(MicrophoneLoading, AStoppedLoadingThreadGivesUpTheDeviceListAndDoesNotHang)
{
    // Builds the module on a thread of its own. The host is declared before the module and so
    // outlives it.
    struct Loader : juce::Thread
    {
        Loader() : juce::Thread("loader") {}
        void run() override { module = std::make_unique<MicrophoneModule>(host, &FakeDeviceTypes); }
        SlotHost host;
        std::unique_ptr<MicrophoneModule> module;
    } loader;
    loader.startThread();
    loader.signalThreadShouldExit();
    ASSERT_TRUE(loader.waitForThreadToExit(5000)) << "the constructor hung";
    ASSERT_NE(loader.module, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20); // the dropped step does not run late
    EXPECT_EQ(loader.module->DeviceNames(), std::vector<std::string> { "Select Audio Device" });
    loader.module.reset();
}

TEST_F(MicrophoneFixture, ThePanelDrawsItsCaptionAndItsSwitchTurnsTheInputOnAndOff)
{
    ASSERT_TRUE(module.SetAudioInputDevice("Fake Interface"));
    PanelDriver driver(*processor, Sprite(200, 300));
    // The first frame has to be drawn before the click, because the switch's place on the panel is
    // taken from what was drawn.
    driver.Frame();
    EXPECT_EQ(driver.Count("GAIN"), 1);
    ASSERT_TRUE(driver.HasWidget(MicrophoneModule::kEnable));
    EXPECT_TRUE(module.IsSwitchedOff());
    MouseState click = PanelDriver::Centre(driver.Widget(MicrophoneModule::kEnable));
    click.click = 1;
    driver.Frame(click);
    EXPECT_FALSE(module.IsSwitchedOff());
    // The same click sent in another frame switches back, so each click toggles once.
    driver.Frame(click);
    EXPECT_TRUE(module.IsSwitchedOff());
    EXPECT_FALSE(module.ListRequested());
    EXPECT_TRUE(module.Devices().OnClicked()) << "a click on the device selector asks for the list page";
    EXPECT_TRUE(module.ListRequested());
}
