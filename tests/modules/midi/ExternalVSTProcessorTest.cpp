// The hosted plug-in's rack processor: where and how the plug-in is prepared, which module plays
// it, and the amp extension's panel exchange, with plug-in doubles.
#include "MidiOutputRig.h"
#include "RecordingPlugin.h"

#include "modules/midi/ExternalVSTProcessor.h"
#include "modules/midi/RemoteVSTModule.h"

#include <gtest/gtest.h>

using namespace midi_tests;

namespace
{
// The raw pointer still reaches the plug-in double after its ownership has passed to the
// processor, so it may be used only while processor is alive.
struct Built
{
    std::unique_ptr<ExternalVSTProcessor> processor;
    RecordingPlugin* plugin = nullptr;
};

Built Build(NoteHost& host, VoderirEngine& engine, const juce::String& name, const juce::String& format = "VST3",
            const std::string& displayName = "")
{
    auto plugin = std::make_unique<RecordingPlugin>(2, name, format);
    Built b;
    // Taken before the move below, which leaves the local unique_ptr empty.
    b.plugin = plugin.get();
    b.processor = std::make_unique<ExternalVSTProcessor>(host, engine, 4, std::move(plugin), displayName, "", "", LoadData());
    Publish(host);
    return b;
}

// Builds the processor on a loading thread while this (the message) thread dispatches.
class BuildingThread : public juce::Thread
{
public:
    BuildingThread(NoteHost& h, VoderirEngine& e, juce::String f, bool stop)
        : juce::Thread("loadpatchthread"), host(h), engine(e), format(std::move(f)), stopFirst(stop)
    {
    }
    void run() override
    {
        // Raised by the builder on itself before construction begins, so the constructor runs with
        // the exit flag set from the start and the result does not depend on timing.
        if (stopFirst)
            signalThreadShouldExit();
        built = Build(host, engine, "Synth", format);
    }
    NoteHost& host;
    VoderirEngine& engine;
    juce::String format;
    bool stopFirst;
    Built built;
};

// Has a loading thread build the processor and moves the result out once that thread has ended, so
// no other thread touches built by then.
Built BuildOnAThread(NoteHost& host, VoderirEngine& engine, const juce::String& format, bool stopFirst = false)
{
    BuildingThread t(host, engine, format, stopFirst);
    t.startThread();
    // With no time limit on this wait, a constructor that ignored the exit flag and kept waiting
    // for the message thread would hang the test here.
    if (stopFirst)
        t.waitForThreadToExit(-1); // the message thread is busy until the builder gave up
    // Dispatching in slices of 5 ms lets the steps the builder hands to the message thread run. A
    // plain join would leave the two threads waiting for each other.
    while (t.isThreadRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20); // a dropped step must stay dropped
    return std::move(t.built);
}

// Runs one block with both channels at 0.25 and returns the first left sample, so a caller can
// tell from the value whether the signal was changed. The frame returned by ProcessFrame is what
// ProcessAudio works from, and the sample is read before the buffer is cleared.
float RunBlock(ExternalVSTProcessor& p, FrameSource& source)
{
    SignalBuffer audio(128);
    StereoBlock* s = audio.AsStereo();
    std::fill(std::begin(s->left), std::end(s->left), 0.25f);
    std::fill(std::begin(s->right), std::end(s->right), 0.25f);
    p.ProcessAudio(audio, p.ProcessFrame(&source.frame));
    source.Age();
    const float first = audio.AsStereo()->left[0];
    audio.Clear();
    return first;
}

// Makes F0, then payloadBytes filler bytes, then F7: a payload of 10 gives a message of 12 bytes.
std::vector<uint8_t> SysEx(int payloadBytes, uint8_t x, uint8_t y)
{
    std::vector<uint8_t> m(size_t(payloadBytes) + 2, 0x11);
    m.front() = 0xF0;
    m.back() = 0xF7;
    // Shorter payloads have no room for the point and stay plain filler. The offsets count from
    // the first payload byte, hence the 1 added for F0.
    if (payloadBytes > RemoteVSTModule::kPointY)
    {
        m[1 + RemoteVSTModule::kPointX] = x;
        m[1 + RemoteVSTModule::kPointY] = y;
    }
    return m;
}
}

TEST(ExternalVSTProcessor, Vst3PluginsArePreparedOnTheMessageThreadOthersWhereTheyAreBuilt)
{
    NoteHost host;
    VoderirEngine engine(nullptr);
    // The test body runs on the message thread, so its own id is the one to compare with.
    const auto messageThread = juce::Thread::getCurrentThreadId();

    Built vst3 = BuildOnAThread(host, engine, "VST3");
    EXPECT_EQ(vst3.plugin->preparedOn, messageThread);
    EXPECT_EQ(vst3.plugin->preparedRate, 48000.0); // the engine has no rate yet
    EXPECT_EQ(vst3.plugin->preparedBlock, 128);
    EXPECT_TRUE(vst3.processor->IsPluginPrepared());

    Built vst2 = BuildOnAThread(host, engine, "VST");
    // An id that was never set would also differ from the message thread's, so this check first
    // proves that the plug-in was prepared at all.
    EXPECT_NE(vst2.plugin->preparedOn, nullptr);
    EXPECT_NE(vst2.plugin->preparedOn, messageThread);

    // Built directly on the message thread, a VST3 plug-in has to be prepared at once, since no
    // dispatch loop is running that could deliver a posted step.
    Built here = Build(host, engine, "Synth");
    EXPECT_EQ(here.plugin->preparedOn, messageThread);
}

TEST(ExternalVSTProcessor, ALoaderToldToStopLeavesThePluginUnpreparedAndUnplayed)
{
    NoteHost host;
    VoderirEngine engine(nullptr);
    Built b = BuildOnAThread(host, engine, "VST3", true);
    // Giving up on the preparation still yields a whole processor, and the rack may go on calling
    // it.
    ASSERT_NE(b.processor, nullptr);
    EXPECT_FALSE(b.processor->IsPluginPrepared());
    EXPECT_EQ(b.plugin->preparedOn, nullptr);
    // A block is run on purpose: the processor must get through it without handing it to the
    // plug-in.
    FrameSource source;
    RunBlock(*b.processor, source);
    EXPECT_TRUE(b.plugin->programAtBlock.empty());
}

TEST(ExternalVSTProcessor, OnlyTheExactAmpExtensionNameGetsThePanelModule)
{
    NoteHost host;
    VoderirEngine engine(nullptr);
    struct Case
    {
        const char* name;
        bool remote;
    };
    // The near misses add a suffix, add a prefix and change the case, so a match by part of the
    // name or without regard to case would fail here.
    for (const Case c : { Case { "Halvard AMP", true }, Case { "Halvard AMP 2", false }, Case { "My Halvard AMP", false },
                          Case { "halvard amp", false } })
    {
        SCOPED_TRACE(c.name);
        Built b = Build(host, engine, c.name);
        // The panel module is also an ExternalVSTModule, so this cast must succeed in all four
        // cases; only the second cast below tells the two kinds apart.
        auto* module = dynamic_cast<ExternalVSTModule*>(b.processor->GetModule());
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(dynamic_cast<RemoteVSTModule*>(module) != nullptr, c.remote);
        EXPECT_EQ(module->ShowsAssignSlots(), !c.remote);
    }
}

// A hosted reverb rings on as a built-in one does: the rack's tail counts the plug-in's own.
TEST(ExternalVSTProcessor, ReportsThePluginsTail)
{
    NoteHost host;
    VoderirEngine engine(nullptr);
    Built b = Build(host, engine, "Room");
    const auto* tail = dynamic_cast<const TailReporter*>(b.processor.get());
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->GetTailSeconds(), 0.0);
    // Changed after the processor was built, so the next call must ask the plug-in again and not
    // return a value kept from construction.
    b.plugin->tailSeconds = 3.25;
    EXPECT_EQ(tail->GetTailSeconds(), 3.25);
}

TEST(ExternalVSTProcessor, NamesAndTheEditor)
{
    NoteHost host;
    VoderirEngine engine(nullptr);
    // With an empty display name the plug-in's own name is used; the next line shows that a given
    // display name wins over it.
    EXPECT_EQ(Build(host, engine, "Synth").processor->GetName(), "Synth");
    EXPECT_EQ(Build(host, engine, "Synth", "VST3", "From Patch").processor->GetName(), "From Patch");

    Built b = Build(host, engine, "Synth");
    EXPECT_EQ(b.processor->CreateEditor(), nullptr); // the double has no editor
    EXPECT_NE(b.processor->GetParameterTree(), nullptr);
}

TEST(RemoteVSTModule, ThePluginGetsThePointerInsteadOfTheNotes)
{
    NoteHost host;
    VoderirEngine engine(nullptr);
    Built b = Build(host, engine, "Halvard AMP");
    // The unchecked cast relies on the exact extension name given to Build above.
    auto& module = *static_cast<RemoteVSTModule*>(b.processor->GetModule());
    FrameSource source;
    // A sounding note makes the count below meaningful: a plain hosted plug-in would be sent notes
    // here.
    Start(source, 1001, 60.0f, 90.0f, 64.0f);

    RunBlock(*b.processor, source);
    ASSERT_EQ(b.plugin->received.size(), 1u); // no notes, no set-up: one pointer message
    EXPECT_EQ(Hex([&] {
                  juce::MidiBuffer m;
                  m.addEvent(b.plugin->received[0], 0);
                  return m;
              }()),
              "F0 7D 48 32 14 50 41 4E 45 4C 01 F7"); // 50 and 20 before the pointer moved

    struct Case
    {
        float fx, fy;
        int x, y;
    };
    // Positions outside 0 to 1 are held to the ends, 0.5 arrives as 64 and 0.25 as 32. NaN becomes
    // 0 and infinity becomes 127, so neither can produce a byte above 127.
    for (const Case c : { Case { -0.5f, 2.0f, 0, 127 }, Case { 0.5f, 0.25f, 64, 32 }, Case { 1.0f, 0.0f, 127, 0 },
                          Case { std::nanf(""), INFINITY, 0, 127 } })
    {
        module.SetPointer(c.fx, c.fy);
        // The double keeps adding to received, so it is emptied to count the messages of one block
        // only.
        b.plugin->received.clear();
        RunBlock(*b.processor, source);
        ASSERT_EQ(b.plugin->received.size(), 1u);
        const uint8_t* data = b.plugin->received[0].getRawData();
        EXPECT_EQ(data[1 + RemoteVSTModule::kPointerX], c.x) << c.fx;
        EXPECT_EQ(data[1 + RemoteVSTModule::kPointerY], c.y) << c.fy;
    }
}

TEST(RemoteVSTModule, PointsComeOnlyFromWholeTenByteAnswersAndAreReplacedEveryBlock)
{
    NoteHost host;
    VoderirEngine engine(nullptr);
    Built b = Build(host, engine, "Halvard AMP");
    auto& module = *static_cast<RemoteVSTModule*>(b.processor->GetModule());
    FrameSource source;

    // Payloads of 9 and 11 bytes and the note-on must be dropped. The three payloads of 10 remain,
    // in their order: (5, 6), (7, 8) and (200, 255).
    b.plugin->answer = { SysEx(9, 1, 2), SysEx(11, 3, 4), SysEx(10, 5, 6), { 0x90, 60, 100 }, SysEx(10, 7, 8),
                         SysEx(10, 200, 255) };
    RunBlock(*b.processor, source);
    const auto& points = module.Points();
    ASSERT_EQ(points.count, 3);
    EXPECT_EQ(points.points[0].x, 5);
    EXPECT_EQ(points.points[1].y, 8);
    EXPECT_EQ(points.points[2].x, 127); // bytes that are no MIDI data bytes are held to 127
    EXPECT_EQ(points.points[2].y, 127);

    // One answer after three must give a count of 1, not 4.
    b.plugin->answer = { SysEx(10, 9, 9) };
    RunBlock(*b.processor, source);
    EXPECT_EQ(module.Points().count, 1);
}

TEST(RemoteVSTModule, FloodsAndOddSysExFromThePluginAreBounded)
{
    NoteHost host;
    VoderirEngine engine(nullptr);
    Built b = Build(host, engine, "Halvard AMP");
    auto& module = *static_cast<RemoteVSTModule*>(b.processor->GetModule());
    FrameSource source;
    // From a bare F0 F7 up to a payload of 5000 bytes, none of these has the length of a point.
    for (int n : { 0, 1, 2, 5000 })
        b.plugin->answer.push_back(SysEx(n, 1, 1));
    b.plugin->answer.push_back({ 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }); // no end byte
    // x carries the running index, so the last stored point tells which answers were kept.
    for (int i = 0; i < 5000; ++i)
        b.plugin->answer.push_back(SysEx(10, uint8_t(i % 128), 3));
    // Three blocks with the same flood also show that points do not pile up from one block to the
    // next.
    for (int block = 0; block < 3; ++block)
        EXPECT_TRUE(std::isfinite(RunBlock(*b.processor, source)));
    EXPECT_EQ(module.Points().count, RemoteVSTModule::kMaxPoints);
    // The point in the last place is the one numbered kMaxPoints - 1, so the first answers are
    // kept and the later ones dropped.
    EXPECT_EQ(module.Points().points[RemoteVSTModule::kMaxPoints - 1].x, (RemoteVSTModule::kMaxPoints - 1) % 128);

    // The plain hosted module discards whatever the plug-in returns.
    Built plain = Build(host, engine, "Synth");
    // The same flood goes to the plain module, and each block that went in at 0.25 must still come
    // out at 1.0.
    plain.plugin->answer = b.plugin->answer;
    for (int block = 0; block < 3; ++block)
        EXPECT_FLOAT_EQ(RunBlock(*plain.processor, source), 1.0f);
}
