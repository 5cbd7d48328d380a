/*
 * Checks the processor that wraps a module for use in a rack slot, and the scripted processor that
 * is driven by callbacks instead. FakeModuleAPI supplies the modulation tables and the focused
 * parameter; tests change these, call the processor, and read back what TestModule counted or
 * drew. The first test goes through a player's slot, which prepares the processor before it passes
 * on frames and audio, while the others call the processor directly. Edits made for the panel and
 * for saved state go to the render table, whereas audio takes its values from the processing
 * table.
 */
#include "FakeModuleAPI.h"
#include "TestModule.h"

#include "app/TreeTextReader.h"
#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/SecretModuleAPI.h"
#include "render/MouseState.h"
#include "support/TestRackProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// GoogleTest builds a new fixture for each test, so tables, focus and frame start afresh. The
// namespace-scope values used by the scripted test are not reset this way.
struct ProcessorFixture : ::testing::Test
{
    static constexpr int kSlot = 12;
    FakeModuleAPI host;
    VoderirFrame frame;
    Sprite parent { 300, 200 };
    MouseState mouse;
    KeyRecords keys;
    alignas(64) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage); // the base never touches it

    // The table the panel compares for redraws and that saving and loading work on; a value set
    // here is not what the audio test reads.
    ModulationDesc* Edit(int slot) { return host.GetRenderModulations(slot); }
    ModulationDesc* Process(int slot) { return host.GetProcessModulations(slot); }

    // Writes into the buffer's own mono samples, so the next ProcessAudio call gets them as its
    // input.
    static void FillMono(SignalBuffer& b, float v)
    {
        for (float& s : b.AsMono()->samples)
            s = v;
    }
};

// A scripted processor whose native callbacks a test fills in.
class CallbackProcessor : public ScriptedProcessor
{
public:
    // The API wrapper is handed over by unique_ptr, so the processor owns it, while the host is
    // only referenced and must outlive the processor.
    explicit CallbackProcessor(ModuleAPI& host)
        : ScriptedProcessor(1, "scripted", "Scripted", std::make_unique<SecretModuleAPI>(host, 4))
    {
    }
    // Gives tests write access to the callback table. The test fills it before Initialise(), which
    // relies on the names found there.
    ScriptedCallbacks& Callbacks() { return callbacks; }
};

// At namespace scope because the callbacks capture nothing and have no other way to reach shared
// state.
double values[32];
// Exactly 20 names; the name callback has to check its index against 20 before it reads this
// array.
const char* const names[] = { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                              "k", "l", "m", "n", "o", "p", "q", "r", "s", "t" };
}

TEST_F(ProcessorFixture, InARackTheModuleIsPreparedOnceThenGetsFramesAndAudio)
{
    VoderirEngine engine { nullptr };
    VoderirPlayer player { &host, &engine };
    // The test keeps its own shared reference, so it can still inspect the processor and its
    // module after the slot has received it.
    auto processor = std::make_shared<TestModuleProcessor>(host, kSlot, LoadData {});
    TestModule& module = processor->Module();
    EXPECT_FALSE(processor->prepared);
    // The rate held before preparation differs from the 48000 used below, so the later check
    // proves that preparing replaced it.
    EXPECT_EQ(processor->GetRate(), 64100.0);
    PluginManager& slot = *player.GetPluginManager(kSlot);
    slot.Install(processor);

    frame.voices.AddVoice(VoderirFrame::Voice(1001, 60, 80.0f, 60.0f, false, 0));
    // No prepare call is made by the test: the first frame brings the rate and block size, and the
    // slot prepares the processor with them before the module sees the frame.
    const VoderirFrame* result = slot.ProcessFrame(48000, 128, &frame);
    EXPECT_TRUE(processor->prepared);
    EXPECT_EQ(processor->GetRate(), 48000.0);
    EXPECT_EQ(module.sampleRate, 48000);
    EXPECT_EQ(module.blockSize, 128);
    // The module answers with its own frame, not the one passed in. This is an ASSERT because the
    // next lines read through the pointer.
    ASSERT_EQ(result, &module.own);
    // Masked, so that other flag bits may be set without failing the test.
    EXPECT_EQ(result->flags & 2, 2);
    EXPECT_EQ(result->voices.numVoices, 1);

    Process(kSlot)[TestModule::kGain].SetValue(0.25); // audio reads the processing table: gain 0.5
    SignalBuffer audio(128);
    FillMono(audio, 0.5f);
    EXPECT_EQ(slot.ProcessAudio(audio, 48000, result), result);
    // An input of 0.5 times the gain of 0.5 gives 0.25. These values are exact in binary floating
    // point, so plain equality holds.
    EXPECT_EQ(audio.AsMono()->samples[0], 0.25f);
    EXPECT_EQ(module.postProcessed, 1);
    EXPECT_EQ(processor->GetBlocksProcessed(), 1);
    EXPECT_EQ(slot.ProcessAudio(audio, 48000, nullptr), nullptr); // a block without frame is counted only
    EXPECT_EQ(processor->GetBlocksProcessed(), 2);
    // The wrapper counted two blocks but passed only the first on to the module, so the two
    // counters differ from here on.
    EXPECT_EQ(module.audioBlocks, 1);
    audio.Clear();
    slot.ReleaseProcessor();
}

// Follows the state through its whole path: saved as binary nodes, turned to indented text, parsed
// to a tree and loaded by a second processor.
TEST_F(ProcessorFixture, StateIsSavedAndRestoredThroughLoadData)
{
    TestModuleProcessor original(host, kSlot, LoadData {});
    Edit(kSlot)[TestModule::kGain].SetValue(0.8);
    original.Module().framesSeen = 6;
    ByteBuffer writer;
    ASSERT_TRUE(original.SaveState(writer, nullptr));
    // SaveState writes only the contents, so the heading and braces are added here to make one
    // complete node for the parser.
    const std::string text = "Test Module : {\n" + writer.ToIndentedText() + "}\n";
    auto tree = TreeTextReader::ParseText(text.c_str(), text.size());
    ASSERT_NE(tree, nullptr);

    // The second processor uses the next slot, whose table entries were not edited. A gain of 0.8
    // found there can only come from the tree.
    TestModuleProcessor restored(host, kSlot + 1, LoadData { tree.get(), nullptr });
    EXPECT_FLOAT_EQ(Edit(kSlot + 1)[TestModule::kGain].scale, 0.8f);
    EXPECT_EQ(restored.Module().framesSeen, 6);

    // The binary form for this module is the four raw bytes of one float. Its value differs from
    // 0.8, so the LoadState call after it has something to overwrite.
    const float gain = 0.125f;
    EXPECT_TRUE(restored.LoadBinary(reinterpret_cast<const uint8_t*>(&gain), 4));
    EXPECT_FLOAT_EQ(Edit(kSlot + 1)[TestModule::kGain].scale, 0.125f);
    EXPECT_TRUE(restored.LoadState(LoadData { tree.get(), nullptr }));
    EXPECT_FLOAT_EQ(Edit(kSlot + 1)[TestModule::kGain].scale, 0.8f);
}

// Audio must not block on the lock a panel may hold: the module still gets its block, and only the
// post-processing step depends on the lock.
TEST_F(ProcessorFixture, PostProcessIsSkippedWhileAnotherThreadHoldsTheLock)
{
    TestModuleProcessor processor(host, kSlot, LoadData {});
    TestModule& module = processor.Module();
    SignalBuffer audio(128);

    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread panel([&] {
        // The lock has to be held by another thread, because a JUCE CriticalSection is re-entrant
        // and the test's own thread would simply get it again.
        const juce::ScopedLock lock(processor.GetLock());
        std::unique_lock<std::mutex> guard(m);
        held = true;
        cv.notify_all();
        // Waiting gives up m but not the processor's lock. The test can therefore go on while this
        // thread keeps the lock held.
        cv.wait(guard, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> guard(m);
        // The predicate also covers the case where the other thread set the flag and notified
        // before this wait began.
        cv.wait(guard, [&] { return held; });
    }
    // The lock is released only further down, so a ProcessAudio that waited for it would hang here
    // instead of failing a check.
    EXPECT_EQ(processor.ProcessAudio(audio, &frame), &frame);
    EXPECT_EQ(module.audioBlocks, 1);
    EXPECT_EQ(module.postProcessed, 0); // skipped, not waited for
    EXPECT_EQ(processor.GetBlocksProcessed(), 1);
    {
        std::lock_guard<std::mutex> guard(m);
        release = true;
    }
    cv.notify_all();
    // Once the thread has ended its ScopedLock is gone, so the next block is sure to find the lock
    // free.
    panel.join();

    processor.ProcessAudio(audio, &frame);
    // One, not two: the step skipped earlier is not made up for later.
    EXPECT_EQ(module.postProcessed, 1);
    audio.Clear();
}

// Each DrawPanel call compares the parameters with what was last drawn, so the steps build on each
// other and their order matters.
TEST_F(ProcessorFixture, PanelRefreshRedrawsChangedAndFocusedParametersOnly)
{
    TestModuleProcessor processor(host, kSlot, LoadData {});
    TestModule& module = processor.Module();
    // Asks for a full redraw, which the next DrawPanel carries out once: 24 parameters in index
    // order, then none on the call after it.
    processor.InvalidatePanel();
    processor.DrawPanel(parent, mouse, keys, page);
    ASSERT_EQ(module.drawn.size(), 24u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(module.drawn[size_t(i)], i);

    module.drawn.clear();
    processor.DrawPanel(parent, mouse, keys, page);
    EXPECT_TRUE(module.drawn.empty());

    host.SetFocusParameter(kSlot, 3);
    processor.DrawPanel(parent, mouse, keys, page);
    EXPECT_EQ(module.drawn, (std::vector<int> { 3 }));
    module.drawn.clear();
    host.SetFocusParameter(kSlot, 5);
    processor.DrawPanel(parent, mouse, keys, page);
    // Moving the focus changes the look of two parameters: 3 has to lose its mark and 5 has to
    // gain it.
    EXPECT_EQ(module.drawn, (std::vector<int> { 3, 5 }));
    EXPECT_EQ(processor.GetLastFocusedParameter(), 5);

    module.drawn.clear();
    // The parameter number stays 5, so only a comparison that includes the slot notices that this
    // panel lost the focus. Parameter 9 is added by its changed value.
    host.SetFocusParameter(kSlot + 1, 5); // the focus moved to another slot's parameter
    Edit(kSlot)[9].SetValue(0.1);
    processor.DrawPanel(parent, mouse, keys, page);
    EXPECT_EQ(module.drawn, (std::vector<int> { 5, 9 }));

    module.drawn.clear();
    // The last argument forces a complete redraw, although nothing changed since the previous
    // call.
    processor.RefreshPanel(parent, mouse, keys, page, true);
    EXPECT_EQ(module.drawn.size(), 24u);
}

TEST_F(ProcessorFixture, PanelTitles)
{
    // Paths are cut to the file name without its extension, for both kinds of separator. Other
    // texts may have 30 characters: the one with 40 keeps its last 27 behind three dots, and the
    // one with exactly 30 is left whole.
    struct Case { const char* identifier; const char* title; } cases[] = {
        { "D:\\Library\\Echo.dll", "Echo" },
        { "\\\\server\\share\\Verb.dll", "Verb" },
        { "/usr/lib/vst3/Chorus.vst3", "Chorus" },
        { "Dynamics", "Dynamics" },
        { "An identifier of exactly forty letters..", "... of exactly forty letters.." },
        { "Thirty characters exactly ok..", "Thirty characters exactly ok.." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModuleHostProcessor::PanelTitle(c.identifier), juce::String(c.title)) << c.identifier;
}

TEST_F(ProcessorFixture, ModuleProcessorDefaults)
{
    TestModuleProcessor processor(host, kSlot, LoadData {});
    EXPECT_EQ(processor.GetName(), "Test Module");
    EXPECT_EQ(processor.GetNumPrograms(), 1);
    EXPECT_EQ(processor.GetProgramName(0), "");
    EXPECT_EQ(processor.GetCurrentProgramName(), "");
    // None are reported here, although the panel test draws 24: a module's own parameters do not
    // appear as plugin parameters.
    EXPECT_EQ(processor.GetNumParameters(), 0);
    EXPECT_EQ(processor.GetParameterRows(3), 6);
    // The plain rack processor is asked the same questions, to show that the module processor's
    // answers differ from it.
    EXPECT_EQ(TestRackProcessor().GetParameterRows(3), 3);
    EXPECT_EQ(TestRackProcessor().GetAppearance(3).width, 2.0f);
    EXPECT_EQ(processor.GetCategory(), 1);
    EXPECT_EQ(processor.GetAppearance(3).width, 3.0f); // the module's own
    EXPECT_TRUE(processor.ReservedFlag25());
    EXPECT_EQ(processor.ReservedValue33(), 2);

    std::vector<int> layout;
    // An entry of -2 is a divider between groups, not a parameter. Three groups have two dividers,
    // and with no parameters nothing else is left.
    processor.GroupParameters(3, layout);
    EXPECT_EQ(layout, (std::vector<int> { -2, -2 }));

    juce::PluginDescription d;
    processor.GetDescription(d);
    EXPECT_EQ(d.pluginFormatName, "NHX");
    EXPECT_EQ(d.category, "NHX");
    EXPECT_EQ(d.manufacturerName, "Velmora");
    EXPECT_EQ(d.version, "1.0");
    EXPECT_EQ(d.name, "Test Module");
    EXPECT_EQ(d.fileOrIdentifier, "Test Module");
    EXPECT_EQ(d.numInputChannels, 2);
    // JUCE counts months from 0, so this is 1 February 2015, 01:01 local time.
    EXPECT_EQ(d.lastFileModTime, juce::Time(2015, 1, 1, 1, 1, 0, 0, true));
    EXPECT_FALSE(d.isInstrument);

    float a = 0, b = 0, c = 0;
    EXPECT_TRUE(processor.ReservedTriple49(a, b, c));
    EXPECT_EQ(a + b + c, 1.5f);
}

TEST_F(ProcessorFixture, ScriptedCallbacksNameGroupSaveAndLoadParameters)
{
    CallbackProcessor p(host);
    auto& cb = p.Callbacks();
    // No parameter count is supplied; the null at index 20 is what ends the list and makes the
    // count 20.
    cb.parameterName = [](int i) -> const char* { return i < 20 ? names[i] : nullptr; };
    cb.getParameter = [](int i) { return values[i]; };
    cb.setParameter = [](int i, double v) { values[i] = v; };
    // Any index other than 0 gives "Second", so the check of program 2 below can pass only if the
    // processor compares the index with the program count first.
    cb.programName = [](int i) -> const char* { return i == 0 ? "First" : "Second"; };
    cb.numPrograms = [](ScriptedProcessor*) { return 2; };
    p.Initialise();
    EXPECT_EQ(p.GetNumParameters(), 20);
    EXPECT_EQ(p.GetParameterName(19), "t");
    EXPECT_EQ(p.GetParameterName(20), "");
    EXPECT_EQ(p.GetCurrentProgramName(), "First");
    p.SetCurrentProgram(1);
    EXPECT_EQ(p.GetCurrentProgramName(), "Second");
    EXPECT_EQ(p.GetProgramName(2), "");

    // Twenty parameters over three groups need seven rows, 20 / 3 rounded up, so the groups hold
    // 7, 7 and 6 with a divider between them.
    std::vector<int> layout;
    p.GroupParameters(3, layout);
    std::vector<int> expected;
    for (int i = 0; i <= 6; ++i)
        expected.push_back(i);
    expected.push_back(-2);
    for (int i = 7; i <= 13; ++i)
        expected.push_back(i);
    expected.push_back(-2);
    for (int i = 14; i <= 19; ++i)
        expected.push_back(i);
    EXPECT_EQ(layout, expected);

    // Gives each parameter a different value, from 0 up to 19 / 40 = 0.475, so a mix-up of places
    // would show.
    for (int i = 0; i < 20; ++i)
        values[i] = i / 40.0;
    ByteBuffer saved;
    p.SaveBinary(saved);
    // Values are stored as 4-byte floats, not as the doubles the callbacks use: 80 bytes, plus 7
    // for the program name, make 87.
    EXPECT_EQ(saved.GetLength(), 20 * 4 + 7); // the values, then "Second" and its NUL
    // Values and program are both changed before loading, so that what is found afterwards must
    // come from the saved bytes.
    for (double& v : values)
        v = 0.0;
    p.SetCurrentProgram(0);
    EXPECT_TRUE(p.LoadBinary(saved.GetData(), saved.GetLength()));
    EXPECT_FLOAT_EQ(float(values[19]), 19 / 40.0f);
    EXPECT_EQ(p.GetCurrentProgramName(), "Second");
    // Without a text callback the value itself is printed with six decimals: 2 / 40 = 0.05.
    EXPECT_EQ(p.GetParameterText(2), "0.050000");
    EXPECT_FALSE(p.LoadBinary(nullptr, 4));
}
