/*
 * Exercises the engine through single frames, host calls and its periodic Update, with a
 * RecordingPlayer noting what each frame carried. Frame feeds an empty signal through
 * ProcessFrame; the tests then read the play head, the MIDI queue, the notices or the observers'
 * events. Work that belongs to a frame, such as counting, transport and MIDI, shows right after
 * it. Retired processors, channel reports, media frames and finished jobs move only when Update is
 * called. Most frame tests call Prepare first, because it sets the sample rate the expected
 * positions are computed from.
 */
#include "engine/AudioNoticeCodes.h"
#include "engine/MidiBufferRoom.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirEngineObserver.h"
#include "modules/framework/SharedPlayHeadInfo.h"
#include "modules/framework/VoderirFrame.h"
#include "support/AllocationCounter.h"
#include "support/RecordingPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct LineLog : TextLog
{
    juce::StringArray lines;
    void WriteLine(const juce::String& l) override { lines.add(l); }
};

// Records messages as level, colon and text, and transport events as bare words, so a test can
// tell the two apart by the colon.
struct MessageObserver : VoderirEngineObserver
{
    std::vector<std::string> events;
    void OnEngineMessage(int level, const std::string& text) override
    {
        events.push_back(std::to_string(level) + ":" + text);
    }
    void OnStart() override { events.push_back("start"); }
    void OnStarted() override { events.push_back("started"); }
    void OnStop() override { events.push_back("stop"); }
    void OnStopped() override { events.push_back("stopped"); }
};

// A fresh PositionInfo is neither playing nor recording, so a test has to set what the host should
// report.
struct FakeHostPlayHead : juce::AudioPlayHead
{
    PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

struct EngineFixture : ::testing::Test
{
    LineLog log;
    VoderirEngine engine { &log };
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    ControllerPairs controllers;
    StereoBlock out {};

    void SetUp() override
    {
        engine.AddPlayer(player);
        // The shared record outlives a single engine. Without the reset, a host position written
        // by one test would show in the next.
        SharedPlayHeadInfo::ResetForTests();
    }

    // By default there is no host play head, and the -1 values stand for no program change, no
    // file position, no file length and no region.
    void Frame(int samples = 128, juce::AudioPlayHead* host = nullptr, int64_t filePosition = -1)
    {
        SignalBuffer signal(samples);
        out.count = samples;
        engine.ProcessFrame(signal, out, -1, controllers, host, filePosition, -1, -1);
        signal.Clear();
    }
};
}

TEST_F(EngineFixture, ConstructionLogsItsSteps)
{
    EXPECT_EQ(log.lines, juce::StringArray({ "Initializing platform", "Initializing plugin formats",
                                             "Voderir Engine is ready" }));
    EXPECT_STREQ(engine.GetPlatform().GetName(), "Windows");
    EXPECT_TRUE(engine.GetPlatform().SetParent(nullptr, nullptr));
    // A null path and a path that cannot be loaded both give a null factory.
    EXPECT_EQ(engine.GetPlatform().LoadFactory(nullptr, nullptr), nullptr);
    EXPECT_EQ(engine.GetPlatform().LoadFactory("/nonexistent/library.so", nullptr), nullptr);
}

TEST_F(EngineFixture, FrameCounterRunsFromPrepareToRelease)
{
    engine.Prepare(48000, 512);
    ASSERT_EQ(player->prepared.size(), 1u);
    EXPECT_EQ(player->prepared[0], std::make_pair(48000, 128)); // the host block size stays outside
    Frame();
    ASSERT_EQ(player->calls.size(), 1u);
    // The player sees index 0 during the first frame, while the engine's info already holds 1, the
    // index of the next frame.
    EXPECT_EQ(player->calls[0].frameIndex, 0);
    EXPECT_EQ(engine.GetPlayHeadInfo().frameIndex, 1);
    Frame(64); // wrong length: counted, zeroed, no block step
    EXPECT_EQ(player->calls.size(), 1u);
    // The short frame above used up index 1 without reaching the player, so this one is 2.
    Frame();
    EXPECT_EQ(player->calls.back().frameIndex, 2);
    engine.Release();
    EXPECT_EQ(player->releases, 1);
}

TEST_F(EngineFixture, ShortFramesAreSilent)
{
    engine.Prepare(44100, 128);
    // Ones beforehand let the check of left[0] tell a cleared block from an untouched one.
    std::fill(std::begin(out.left), std::end(out.left), 1.0f);
    Frame(64);
    EXPECT_EQ(out.left[0], 0.0f);
    EXPECT_EQ(out.right[255], 0.0f);
}

TEST_F(EngineFixture, DriftMovesThePositionEvenWhileStopped)
{
    engine.Prepare(48000, 128);
    // The drift is in seconds and is added once per frame: 0.001 s at 48000 Hz is 48 samples, so
    // two frames give 96.
    engine.positionDrift = 0.001;
    Frame();
    Frame();
    auto* own = engine.GetOwnPlayHead();
    EXPECT_EQ(*own->getPosition()->getTimeInSamples(), 96);
    // This would move the position back by 48000 samples from 96, and it stops at 0.
    engine.positionDrift = -1.0;
    Frame();
    EXPECT_EQ(*own->getPosition()->getTimeInSamples(), 0); // never negative
}

TEST_F(EngineFixture, BeatsFollowTheTransport)
{
    engine.Prepare(48000, 128);
    engine.Start();
    Frame();
    EXPECT_EQ(engine.GetPlayHeadInfo().beats, 0.0);
    EXPECT_EQ(engine.GetPlayHeadInfo().beatPosition, 4.0);
    // The info describes the start of the latest frame. After 376 frames that start is 375 * 128 =
    // 48000 samples, one second, which is 2 beats at tempo 120. beatPosition runs 4 ahead of beats
    // and so reads 6.
    for (int i = 1; i < 376; ++i)
        Frame();
    EXPECT_NEAR(engine.GetPlayHeadInfo().beats, 2.0, 1e-9);
    EXPECT_NEAR(engine.GetPlayHeadInfo().beatPosition, 6.0, 1e-9);
    EXPECT_EQ(engine.GetPlayHeadInfo().playing, 1);
}

TEST_F(EngineFixture, StoppedBeatClockRunsFreely)
{
    engine.Prepare(44100, 128);
    Frame();
    const double before = engine.GetPlayHeadInfo().beatPosition;
    Frame();
    // At tempo 120 there are 2 beats a second, so a frame of 128 / 44100 s moves the clock by
    // about 0.0058 beats although the transport stands still.
    EXPECT_NEAR(engine.GetPlayHeadInfo().beatPosition - before, 128.0 / 44100.0 * 2.0, 1e-12);
}

TEST_F(EngineFixture, TransportRequestsAreServedAfterTheFrame)
{
    MessageObserver obs;
    engine.AddObserver(&obs);
    engine.Prepare(44100, 128);
    // Request 1 starts the transport and 3 stops it. The frame that carries the request runs
    // first, in the old state, and the change takes effect after it.
    engine.transportRequest = 1;
    Frame();
    EXPECT_FALSE(engine.IsStopped());
    Frame();
    EXPECT_EQ(*engine.GetOwnPlayHead()->getPosition()->getTimeInSamples(), 0); // restarted at 0
    engine.transportRequest = 3;
    Frame();
    EXPECT_TRUE(engine.IsStopped());
    std::vector<std::string> transport;
    // Engine messages contain a colon and are skipped, so only the order of the transport events
    // is compared.
    for (auto& e : obs.events)
        if (e.find(':') == std::string::npos)
            transport.push_back(e);
    EXPECT_EQ(transport, (std::vector<std::string> { "start", "started", "stop", "stopped" }));
    engine.RemoveObserver(&obs);
}

TEST_F(EngineFixture, HostPositionOverridesWhilePlaying)
{
    engine.Prepare(44100, 128);
    FakeHostPlayHead host;
    host.info.setIsPlaying(true);
    host.info.setPpqPosition(16.5);
    // The tempo is kept as a whole number and cut, not rounded: 99.9 becomes 99.
    host.info.setBpm(99.9);
    Frame(128, &host);
    EXPECT_EQ(engine.GetPlayHeadInfo().beats, 16.5);
    EXPECT_EQ(engine.GetPlayHeadInfo().beatPosition, 16.5);
    EXPECT_EQ(engine.GetPlayHeadInfo().tempo, 99);
    EXPECT_EQ(player->calls.back().playHead, &host);
    EXPECT_EQ(SharedPlayHeadInfo::Read().beatPosition, 16.5);

    // The player is handed the engine's own play head here, not the idle host's.
    FakeHostPlayHead idle; // neither playing nor recording: the engine's own values stand
    Frame(128, &idle);
    EXPECT_EQ(engine.GetPlayHeadInfo().tempo, 120);
    EXPECT_EQ(player->calls.back().playHead, engine.GetOwnPlayHead());
}

TEST_F(EngineFixture, WithoutHostTheSharedRecordKeepsItsDefaults)
{
    engine.Prepare(44100, 128);
    // Two frames move the engine's own beat clock past 4, but only a host position is written to
    // the shared record, so it stays at its default.
    Frame();
    Frame();
    EXPECT_EQ(SharedPlayHeadInfo::Read().beatPosition, 4.0);
}

TEST_F(EngineFixture, FilePositionBecomesTheFrameIndex)
{
    engine.Prepare(44100, 128);
    // The file position is counted in samples and the index in frames: 1280 / 128 = 10.
    Frame(128, nullptr, 1280);
    EXPECT_EQ(engine.GetPlayHeadInfo().frameIndex, 10);
}

TEST_F(EngineFixture, MidiQueueKeepsTheNewest999)
{
    juce::MidiBuffer sent;
    // The controller number carries i modulo 128, so the order can be checked afterwards. Of 1005
    // events the first 6 are pushed out, and the oldest one left is number 6.
    for (int i = 0; i < 1005; ++i)
        sent.addEvent(juce::MidiMessage::controllerEvent(1, i % 128, i / 128), i);
    engine.SendMidiBuffer(sent);
    juce::MidiBuffer drained;
    drained.ensureSize(16 * 1024); // the host's wrapper gives its buffer room up front
    engine.DrainMidiOutput(drained);
    EXPECT_EQ(drained.getNumEvents(), 999);
    int expected = 6;
    for (const auto meta : drained)
    {
        // The positions given above are not kept: an event gets the start of its frame, which is 0
        // here because no frame start was set.
        EXPECT_EQ(meta.samplePosition, 0);
        EXPECT_EQ(meta.getMessage().getControllerNumber(), expected % 128);
        ++expected;
    }
    EXPECT_EQ(engine.GetMidiOutputQueue().GetNumReady(), 0);
}

// The host's buffer is never grown (that would allocate on the audio thread): what does not fit
// stays queued, in order, for the next block; a SysEx longer than a queue slot holds inline is
// refused at the queue and counted.
TEST_F(EngineFixture, MidiDrainStaysWithinTheHostBuffersRoomAndKeepsTheRestForTheNextBlock)
{
    auto& queue = engine.GetMidiOutputQueue();
    // With its start and end bytes this message is 12 bytes long. The short one further down is 4,
    // which is where MidiBufferEventBytes(4) comes from.
    const juce::uint8 longSysEx[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    EXPECT_FALSE(queue.Push(juce::MidiMessage::createSysExMessage(longSysEx, sizeof(longSysEx))));
    juce::MidiBuffer fromModule; // the same through a module's buffer: refused without being copied
    fromModule.addEvent(juce::MidiMessage::createSysExMessage(longSysEx, sizeof(longSysEx)), 0);
    {
        // The counter watches only this scope, so building the test's own messages does not count.
        allocation_counter::ScopedAllocationWatch watch;
        engine.SendMidiBuffer(fromModule);
        EXPECT_EQ(watch.Count(), 0);
    }
    const juce::uint8 shortSysEx[] = { 1, 2 };
    EXPECT_TRUE(queue.Push(juce::MidiMessage::createSysExMessage(shortSysEx, sizeof(shortSysEx))));
    for (int i = 0; i < 40; ++i)
        queue.Push(juce::MidiMessage::controllerEvent(1, 7, i));

    juce::MidiBuffer host;
    const int eventBytes = MidiBufferEventBytes(3);
    host.ensureSize(size_t(MidiBufferEventBytes(4) + 10 * eventBytes));
    // ensureSize may reserve more than it was asked for, so the real capacity is read back and the
    // expected counts are worked out from that.
    const int room = MidiBufferCapacity(host);
    ASSERT_GE(room, MidiBufferEventBytes(4) + 10 * eventBytes);
    // If the address is the same after each drain, the buffer was never reallocated.
    const auto* storage = host.data.getRawDataPointer();
    const int fitting = (room - MidiBufferEventBytes(4)) / eventBytes; // controllers after the SysEx
    // If all 40 controllers fitted in one block, nothing would stay queued and the test would
    // prove nothing.
    ASSERT_LT(fitting, 40);

    int expected = 0, blocks = 0;
    // The limit of 10 blocks ends the test if a drain makes no progress.
    for (bool first = true; queue.GetNumReady() > 0 && blocks < 10; first = false, ++blocks)
    {
        host.clear();
        {
            allocation_counter::ScopedAllocationWatch watch;
            engine.DrainMidiOutput(host);
            EXPECT_EQ(watch.Count(), 0);
        }
        EXPECT_EQ(host.data.getRawDataPointer(), storage);
        EXPECT_LE(host.data.size(), room);
        if (first)
        {
            // The SysEx was pushed first, so it leads the first block and takes its share of the
            // room before the controllers.
            EXPECT_EQ(host.getNumEvents(), fitting + 1);
            EXPECT_TRUE((*host.begin()).getMessage().isSysEx());
        }
        for (const auto meta : host)
            if (meta.getMessage().isController())
            {
                EXPECT_EQ(meta.getMessage().getControllerValue(), expected++); // oldest first, none lost
            }
    }
    EXPECT_EQ(expected, 40);
    EXPECT_GT(blocks, 1);
    EXPECT_EQ(engine.GetMidiOutputDrops(), 0);
    // One was refused when pushed directly and one when sent through the module's buffer. Neither
    // counts as a drop, since the queue was not full.
    EXPECT_EQ(queue.GetNumTooLong(), 2);

    std::vector<std::string> lines;
    AudioNotice n;
    // Emptying the notice queue shows that the several drains above left a single notice, holding
    // both refused messages.
    while (engine.GetNoticeQueue().Pop(n))
        lines.push_back(AudioNoticeLine(n));
    EXPECT_EQ(lines, (std::vector<std::string> { "Warning: SysEx output messages dropped (too long): 2" }));
}

// Only a full queue loses messages: its oldest, counted once per drain in a notice.
TEST_F(EngineFixture, AFullMidiQueueDropsItsOldestAndSaysSo)
{
    for (int i = 0; i < 1005; ++i)
        engine.GetMidiOutputQueue().Push(juce::MidiMessage::controllerEvent(1, 7, i % 128));
    juce::MidiBuffer host;
    host.ensureSize(16 * 1024);
    engine.DrainMidiOutput(host);
    EXPECT_EQ(host.getNumEvents(), 999);
    EXPECT_EQ(engine.GetMidiOutputDrops(), 6);
    AudioNotice n;
    ASSERT_TRUE(engine.GetNoticeQueue().Pop(n));
    EXPECT_EQ(AudioNoticeLine(n), "Warning: MIDI output events dropped (queue full): 6");
    // All six losses are in the one notice, so nothing else may follow it.
    EXPECT_FALSE(engine.GetNoticeQueue().Pop(n));
}

// Each message goes out at the start of the frame that sent it inside the host block; what an
// earlier block left behind goes first, at 0.
TEST_F(EngineFixture, MidiIsStampedAtItsFramesStartInTheHostBlock)
{
    // Sixteen frames of 128 samples fill this host block exactly.
    engine.hostBlockSize = 2048;
    juce::MidiBuffer frameMidi;
    for (int frame = 0; frame < 16; ++frame)
    {
        frameMidi.clear();
        // The message sits at 5 within its frame, but the stamp is the frame's start: frame 3
        // comes out at 384, not 389.
        frameMidi.addEvent(juce::MidiMessage::controllerEvent(1, 7, frame), 5);
        engine.SetFrameStartInHostBlock(frame * 128);
        engine.SendMidiBuffer(frameMidi);
    }
    juce::MidiBuffer host;
    host.ensureSize(MidiBufferEventBytes(3) * 5);
    // The buffer may hold more than the five events asked for. The count that really fits decides
    // where the first drain ends, and it must stay below 16 so that something is left over.
    const int fits = MidiBufferCapacity(host) / MidiBufferEventBytes(3);
    ASSERT_LT(fits, 16);
    engine.DrainMidiOutput(host);
    int frame = 0;
    for (const auto meta : host)
    {
        EXPECT_EQ(meta.getMessage().getControllerValue(), frame);
        EXPECT_EQ(meta.samplePosition, frame * 128);
        ++frame;
    }
    EXPECT_EQ(frame, fits);

    frameMidi.clear();
    frameMidi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 0);
    engine.SetFrameStartInHostBlock(256);
    engine.SendMidiBuffer(frameMidi);
    juce::MidiBuffer roomier;
    roomier.ensureSize(4096);
    engine.DrainMidiOutput(roomier);
    std::vector<std::pair<int, int>> got;
    for (const auto meta : roomier)
        got.push_back({ meta.getMessage().getControllerValue(), meta.samplePosition });
    std::vector<std::pair<int, int>> want;
    // What the first drain left is expected at 0 in its old order, ahead of the new message at
    // 256. If 5 had fitted, frames 5 to 15 would come first here.
    for (int f = fits; f < 16; ++f)
        want.push_back({ f, 0 });
    want.push_back({ 100, 256 });
    EXPECT_EQ(got, want);
}

TEST_F(EngineFixture, ChannelCountChangesAreReportedOnce)
{
    MessageObserver obs;
    engine.AddObserver(&obs);
    engine.hostInputChannels = 2;
    engine.hostOutputChannels = 2;
    engine.Update();
    // The counts have not changed since the last Update, so this one reports nothing.
    engine.Update();
    engine.hostInputChannels = 1;
    engine.Update();
    EXPECT_EQ(obs.events, (std::vector<std::string> { "0:Number of audio channels: 2/2",
                                                      "0:Number of audio channels: 1/2" }));
    engine.RemoveObserver(&obs);
}

TEST_F(EngineFixture, RetiredProcessorsDieOnUpdateOnlyWhenUnshared)
{
    auto processor = std::make_shared<RecordingPlayer>();
    std::weak_ptr<RecordingPlayer> watch = processor;
    // The list gets a shared reference of its own while the test keeps one, and so the first
    // Update must leave the processor alone.
    engine.RetireProcessor(processor);
    engine.Update();
    EXPECT_EQ(engine.NumRetired(), 1u); // still held by the test
    processor.reset();
    engine.Update();
    EXPECT_EQ(engine.NumRetired(), 0u);
    EXPECT_TRUE(watch.expired());
}

// Fast patch stepping retires many modules while one of them is still held somewhere: one tick
// frees every module only the list holds, whatever its place, and keeps the held one.
TEST_F(EngineFixture, OneUpdateFreesEveryUnsharedRetiredProcessorWhileAnotherIsHeld)
{
    std::vector<std::weak_ptr<RecordingPlayer>> watches;
    auto held = std::make_shared<RecordingPlayer>();
    for (int i = 0; i < 5; ++i)
    {
        auto p = std::make_shared<RecordingPlayer>();
        watches.push_back(p);
        // Moving p in leaves the list as the only owner; the weak pointer in watches does not keep
        // the object alive.
        engine.RetireProcessor(std::move(p));
        if (i == 2)
            engine.RetireProcessor(held);
    }
    engine.RetireProcessor(held); // listed once
    engine.Update();
    EXPECT_EQ(engine.NumRetired(), 1u);
    for (const auto& w : watches)
        EXPECT_TRUE(w.expired());
    held.reset();
    engine.Update();
    EXPECT_EQ(engine.NumRetired(), 0u);
}

TEST_F(EngineFixture, PluginDescriptionsMatchByIdentifierOrDisplayName)
{
    // Three kinds of entry that may be asked for in different ways: the SFZ one by name and
    // format, the built-in one by name and identifier, the last by its identifier alone.
    juce::PluginDescription sfz, builtIn, plain;
    sfz.name = "Piano";
    sfz.pluginFormatName = "SFZ";
    sfz.fileOrIdentifier = "piano.sfz";
    builtIn.name = "Sampler";
    builtIn.pluginFormatName = "Built-in";
    builtIn.fileOrIdentifier = "3_7";
    plain.name = "Echo";
    plain.pluginFormatName = "VST3";
    plain.fileOrIdentifier = "/x/echo.vst3";
    for (auto* d : { &sfz, &builtIn, &plain })
        engine.GetPluginList(1).addType(*d);

    juce::PluginDescription found;
    EXPECT_TRUE(engine.FindPluginDescription(1, "Piano (SFZ)", found));
    EXPECT_EQ(found.fileOrIdentifier, "piano.sfz");
    EXPECT_TRUE(engine.FindPluginDescription(1, "Sampler (3_7)", found));
    EXPECT_TRUE(engine.FindPluginDescription(1, "/x/echo.vst3", found));
    // Name and format together do not find this VST3 entry, unlike the SFZ one above.
    EXPECT_FALSE(engine.FindPluginDescription(1, "Echo (VST3)", found));
    // The entries were added to kind 1, and a search in kind 0 does not look there.
    EXPECT_FALSE(engine.FindPluginDescription(0, "Echo", found));
    EXPECT_EQ(&engine.GetPluginList(42), &engine.GetPluginList(0)); // unknown kinds are kind 0
}

TEST(ActorDefaults, ParameterHelpersFollowTheirRules)
{
    struct TwoParameters : VoderirActor
    {
        int GetNumParameters() override { return 2; }
        std::string GetParameterName(int i) override { return i == 0 ? "Gain" : ""; }
        double GetParameter(int i) override { return i == 0 ? 0.25 : 0.5; }
    } p;
    std::vector<std::string> names;
    p.GetParameterNames(names);
    // The empty name of the second parameter is replaced, so the list has an entry for each index.
    EXPECT_EQ(names, (std::vector<std::string> { "Gain", "Unnamed" }));
    EXPECT_DOUBLE_EQ(p.GetParameterSum(), 1.75);
    EXPECT_EQ(p.GetParameterText(1), "0.500000");
    EXPECT_EQ(VoderirActor().ProcessBlock({}), -1);

    struct Case { int n, columns; std::vector<int> layout; };
    const Case cases[] = {
        { 5, 2, { 0, -1, 1, -1, 2, -2, 3, -1, 4 } },
        { 0, 3, { -1, -1, -1 } },
        { 4, 2, { 0, -1, 1, -2, 2, -1, 3 } },
    };
    for (const auto& c : cases)
    {
        std::vector<int> layout;
        GroupParameterLayout(c.n, c.columns, layout);
        EXPECT_EQ(layout, c.layout) << c.n << " parameters in " << c.columns << " columns";
    }
}

TEST(EngineObserver, UnregisteredObserverTouchesNoEngine)
{
    auto* o = new VoderirEngineObserver();
    EXPECT_EQ(o->engine, nullptr);
    EXPECT_TRUE(o->receivesMessages);
    EXPECT_FALSE(o->wantsMediaFrames);
    // With no engine set, the destructor has nothing to unregister from.
    delete o;

    LineLog log;
    VoderirEngine engine(&log);
    {
        VoderirEngineObserver registered(&engine);
        EXPECT_EQ(registered.engine, &engine);
    } // its destructor unregisters
    // The observer above is destroyed by now. Had it stayed registered, this call would reach a
    // dead object.
    engine.NotifyObservers(0, "nobody listens");
}

TEST_F(EngineFixture, MediaFramesReachOnlyObserversThatWantThem)
{
    struct Source : EngineMediaSource
    {
        int pending = 3, refreshes = 0;
        std::pair<int, int> prepared {};
        VoderirEngineObserver observer;
        void Prepare(int rate, int block) override { prepared = { rate, block }; }
        void Release() override {}
        void Refresh() override { ++refreshes; }
        void* Query(void* a, void*, void*) override { return a; }
        VoderirEngineObserver* GetObserver() override { return &observer; }
        bool NextFrame(VoderirFrame& frame) override
        {
            if (pending == 0)
                return false;
            // Counts down from 3, so the frames carry 3, 2 and 1, and the next call reports that
            // there are no more.
            frame.programChange = pending--;
            return true;
        }
    };
    struct FrameObserver : VoderirEngineObserver
    {
        using VoderirEngineObserver::VoderirEngineObserver;
        std::vector<int> programs;
        void OnMediaFrame(void*, VoderirFrame& frame) override { programs.push_back(frame.programChange); }
    };
    // The second flag asks for media frames; the two observers differ in nothing else.
    FrameObserver wants(true, true), ignores(true, false);
    engine.AddObserver(&wants);
    engine.AddObserver(&ignores);
    engine.Prepare(48000, 256);
    auto source = std::make_shared<Source>();
    engine.SetMedia(source);
    // The source is set after Prepare and is still prepared, with the engine's block of 128 and
    // not the host's 256.
    EXPECT_EQ(source->prepared, std::make_pair(48000, 128));
    int marker = 0;
    // The hook passes its arguments to the source's Query, which hands back the first; getting the
    // same address shows the call went through.
    EXPECT_EQ(engine.ReservedHook28(&marker, nullptr, nullptr), &marker);

    engine.Update();
    EXPECT_EQ(source->refreshes, 1);
    // One Update drains all the frames the source has waiting.
    EXPECT_EQ(wants.programs, (std::vector<int> { 3, 2, 1 }));
    EXPECT_TRUE(ignores.programs.empty());
    engine.RemoveObserver(&wants);
    engine.RemoveObserver(&ignores);
}

TEST_F(EngineFixture, FinishedJobsAreReportedAndDropped)
{
    struct Job : EngineJob
    {
        bool finished = false;
        intptr_t Run(void*, void*, void*) override { return 7; }
        bool IsFinished() override { return finished; }
    };
    struct JobObserver : VoderirEngineObserver
    {
        int finished = 0;
        // An empty text adds 1 and any other adds 100, so a total of 1 proves both a single report
        // and an empty text.
        void OnJobFinished(std::string text) override { finished += text.empty() ? 1 : 100; }
    } obs;
    engine.AddObserver(&obs);
    EXPECT_EQ(engine.CallJob(nullptr, nullptr, nullptr), 0); // no job
    auto job = std::make_unique<Job>();
    // The engine owns the job after SetJob. This pointer is good only until the Update that drops
    // the finished job, and it is not used after that.
    auto* raw = job.get();
    engine.SetJob(std::move(job));
    EXPECT_EQ(engine.CallJob(nullptr, nullptr, nullptr), 7);
    engine.Update();
    // The job has not finished, so Update neither reports nor drops it.
    EXPECT_EQ(obs.finished, 0);
    raw->finished = true;
    engine.Update();
    EXPECT_EQ(obs.finished, 1);
    // The job is gone, so the call gives 0 again, as it did before one was set.
    EXPECT_EQ(engine.CallJob(nullptr, nullptr, nullptr), 0);
    engine.RemoveObserver(&obs);
}
