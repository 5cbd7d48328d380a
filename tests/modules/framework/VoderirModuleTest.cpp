/*
 * Checks what a VoderirModule does by itself and through small subclasses, covering frames passed
 * through, state loading, change detection, parameter faces, raw audio, drawing, and parameters
 * written to and read from text. Each test builds its module on an api that ties a fake host to
 * one slot. The module and the test share that slot's row of modulation descriptors, so a test
 * sets a descriptor and asks the module about it, or calls the module and reads the descriptor
 * back. Connections and asserts are read from the host, draw calls and widgets from the api.
 */
#include "FakeModuleAPI.h"
#include "TestModule.h"

#include "app/TreeTextReader.h"
#include "modules/framework/SecretModuleAPI.h"
#include "render/MouseState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// A module that overrides nothing.
class PlainModule : public VoderirModule
{
public:
    // The 2 is the category that GetCategory hands back.
    explicit PlainModule(ModuleAPI& api) : VoderirModule(api, 2) {}
    using VoderirModule::DrawControls;
};

// Doubles every sample it is given, so processed blocks can be told from untouched ones.
class DoublingModule : public VoderirModule
{
public:
    explicit DoublingModule(ModuleAPI& api) : VoderirModule(api, 1) {}
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        ++calls;
        audio.ApplyGain(2.0f);
        return frame;
    }
    // Counts the blocks handed to ProcessAudio, which shows how ProcessRawAudio cuts up its input.
    int calls = 0;
};

// Member order matters: api is built from host, and edit points into a row that host hands out, so
// host has to be declared first. GoogleTest builds a new fixture for each test, so descriptors and
// connections don't carry over from one test to the next.
struct ModuleFixture : ::testing::Test
{
    static constexpr int kSlot = 7;
    FakeModuleAPI host;
    SecretModuleAPI api { host, kSlot };
    ModulationDesc* edit = host.GetRenderModulations(kSlot);

    // The caller owns the returned tree and has to keep it while a LoadData or a node pointer
    // still refers to it.
    std::unique_ptr<TreeTextNode> Parse(const std::string& text)
    {
        return TreeTextReader::ParseText(text.c_str(), text.size());
    }
    // The indenter leaves each value's indentation behind it; the lines are compared without it.
    static std::string WithoutTrailingSpaces(const std::string& text)
    {
        std::string out;
        for (char c : text)
        {
            // Spaces are dropped only when a newline follows, so "gain : 0.33  \n" becomes "gain :
            // 0.33\n", while spaces at the very end of a text without a newline stay.
            if (c == '\n')
                while (!out.empty() && out.back() == ' ')
                    out.pop_back();
            out += c;
        }
        return out;
    }
    std::string Written(TestModule& m, const std::string& key, int i)
    {
        ByteBuffer writer;
        m.WriteParameter(writer, key, i);
        return writer.ToIndentedText();
    }
};
}

TEST_F(ModuleFixture, AModuleThatOverridesNothingPassesItsFramesThrough)
{
    PlainModule m(api);
    VoderirFrame frame;
    SignalBuffer audio(128);
    // The addresses are compared, so handing back an equal copy of the frame would not pass.
    EXPECT_EQ(m.ProcessFrame(&frame), &frame);
    EXPECT_EQ(m.ProcessAudio(audio, &frame), &frame);
    // With nothing overridden the answer is the opposite of the argument.
    EXPECT_TRUE(m.ShouldProcess(false));
    EXPECT_FALSE(m.ShouldProcess(true));
    EXPECT_FALSE(m.IsSwitchedOff());
    EXPECT_EQ(m.GetCategory(), 2);
    EXPECT_EQ(m.GetModulations(), edit);                            // its own slot's row
    EXPECT_EQ(m.GetProcessModulations(), host.GetProcessModulations(kSlot));
    EXPECT_EQ(m.Apperance().width, 2.0f);
    EXPECT_EQ(m.Apperance().colour.a, 255);
    EXPECT_EQ(&m.Style(), &host.style);

    // The refusal shows up twice: as the returned message, compared letter by letter, and as one
    // false condition recorded by the host.
    EXPECT_EQ(m.LoadResource("/x.wav"), "Module dont take resources");
    ASSERT_EQ(host.asserts.size(), 1u);
    EXPECT_FALSE(host.asserts[0]);
    audio.Clear();
}

TEST_F(ModuleFixture, ConstructionRestoresFromTheTreeElseFromTheBytes)
{
    const float gain = 0.25f;
    // The range only points at the four bytes of gain, so gain has to outlive the modules built
    // from it.
    const ByteRange bytes { reinterpret_cast<const uint8_t*>(&gain), reinterpret_cast<const uint8_t*>(&gain) + 4 };
    auto tree = Parse("state : {\ngain : 0.75\nframes : 3\n}");
    // This tree has frames but no gain, which is enough to make Load fail and send the constructor
    // to the bytes.
    auto noGain = Parse("state : {\nframes : 3\n}");

    TestModule fromTree(api, LoadData { tree.get(), &bytes });
    EXPECT_EQ(fromTree.loads, 1);
    EXPECT_EQ(fromTree.binaryLoads, 0);
    EXPECT_FLOAT_EQ(edit[TestModule::kGain].scale, 0.75f);
    EXPECT_EQ(fromTree.framesSeen, 3);

    TestModule fallback(api, LoadData { noGain.get(), &bytes }); // the tree's Load fails
    EXPECT_EQ(fallback.binaryLoads, 1);
    EXPECT_FLOAT_EQ(edit[TestModule::kGain].scale, 0.25f);

    // The row still holds 0.25 from the module before, so reading 0.5 shows that the constructor
    // writes its default even when there is nothing to load.
    TestModule fresh(api, LoadData {});
    EXPECT_EQ(fresh.loads + fresh.binaryLoads, 0);
    EXPECT_FLOAT_EQ(edit[TestModule::kGain].scale, 0.5f); // the constructor's default stays
}

TEST_F(ModuleFixture, ParameterChangeDetection)
{
    TestModule m(api, LoadData {});
    // Stored copies start as plain values of 1.0: a parameter set to anything else counts as changed.
    EXPECT_TRUE(m.ParameterChanged(TestModule::kGain));
    // This equals the initial stored copy, so the parameter counts as unchanged.
    edit[4].SetValue(1.0);
    EXPECT_FALSE(m.ParameterChanged(4));

    // Makes every stored copy match its descriptor, so each edit below is the only difference the
    // module can find.
    for (int i = 0; i < VoderirModule::kNumParameters; ++i)
        m.StoredCopy(i) = edit[i];
    EXPECT_FALSE(m.ParameterChanged(TestModule::kGain));

    // Even a step this small counts, so the comparison is finer than the two digits a parameter
    // shows as text.
    edit[3].low += 1e-6f;
    EXPECT_TRUE(m.ParameterChanged(3));
    ModulationDesc other;
    edit[5].cableSource = &other; // the source pointer alone is no visible change
    EXPECT_FALSE(m.ParameterChanged(5));
    // NaN is unequal to everything, itself included, so it has to be reported as a change.
    edit[6].time3 = std::nanf("");
    EXPECT_TRUE(m.ParameterChanged(6));
    edit[8].kind = ModulationDesc::SINE;
    EXPECT_TRUE(m.ParameterChanged(8));

    // Both sides become controllers first, otherwise the difference in kind alone would count as a
    // change.
    m.StoredCopy(9) = ModulationDesc(ModulationDesc::CONTROLLER);
    edit[9] = ModulationDesc(ModulationDesc::CONTROLLER);
    edit[9].scale = 0.9f; // not what a controller descriptor is compared by
    EXPECT_FALSE(m.ParameterChanged(9));
    edit[9].controllerFlag[0] = 1;
    EXPECT_TRUE(m.ParameterChanged(9));
    // Indices outside the module's parameters answer false.
    EXPECT_FALSE(m.ParameterChanged(-1));
    EXPECT_FALSE(m.ParameterChanged(100));
}

TEST_F(ModuleFixture, ParameterFacesShowSwitchesValuesAndCables)
{
    TestModule m(api, LoadData {});
    // Shown as a rounded percentage: 0.456 is 45.6, which gives "46", where cutting off would give
    // "45".
    edit[3].SetValue(0.456);
    auto face = m.DescribeParameter(3, true);
    EXPECT_EQ(face.kind, VoderirModule::ParameterFace::valueLabel);
    EXPECT_EQ(face.text, "46");
    EXPECT_TRUE(face.focused);
    EXPECT_FLOAT_EQ(face.highest, 0.456f);
    EXPECT_EQ(m.DescribeParameter(0, false).kind, VoderirModule::ParameterFace::powerSwitch);
    EXPECT_EQ(m.DescribeParameter(1, false).kind, VoderirModule::ParameterFace::syncSwitch);
    EXPECT_EQ(m.DescribeParameter(8, false).kind, VoderirModule::ParameterFace::knobLabel);
    edit[4] = ModulationDesc(ModulationDesc::CABLE);
    EXPECT_EQ(m.DescribeParameter(4, false).kind, VoderirModule::ParameterFace::knobLabel);

    auto knob = m.DescribeKnob(3, false, "RATE");
    EXPECT_EQ(knob.caption, "RATE");
    EXPECT_EQ(knob.text, "46");
    // The knob's highest is the full 1.0, while the face of the same parameter above stops at its
    // value, 0.456.
    EXPECT_EQ(knob.highest, 1.0f);
}

TEST_F(ModuleFixture, ProcessRawAudioWorksOnWholeBlocksInPlace)
{
    DoublingModule m(api);
    // Blocks are 256 samples long: 600 holds two of them, so 512 samples are doubled and the last
    // 88 stay at 0.25.
    std::vector<float> samples(600, 0.25f);
    m.ProcessRawAudio(samples.data(), 600);
    EXPECT_EQ(m.calls, 2);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(samples[size_t(i)], 0.5f) << i;
    for (int i = 512; i < 600; ++i)
        ASSERT_EQ(samples[size_t(i)], 0.25f) << i;

    // One sample short of a block, so ProcessAudio isn't called and the count stays at 2.
    std::vector<float> shortBlock(255, 0.25f);
    m.ProcessRawAudio(shortBlock.data(), 255);
    EXPECT_EQ(m.calls, 2);
}

TEST_F(ModuleFixture, ControlsDrawHeaderBodyAndTheStyleThreeSwitchLamp)
{
    TestModule m(api, LoadData {});
    Sprite parent(200, 100);
    MouseState mouse;
    alignas(64) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage); // never touched by the base

    m.switchStyle = 3;
    edit[7].SetValue(0.6);
    m.DrawControls(parent, mouse, page);
    EXPECT_EQ(m.GetSwitchLamp(), 1.0f);
    ASSERT_EQ(api.GetWidgets().size(), 1u);
    EXPECT_EQ(api.GetWidgets()[0].host, kSlot);
    EXPECT_EQ(api.GetWidgets()[0].parameter, 7);

    // Exactly 0.5 is still off, while 0.6 above lit the lamp.
    edit[7].SetValue(0.5);
    m.DrawControls(parent, mouse, page);
    EXPECT_EQ(m.GetSwitchLamp(), 0.0f);

    // Cleared so that the sizes and indices below belong to the next DrawControls call alone.
    api.ClearDrawList();
    m.switchStyle = 0;
    mouse.mx = 100;
    mouse.my = 5; // over the top tenth: the header is lit
    m.DrawControls(parent, mouse, page);
    ASSERT_EQ(api.GetDrawList().size(), 2u); // the header, then the body under it, both lit
    EXPECT_EQ(api.GetDrawList()[0].meter, 1.0f);
    EXPECT_FLOAT_EQ(api.GetDrawList()[0].hh, 22.0f);
    EXPECT_NE(api.GetDrawList()[0].texture, nullptr);
    EXPECT_EQ(api.GetDrawList()[1].meter, 1.0f);
    EXPECT_FLOAT_EQ(api.GetDrawList()[1].hh, 79.0f);
    EXPECT_NE(api.GetDrawList()[1].texture, api.GetDrawList()[0].texture);
    EXPECT_TRUE(api.GetWidgets().empty());

    m.PaintBackground("Test");
    EXPECT_EQ(api.GetInvalidations(), 1);
}

TEST_F(ModuleFixture, ParameterTextForValuesAndCables)
{
    TestModule m(api, LoadData {});
    edit[TestModule::kGain].SetValue(0.333);
    EXPECT_EQ(WithoutTrailingSpaces(Written(m, "gain", TestModule::kGain)), "gain : 0.33\n");

    ASSERT_TRUE(host.Connect(5, 2, kSlot, TestModule::kGain));
    // Kept with its trailing spaces, because this same text is parsed again below and the reader
    // has to accept what the writer produces.
    const std::string cable = Written(m, "gain", TestModule::kGain);
    EXPECT_EQ(WithoutTrailingSpaces(cable), "gain : Cable\n{\n   host : 5\n   parameter : 2\n}\n");

    // Reading those lines back connects slot 5, parameter 2 to the module's parameter.
    host.connections.clear();
    auto tree = Parse("state : {\n" + cable + "}");
    ASSERT_NE(tree, nullptr);
    const TreeTextNode* node = tree->FindChild("gain");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(m.ReadParameter(*node, 4, ModulationDesc(ModulationDesc::ZERO)));
    ASSERT_EQ(host.connections.size(), 1u);
    EXPECT_EQ(host.connections[0].srcHost, 5);
    EXPECT_EQ(host.connections[0].srcParameter, 2);
    EXPECT_EQ(host.connections[0].dstHost, kSlot);
    EXPECT_EQ(host.connections[0].dstParameter, 4);
}

TEST_F(ModuleFixture, ReadingParameters)
{
    TestModule m(api, LoadData {});
    // A number that is read takes over this default's kind and is clamped to 0..1, so "1.5" gives
    // a SINE descriptor with scale 1.0. A failed read leaves the ZERO descriptor at 0.9.
    const ModulationDesc sineDefault(ModulationDesc::SINE);
    // In rows that expect a connection, kind and scale are not compared. 1e30 is a large but valid
    // number and clamps to 1.0, whereas 1e999 is too large for a double and is refused like a
    // word.
    struct Case { const char* text; bool result; int kind; float scale; size_t connections; } cases[] = {
        { "p : 0.7", true, ModulationDesc::SINE, 0.7f, 0 },
        { "p : 1.5", true, ModulationDesc::SINE, 1.0f, 0 },
        { "p : 1e30", true, ModulationDesc::SINE, 1.0f, 0 },
        { "p : -2", true, ModulationDesc::SINE, 0.0f, 0 },
        // A value that is no number leaves the parameter as it was.
        { "p : abc", false, ModulationDesc::ZERO, 0.9f, 0 },
        { "p : nan", false, ModulationDesc::ZERO, 0.9f, 0 },
        { "p : \"0.4\"", false, ModulationDesc::ZERO, 0.9f, 0 },
        { "p : 1e999", false, ModulationDesc::ZERO, 0.9f, 0 },
        { "p : Word {\nhost : 1\nparameter : 2\n}", false, ModulationDesc::ZERO, 0.9f, 0 },
        { "p : Cable {\nhost : 1\nparameter : 2\n}", true, ModulationDesc::ZERO, 0.9f, 1 },
        { "p : Cable {\nhost : 1\n}", false, ModulationDesc::ZERO, 0.9f, 0 },
        { "p : {\nsource : {\nhost : 3\nparameter : 4\n}\n}", true, ModulationDesc::ZERO, 0.9f, 1 },
        { "p : {\nsource : {\nhost : -1\nparameter : 4\n}\n}", false, ModulationDesc::ZERO, 0.9f, 0 },
        // Cables only come from rack slots 0..99 and parameters 0..23.
        { "p : Cable {\nhost : 100\nparameter : 2\n}", false, ModulationDesc::ZERO, 0.9f, 0 },
        { "p : Cable {\nhost : 1\nparameter : 24\n}", false, ModulationDesc::ZERO, 0.9f, 0 },
    };
    for (const auto& c : cases)
    {
        // Every case starts from the same descriptor. The value is set second, since the
        // assignment replaces the whole descriptor.
        edit[5] = ModulationDesc(ModulationDesc::ZERO);
        edit[5].SetValue(0.9);
        host.connections.clear();
        auto tree = Parse(std::string("state : {\n") + c.text + "\n}");
        ASSERT_NE(tree, nullptr) << c.text;
        const TreeTextNode* node = tree->GetChild(0);
        ASSERT_NE(node, nullptr) << c.text;
        // The index decides which parameter is written; the node's own key, "p", plays no part.
        EXPECT_EQ(m.ReadParameter(*node, 5, sineDefault), c.result) << c.text;
        EXPECT_EQ(host.connections.size(), c.connections) << c.text;
        if (c.connections == 0)
        {
            EXPECT_EQ(edit[5].kind, c.kind) << c.text;
            EXPECT_FLOAT_EQ(edit[5].scale, c.scale) << c.text;
        }
    }
    auto tree = Parse("state : {\np : 0.5\n}");
    // The text is a valid number, so only the index, one past the last parameter 23, can cause the
    // refusal.
    EXPECT_FALSE(m.ReadParameter(*tree->GetChild(0), 24, sineDefault)); // not one of the module's parameters
}
