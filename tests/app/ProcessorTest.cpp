/*
 * Tests the plug-in processor from the host's side: blocks, MIDI and state bytes go in, and audio,
 * queued commands and log lines are examined. Host blocks are cut into 128-sample frames for the
 * rack, so samples wait in FIFOs, and much of what is checked is the delay and backlog this
 * causes. The delay tests feed a numbered ramp through a pass-through player and read the delay
 * from the values that come out. The restore tests load no patch; they take commands from the
 * interface's queue and inspect them.
 */
#include "app/InterfaceCommand.h"
#include "app/St2AudioProcessor.h"
#include "support/RecordingPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// A processor with a pass-through rack so output shows where input went.
struct ProcessorFixture : ::testing::Test
{
    std::unique_ptr<St2AudioProcessor> processor;
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    int64_t sent = 0;

    // The wrapper type is a static JUCE setting that the next processor picks up when constructed,
    // so it is set just before and put back to undefined right after, or a later processor would
    // inherit it.
    void Make(juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Standalone)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(type);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        // The recording rack stands in for the interface's own player.
        processor->GetInterface().GetEngine().RemovePlayers();
        processor->GetInterface().GetEngine().AddPlayer(player);
    }
    void SetUp() override { Make(); }

    // Feeds a ramp (sample k of the stream has value k) and returns the output's left channel.
    std::vector<float> Block(int n, juce::MidiBuffer* midi = nullptr)
    {
        juce::AudioBuffer<float> b(2, n);
        for (int i = 0; i < n; ++i)
        {
            // Whole numbers are exact in a float up to 16777216, far above the 192000 samples of
            // the longest run here, so a value identifies its sample.
            b.setSample(0, i, float(sent + i));
            b.setSample(1, i, 0.0f);
        }
        sent += n;
        juce::MidiBuffer none;
        processor->processBlock(b, midi != nullptr ? *midi : none);
        return std::vector<float>(b.getReadPointer(0), b.getReadPointer(0) + n);
    }

    // The stream delay an output block shows: input index minus output value (or -1 for silence).
    static int64_t Delay(const std::vector<float>& out, int64_t blockStart)
    {
        // Both ends are tested because the first sample of the stream is itself 0: a block
        // starting there ends at a nonzero value and is not silence. A block that starts at 480
        // and opens with 416 gives a delay of 64.
        if (out.back() == 0.0f && out.front() == 0.0f)
            return -1;
        return blockStart - int64_t(out.front());
    }
};
}

TEST_F(ProcessorFixture, FixedAnswersAndBuses)
{
    EXPECT_EQ(processor->getName(), "Strandel 3");
    EXPECT_TRUE(processor->acceptsMidi());
    EXPECT_TRUE(processor->producesMidi());
    EXPECT_TRUE(processor->supportsMPE());
    EXPECT_EQ(processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(St2AudioProcessor::ShortProductName("Strandel 3"), "Strandel");
    EXPECT_EQ(St2AudioProcessor::ShortProductName("Strandel HEX"), "Strandel HEX");
    EXPECT_EQ(processor->GetInterface().instrumentType, 10);
}

TEST_F(ProcessorFixture, LatencyByHostBlockSize)
{
    struct Case { int block; int64_t delay; };
    // 128 and 256 run whole frames in place; 64 is one block late; the others keep their
    // structural buffering and stay at one constant delay (no flush, no drop-outs).
    const Case cases[] = { { 128, 0 }, { 256, 0 }, { 64, 64 }, { 200, 200 }, { 441, 441 }, { 480, 480 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("block size " + std::to_string(c.block));
        player = std::make_shared<RecordingPlayer>();
        Make();
        sent = 0;
        processor->prepareToPlay(44100, c.block);
        // -2 means not measured yet, as -1 already stands for silence.
        int64_t delay = -2;
        for (int i = 0; i < 400; ++i)
        {
            const int64_t start = sent;
            const auto out = Block(c.block);
            const auto d = Delay(out, start);
            // The first eight blocks may still be filling the FIFOs; the next one sets the delay
            // that the remaining 391 must repeat.
            if (i >= 8)
            {
                ASSERT_NE(d, -1) << "silent block " << i;
                if (delay == -2)
                    delay = d;
                ASSERT_EQ(d, delay) << "latency changed at block " << i;
            }
        }
        // These sizes are held to the exact delay in the table; for the rest the bound is one
        // frame above the block, so 200 has to stay under 328.
        if (c.block % 128 == 0 || c.block == 64)
        {
            EXPECT_EQ(delay, c.delay);
        }
        else
        {
            EXPECT_LT(delay, c.block + 128);
        }
        // The published average is the buffered count once it reaches a frame.
        EXPECT_EQ(processor->GetInterface().GetEngine().averageBufferedSamples.load(), delay >= 128 ? int(delay) : 0);
    }
}

TEST_F(ProcessorFixture, FirstSixtyFourSampleBlockIsSilent)
{
    // Two 64-sample blocks make one frame, so nothing can come out of the first, and the second
    // returns samples 0 to 63, one block late.
    processor->prepareToPlay(44100, 64);
    const auto first = Block(64);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](float s) { return s == 0.0f; }));
    const auto second = Block(64);
    EXPECT_EQ(second[0], 0.0f);
    EXPECT_EQ(second[63], 63.0f);
}

TEST_F(ProcessorFixture, EmptyAndOversizedBlocksLeaveTheAudioAndSendNoNotesBack)
{
    processor->prepareToPlay(44100, 128);
    // Neither size runs a frame: 0 has nothing to process and 5000 is over the largest block the
    // processor takes, so the audio stays unchanged.
    for (int n : { 0, 5000 })
    {
        juce::AudioBuffer<float> b(2, n);
        for (int i = 0; i < n; ++i)
            b.setSample(0, i, 0.25f);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);
        // A note waits in the engine's output queue as well, so an empty buffer afterwards shows
        // that neither this one nor the host's own note is returned.
        processor->GetInterface().GetEngine().GetMidiOutputQueue().Push(juce::MidiMessage::noteOff(1, 60));
        processor->processBlock(b, midi);
        if (n > 0)
        {
            EXPECT_EQ(b.getSample(0, n - 1), 0.25f);
        }
        EXPECT_EQ(midi.getNumEvents(), 0) << "the host's note is kept for the rack, not sent back";
        EXPECT_EQ(processor->GetInterface().GetEngine().hostBlockSize.load(), n);
    }
    EXPECT_TRUE(player->calls.empty());
}

TEST_F(ProcessorFixture, HostMidiReachesTheNextFrameInOrder)
{
    processor->prepareToPlay(44100, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 20, 1), 10);
    // This is position 26. Both events arrive in the first half of the frame and the second block
    // completes it, so one call receives the pair in the order they were added.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 21, 2), 90 % 64);
    Block(64, &midi); // no frame yet: the events wait
    EXPECT_TRUE(player->calls.empty());
    Block(64);
    ASSERT_EQ(player->calls.size(), 1u);
    EXPECT_EQ(player->calls[0].controllers, (ControllerPairs { { 20, 1 }, { 21, 2 } }));
    // Two more blocks make a second frame, which must not get the controllers again.
    Block(64);
    Block(64);
    EXPECT_TRUE(player->calls.back().controllers.empty());
}

TEST_F(ProcessorFixture, EngineMidiIsDrainedIntoTheHostBuffer)
{
    processor->prepareToPlay(44100, 128);
    auto& queue = processor->GetInterface().GetEngine().GetMidiOutputQueue();
    // The 1001 events overfill the queue; 999 come out and the first has the value 2, so events 0
    // and 1 were given up to keep the newest.
    for (int i = 0; i < 1001; ++i)
        queue.Push(juce::MidiMessage::controllerEvent(1, 1, i % 128));
    juce::MidiBuffer midi;
    midi.ensureSize(16 * 1024); // the host's wrapper gives its buffer room up front
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3); // host input is consumed, not echoed
    Block(128, &midi);
    EXPECT_EQ(midi.getNumEvents(), 999);
    EXPECT_EQ((*midi.begin()).getMessage().getControllerValue(), 2); // the two oldest dropped
}

TEST_F(ProcessorFixture, LatencyWatchFlushesRealBacklogButNeverOffline)
{
    // 480-sample blocks leave 480 samples buffered; when the host then switches to 64-sample
    // blocks that backlog is latency the new block size does not need, and the watch clears it.
    for (bool offline : { false, true })
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        player = std::make_shared<RecordingPlayer>();
        Make();
        sent = 0;
        processor->setNonRealtime(offline);
        processor->prepareToPlay(44100, 480);
        for (int i = 0; i < 100; ++i)
            Block(480);
        int64_t delay = -1;
        // The block size changes without another prepareToPlay, so the backlog stays; 300 blocks
        // of 64 are 19200 samples, about 0.44 s, for the watch to act.
        for (int i = 0; i < 300; ++i)
        {
            const int64_t start = sent;
            delay = Delay(Block(64), start);
        }
        // A drop from 480 to 64 means the output skips 416 samples of the stream. In an offline
        // render that would be a gap in the result, so the backlog is kept there.
        EXPECT_EQ(delay, offline ? 480 : 64);
        EXPECT_EQ(processor->GetInterface().GetEngine().averageBufferedSamples.load(), offline ? 480 : 0);
    }
}

TEST_F(ProcessorFixture, StandaloneStateBytes)
{
    auto& itf = processor->GetInterface();
    itf.currentPatch.currentPatchPath = "/home/p/Patches/My.patch";
    struct Case { int w, h; bool withWindow; };
    for (const auto& c : { Case { 1320, 900, true }, Case { 3000, 900, false }, Case { 200, 900, false } })
    {
        itf.windowWidth = c.w;
        itf.windowHeight = c.h;
        juce::MemoryBlock state;
        processor->getStateInformation(state);
        std::string expected = std::string("com.velmora.strandel.patch : ") + "/home/p/Patches/My.patch";
        expected.push_back('\0');
        // A width of 3000 or 200 leaves the window entry out; the path before it and the closing
        // zero byte stay.
        if (c.withWindow)
        {
            expected += "window : [" + std::to_string(c.w) + ", " + std::to_string(c.h) + "]";
            expected.push_back('\0');
        }
        expected.push_back('\0');
        EXPECT_EQ(std::string(static_cast<const char*>(state.getData()), state.getSize()), expected);
    }
}

TEST_F(ProcessorFixture, StandaloneStateRestore)
{
    auto& itf = processor->GetInterface();
    // Builds the layout that getStateInformation writes: a path entry and a window entry, each
    // with its terminator, then a closing zero byte.
    auto restore = [&](const std::string& path, const std::string& window) {
        std::string s = std::string("com.velmora.strandel.patch : ") + path;
        s.push_back('\0');
        s += window;
        s.push_back('\0');
        s.push_back('\0');
        processor->setStateInformation(s.data(), int(s.size()));
    };
    struct Case { const char* window; int w, h; };
    // A refused size leaves the last accepted one in place, which is why expected values repeat:
    // [3000, 900] keeps the 2999 by 1999 set before it.
    const Case cases[] = {
        { "window : [1320, 900]", 1320, 900 },
        { "window : [100, 300]", 1320, 900 },  // 30000 pixels: kept
        { "window : [2999, 1999]", 2999, 1999 },
        { "window : [3000, 900]", 2999, 1999 },
        { "nothing here at all", 2999, 1999 },
    };
    for (const auto& c : cases)
    {
        restore("P.patch", c.window);
        EXPECT_EQ(itf.windowWidth, c.w) << c.window;
        EXPECT_EQ(itf.windowHeight, c.h) << c.window;
    }
    auto requests = itf.TakeQueuedCommands(StrandelInterface::Queue::B);
    // Each restore queues a scan and then a load, whether or not its window was accepted, so the
    // five cases give ten commands.
    ASSERT_EQ(requests.size(), 2u * std::size(cases));
    EXPECT_NE(dynamic_cast<ScanForPluginsCommand*>(requests[0].get()), nullptr);
    auto* load = dynamic_cast<LoadPatchCommand*>(requests[1].get());
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->GetPatchPath(), "P.patch");

    restore("", "window : [800, 600]"); // an empty path restores the window only
    EXPECT_EQ(itf.windowWidth, 800);
    EXPECT_TRUE(itf.TakeQueuedCommands(StrandelInterface::Queue::B).empty());

    // A remembered state without the magic was damaged: it is restored as a host's state is, so
    // that it is reported and kept rather than dropped and written over at the next quit.
    const std::string junk = "not a state block at all, longer than the magic";
    processor->setStateInformation(junk.data(), int(junk.size()));
    // A null pointer is ignored whatever length comes with it, so the two commands counted below
    // come from the damaged text.
    processor->setStateInformation(nullptr, 100);
    // The pointer in load refers to a command owned by the old list and must not be used after
    // this assignment.
    requests = itf.TakeQueuedCommands(StrandelInterface::Queue::B);
    ASSERT_EQ(requests.size(), 2u);
    auto* damaged = dynamic_cast<LoadDAWPatchCommand*>(requests[1].get());
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->GetState().ToString(), junk);
}

TEST_F(ProcessorFixture, HostStateQueuesThePatchArchive)
{
    player = std::make_shared<RecordingPlayer>();
    Make(juce::AudioProcessor::wrapperType_VST3);
    auto& itf = processor->GetInterface();
    // As a plug-in the processor starts with a patch request of its own; taking it here empties
    // the queue, so that the later checks start from nothing.
    auto startup = itf.TakeQueuedCommands(StrandelInterface::Queue::B);
    ASSERT_EQ(startup.size(), 1u);
    auto* mini = dynamic_cast<LoadPatchCommand*>(startup[0].get());
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(mini->GetPatchPath(), "STRANDEL MINI");

    const std::string magic = "com.velmora.strandel.patch : ";
    processor->setStateInformation(magic.data(), int(magic.size())); // exactly the magic: ignored
    EXPECT_TRUE(itf.TakeQueuedCommands(StrandelInterface::Queue::B).empty());

    // At 34 bytes the block is longer than the 29-character magic and does not begin with it, so
    // it is passed on whole as a host's patch.
    const char archive[] = { 0x28, char(0xb5), 0x2f, char(0xfd), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 };
    processor->setStateInformation(archive, int(sizeof(archive)));
    auto requests = itf.TakeQueuedCommands(StrandelInterface::Queue::B);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(dynamic_cast<ScanForPluginsCommand*>(requests[0].get()), nullptr);
    auto* daw = dynamic_cast<LoadDAWPatchCommand*>(requests[1].get());
    ASSERT_NE(daw, nullptr);
    EXPECT_EQ(juce::MemoryBlock(daw->GetState().GetData(), size_t(daw->GetState().GetLength())),
              juce::MemoryBlock(archive, sizeof(archive)));
}

TEST_F(ProcessorFixture, PrepareAndReleaseAreLogged)
{
    processor->prepareToPlay(48000.0, 512);
    processor->releaseResources();
    processor->memoryWarningReceived();
    auto& log = processor->GetInterface().GetLog();
    EXPECT_TRUE(log.Contains("Preparing to play: " + juce::String(48000.0) + "/512"));
    EXPECT_TRUE(log.Contains("Releasing resources"));
    EXPECT_TRUE(log.Contains("Warning: Too high memory usage"));
    EXPECT_TRUE(log.Contains("Voderir Engine processing 48000 512"));
}

TEST_F(ProcessorFixture, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    // A disabled input bus and no input bus at all are different layouts; the flag makes the
    // second, and both are refused.
    auto layout = [](Set in, Set out, bool withInput = true) {
        juce::AudioProcessor::BusesLayout l;
        if (withInput)
            l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(processor->checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo())));
    EXPECT_TRUE(processor->checkBusesLayoutSupported(layout(Set::mono(), Set::mono())));
    EXPECT_FALSE(processor->checkBusesLayoutSupported(layout(Set::stereo(), Set::create5point1())));
    EXPECT_FALSE(processor->checkBusesLayoutSupported(layout(Set::disabled(), Set::stereo())));
    EXPECT_FALSE(processor->checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo(), false)));
}

TEST_F(ProcessorFixture, HostileBlocksNeverBreakIt)
{
    // Non-finite input may pass through the rack as it is; finite hostile input (huge values,
    // denormals, noise) must come out finite. Either way the FIFOs stay within their bounds.
    for (bool finiteInput : { false, true })
    {
        SCOPED_TRACE(finiteInput ? "finite input" : "NaN and infinity in the input");
        std::mt19937 rng(7);
        player = std::make_shared<RecordingPlayer>();
        Make();
        processor->prepareToPlay(44100, 512);
        int nonFinite = 0;
        for (int i = 0; i < 400; ++i)
        {
            const int n = int(rng() % 8193);
            const int channels = int(rng() % 17);
            juce::AudioBuffer<float> b(channels, n);
            for (int c = 0; c < channels; ++c)
                for (int s = 0; s < n; ++s)
                {
                    // On average two of five samples are wild, one is a denormal, below the
                    // smallest normal float of about 1.2e-38, and two are whole numbers from -500
                    // to 499.
                    const auto r = rng() % 5;
                    const float wild = finiteInput ? (r == 0 ? 1e30f : -1e30f) : (r == 0 ? NAN : INFINITY);
                    b.setSample(c, s, r <= 1 ? wild : r == 2 ? 1e-40f : float(rng() % 1000) - 500.0f);
                }
            juce::MidiBuffer midi;
            // Positions are wrapped into the block; for an empty block the divisor becomes 1, as a
            // remainder by 0 is undefined.
            for (int e = 0, events = int(rng() % 600); e < events; ++e)
                midi.addEvent(juce::MidiMessage::controllerEvent(1 + e % 16, e % 128, e % 128), e % std::max(1, n));
            processor->processBlock(b, midi);
            player->calls.clear();
            if (n > St2AudioProcessor::kMaxHostBlock)
                continue; // passed through untouched
            for (int c = 0; c < b.getNumChannels(); ++c)
                for (int s = 0; s < n; ++s)
                    nonFinite += std::isfinite(b.getSample(c, s)) ? 0 : 1;
            // Full frames are taken out of the input FIFO during the call, so less than one may
            // remain between blocks.
            ASSERT_LT(processor->GetBufferedInput(), St2AudioProcessor::kFrame);
            ASSERT_LE(processor->GetBufferedOutput(), 2 * St2AudioProcessor::kMaxHostBlock + St2AudioProcessor::kFrame);
        }
        if (finiteInput)
        {
            EXPECT_EQ(nonFinite, 0);
        }
    }
}
