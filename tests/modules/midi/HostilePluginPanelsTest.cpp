// Hosted plug-ins that report what no plug-in should: names empty, 10,000 characters long or not
// UTF-8, programs named with any bytes, 5000 parameters, groups 100 deep, values that are not
// numbers, and amp-extension answers of any length and number. The panels and the assignment page
// stay whole and show bounded, valid text.
#include "MidiOutputPanels.h"
#include "TestParameters.h"

#include "app/ByteBuffer.h"
#include "modules/midi/ExternalVSTModule.h"
#include "modules/midi/ParameterSelectorView.h"
#include "modules/midi/RemoteVSTModule.h"

#include <gtest/gtest.h>

#include <random>

using namespace midi_tests;
using namespace midi_panel_tests;

namespace hostile_plugin_panels_test
{
// Draws bytes from 1 to 255, never 0, so no string ends early. Most results are not well-formed
// UTF-8.
juce::String Bytes(std::minstd_rand& random, int length)
{
    std::string raw;
    for (int i = 0; i < length; ++i)
        raw += char(1 + random() % 255);
    return juce::String::fromUTF8(raw.data(), int(raw.size()));
}

bool ValidText(const std::string& s)
{
    // The limit passed on is the size in bytes, not in characters.
    return juce::CharPointer_UTF8::isValidString(s.c_str(), int(s.size()));
}

// A plug-in with every kind of name, 5000 parameters of NaN and a group chain 100 deep.
void MakeHostile(RecordingPlugin& plugin)
{
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::minstd_rand random(51);
    // The plug-in claims 300 programs but names only four, so most indexes have no name of their
    // own here.
    plugin.programCount = 300;
    plugin.programNames = { "", juce::String::repeatedString("x", 10000), Bytes(random, 40),
                            juce::String::fromUTF8("\xff\xfe\xc3", 3) };
    // The index modulo 3 picks the kind of name: 0 is empty, 1 is 4 * 2500 = 10,000 characters, 2
    // is random bytes.
    for (int i = 0; i < 5000; ++i)
        plugin.addHostedParameter(Parameter(i % 3 == 0   ? juce::String()
                                            : i % 3 == 1 ? juce::String::repeatedString("long", 2500)
                                                         : Bytes(random, 50),
                                            std::numeric_limits<float>::quiet_NaN()));
    // The chain is built from the inside out, because each group takes ownership of its child.
    // With g99 innermost and g0 outermost that makes 100 groups.
    auto deepest = std::make_unique<juce::AudioProcessorParameterGroup>("g99", "", "|");
    deepest->addChild(Parameter("Deep", std::numeric_limits<float>::infinity()));
    for (int depth = 98; depth >= 0; --depth)
    {
        auto outer = std::make_unique<juce::AudioProcessorParameterGroup>("g" + juce::String(depth),
                                                                          Bytes(random, depth * 100), "|");
        outer->addChild(std::move(deepest));
        deepest = std::move(outer);
    }
    plugin.addHostedParameterGroup(std::move(deepest));
}
}
using namespace hostile_plugin_panels_test;

TEST(HostilePluginPanels, NamesValuesAndTreesOfAnyKindGiveBoundedValidTextAndNoCrash)
{
    PanelAPI api;
    // Declared before the module, which gets only a pointer to it, so the plug-in is destroyed
    // after the module.
    RecordingPlugin plugin(2);
    MakeHostile(plugin);
    ExternalVSTModule module(api, &plugin, 2, 2, true, true, LoadData {});
    Publish(api);
    ExternalVSTModule::ProgramSelector& programs = module.Programs();
    ASSERT_EQ(programs.GetNumItems(), ExternalVSTModule::kMaxPrograms);
    // Runs one step past both ends of the list: the index -1 and the index equal to the item count
    // must also give a valid text.
    for (int i = -1; i <= programs.GetNumItems(); ++i)
    {
        const std::string name = programs.GetItemName(i);
        // The bound counts characters. A name may take more bytes than that, so the text is
        // decoded before it is measured.
        EXPECT_LE(juce::String::fromUTF8(name.c_str()).length(), ExternalVSTModule::kProgramNameLength) << i;
        EXPECT_TRUE(ValidText(name)) << i;
    }
    PanelFrames frames(api);
    for (int f = 0; f < 3; ++f)
        frames.Draw(module);

    module.OpenAssignmentPage(0, frames.page);
    frames.page.CollectClosedViews();
    auto* page = dynamic_cast<ExternalVSTModule::ParameterSelectorView*>(frames.page.GetView(0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->NumItems(0), 2);
    // 5000 and not 5001: the parameter at the bottom of the group chain belongs to its own group
    // and is not listed at the top level.
    EXPECT_EQ(page->NumItems(1), 5000);
    std::vector<KeyEvent> keys;
    MouseState mouse;
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(page->Update(Sprite(1000, 700), mouse, keys));
    // 0, 1 and 2 cover the three kinds of name, and 4999, the last index, is again a long one
    // (4999 % 3 is 1).
    for (int i : { 0, 1, 2, 4999 })
    {
        EXPECT_FALSE(page->ItemChosen(i, 1));
        const std::string label = module.KnobLabel(0);
        EXPECT_LE(juce::String::fromUTF8(label.c_str()).length(), 10) << i;
        EXPECT_TRUE(ValidText(label)) << i;
        const double value = api.GetRenderModulations(0)[10].Value();
        // Both comparisons are false for NaN, so a value passed through unchanged would fail here
        // too.
        EXPECT_TRUE(value >= 0.0 && value <= 1.0) << "a NaN value is a plain 0, " << i;
    }
    // Whatever the names held, the patch text keeps the knob: saved and read back, the same label.
    module.AssignParameter(1, 3, "Say \"hi\"\n}", 0.5f);
    // Knob 0 now takes a name of random bytes, while knob 1 has just been given one with quotes, a
    // line end and a closing brace, characters that mean something in the patch text.
    page->ItemChosen(2, 1);
    plugin.state.replaceAll("state", 5);
    ByteBuffer saved;
    ASSERT_TRUE(module.Save(saved, nullptr));
    const StateText text(note_tests::Text(saved));
    RecordingPlugin again(2);
    // A second module over a second plug-in reads the text, so whatever matches below must have
    // come through the saved patch.
    ExternalVSTModule reloaded(api, &again, 2, 2, true, true, text.Data());
    EXPECT_EQ(reloaded.KnobLabel(0), module.KnobLabel(0));
    EXPECT_EQ(reloaded.Binding(1), 3);
    EXPECT_EQ(reloaded.KnobLabel(1), module.KnobLabel(1));
    EXPECT_EQ(again.state.toString(), "state") << "the plug-in's state after the knobs is read";
    EXPECT_EQ(reloaded.Processor().bendRange.load(), 48) << "the keys after the labels are read";

    // Down the chain to the deepest group: each level lists only its own.
    EXPECT_TRUE(page->ItemChosen(1, 0));
    // The outermost group holds nothing but the next group, so its parameter column is empty.
    EXPECT_EQ(page->NumItems(1), 0);

    // Knob turns for indexes the plug-in does not have are dropped at delivery.
    EXPECT_TRUE(module.PushKnobChange(7000, 0.5f));
    // Both pushes are accepted, as the queue does not check the index. The block below delivers
    // them, and that is where they must be dropped.
    EXPECT_TRUE(module.PushKnobChange(-5, 0.5f));
    ::FrameSource source;
    RunBlock(module, source);
}

TEST(HostilePluginPanels, AmpExtensionAnswersOfAnyLengthAndNumberMarkOnlyWholeTenByteMessages)
{
    PanelAPI api;
    RecordingPlugin plugin(2, "Halvard AMP");
    RemoteVSTModule module(api, &plugin, 2, 2, true, LoadData {});
    Publish(api);
    PanelFrames frames(api);
    ::FrameSource source;
    std::minstd_rand random(7);
    for (int round = 0; round < 20; ++round)
    {
        plugin.answer.clear();
        // Counts the answers that could be a point, as an upper limit for what the module may
        // mark.
        int whole = 0;
        const int count = int(random() % 600);
        for (int i = 0; i < count; ++i)
        {
            const int length = 1 + int(random() % 40);
            std::vector<uint8_t> m(static_cast<size_t>(length));
            for (auto& b : m)
                b = uint8_t(random());
            // About half of the messages get proper start and end bytes. Purely random bytes would
            // hardly ever form a whole message.
            if (length >= 2 && random() % 2 == 0)
                m.front() = 0xF0, m.back() = 0xF7;
            for (size_t b = 1; b + 1 < m.size() && m.front() == 0xF0; ++b)
                m[b] &= 0x7F; // a system-exclusive body holds data bytes only
            // F0, ten data bytes and F7 make 12 bytes in all.
            whole += length == 12 && m.front() == 0xF0 && m.back() == 0xF7 ? 1 : 0;
            plugin.answer.push_back(std::move(m));
        }
        RunBlock(module, source);
        // Drawn after each block, so the panel has to cope with the points that block left behind.
        frames.Draw(module);
        const auto& points = module.Points();
        EXPECT_LE(points.count, RemoteVSTModule::kMaxPoints);
        // Both limits hold at once: a round with more whole answers than kMaxPoints is cut by the
        // first, the others are bounded by the second.
        EXPECT_LE(points.count, whole) << round;
        for (int i = 0; i < points.count; ++i)
            EXPECT_TRUE(points.points[i].x <= 127 && points.points[i].y <= 127);
    }
}
