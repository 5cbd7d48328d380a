#include "DisplayTestHost.h"

#include "modules/effects/LatencyMeasureModule.h"
#include "modules/effects/LatencyMeasureProcessor.h"

#include "../../render/DrawRecordDump.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effect_tests;

namespace latency_measure_test
{
constexpr int kNewest = LatencyMeasureModule::kHistory - 1;

struct LatencyFixture : ::testing::Test
{
    DisplayTestHost host;
    LatencyMeasureModule module { host };
    VoderirFrame frame;
    const Sprite panel { 256, 300 };

    void Voice(float level)
    {
        frame.voices.Clear();
        VoderirFrame::Voice v(1001, 52, 90.0f, 52.0f, false, 0);
        v.SetLevel(level);
        frame.voices.AddVoice(v);
    }
    // One frame of a stereo block whose left channel holds sample at position 17.
    const VoderirFrame* Process(float sample, int count = 128)
    {
        SignalBuffer audio(128);
        StereoBlock* s = audio.AsStereo();
        s->count = audio.count = count;
        s->left[17] = sample;
        return module.ProcessAudio(audio, &frame);
    }
    void Draw(MouseState mouse)
    {
        host.Forget();
        module.DrawControls(panel, mouse, NoPage());
    }
};

TEST_F(LatencyFixture, TheCurvesTakeTheVoiceLevelAndTheBlockPeak)
{
    struct Case
    {
        const char* what;
        bool voice;
        float level, sample;
        int count;
        float voiceValue, peak;
    };
    const Case cases[] = {
        { "no voice", false, 0.0f, 0.25f, 128, 0.0f, 0.25f },
        { "level 127", true, 127.0f, 0.0f, 128, 0.5f, 0.0f },
        { "level 0.5 at the floor", true, 0.5f, -1.0f, 128, 0.5f / 127.0f, 1.0f },
        { "level 1 at the floor", true, 1.0f, 1.0f, 128, 0.5f / 127.0f, 1.0f },
        { "level 64", true, 64.0f, 0.5f, 128, 64.0f / 127.0f * 0.5f, 0.5f },
        { "a level that is no number", true, NAN, NAN, 128, 0.5f / 127.0f, 0.0f },
        { "an empty block", false, 0.0f, 0.7f, 0, 0.0f, 0.0f },
        { "the peak past the count", false, 0.0f, 0.7f, 17, 0.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.voice)
            Voice(c.level);
        else
            frame.voices.Clear();
        EXPECT_EQ(Process(c.sample, c.count), &frame);
        EXPECT_FLOAT_EQ(module.VoiceLevel(kNewest), c.voiceValue);
        EXPECT_FLOAT_EQ(module.AudioPeak(kNewest), c.peak);
    }
    // Oldest first: the entries moved down by one a frame.
    EXPECT_FLOAT_EQ(module.AudioPeak(kNewest - 7), 0.25f);
    EXPECT_FLOAT_EQ(module.VoiceLevel(kNewest - 6), 0.5f);
    EXPECT_EQ(module.AudioPeak(0), 0.0f);
}

TEST_F(LatencyFixture, TheCurvesShowTheNewest128FramesAndAClickPausesBoth)
{
    Voice(127.0f);
    for (int i = 0; i < 200; ++i)
        Process(float(i) / 256.0f);
    Draw(MouseState {});
    ASSERT_EQ(host.lines.size(), 2u);
    const auto& audio = host.lines[0];
    const auto& voice = host.lines[1];
    EXPECT_EQ(audio.colour, 0xffff0000u);
    EXPECT_EQ(voice.colour, 0xff0000ffu);
    for (const auto* l : { &audio, &voice })
    {
        EXPECT_TRUE(l->pointLine);
        EXPECT_FLOAT_EQ(l->thickness, 0.005f);
        ASSERT_EQ(l->values.size(), 128u);
        // Louder lies higher: a value v is drawn at 1 - v of the height.
        EXPECT_EQ(l->offset, 1.0f);
        EXPECT_EQ(l->scale, -1.0f);
    }
    EXPECT_FLOAT_EQ(audio.values[0], 72.0f / 256.0f);
    EXPECT_FLOAT_EQ(audio.values[127], 199.0f / 256.0f);
    EXPECT_FLOAT_EQ(voice.values[127], 0.5f);

    MouseState click = PointerAt(panel, 0.5f, 0.5f);
    click.click = 1;
    Draw(click);
    EXPECT_TRUE(module.IsPaused());
    frame.voices.Clear();
    Process(0.9f);
    EXPECT_FLOAT_EQ(module.AudioPeak(kNewest), 199.0f / 256.0f) << "both histories stand still";
    EXPECT_FLOAT_EQ(module.VoiceLevel(kNewest), 0.5f);
    MouseState outside = PointerAt(panel, 1.5f, 0.5f);
    outside.click = 1;
    Draw(outside);
    EXPECT_TRUE(module.IsPaused()) << "a click beside the panel is not the module's";
    Draw(click);
    EXPECT_FALSE(module.IsPaused());
    Process(0.9f);
    EXPECT_FLOAT_EQ(module.AudioPeak(kNewest), 0.9f);
    EXPECT_EQ(module.VoiceLevel(kNewest), 0.0f);
}

TEST_F(LatencyFixture, TheCursorSitsOnTheColumnUnderThePointer)
{
    struct Case
    {
        float x; // pixels from the panel's left edge (256 wide: 2 pixels a column)
        int column;
    };
    const Case cases[] = { { 0.0f, -1 }, { -3.0f, -1 }, { 0.5f, 0 }, { 1.0f, 1 }, { 100.0f, 50 },
                           { 255.0f, 127 }, { 400.0f, 127 } };
    for (const Case& c : cases)
        EXPECT_EQ(LatencyMeasureModule::CursorColumn(panel, panel.xx + c.x), c.column) << c.x;

    Draw(PointerAt(panel, 101.0f / 256.0f, 0.3f));
    const Sprite expected = panel.SubSprite(Bounds { 51.0f / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f });
    bool found = false;
    for (const Sprite& s : host.sprites)
        found = found || (s.xx == expected.xx && s.yy == expected.yy && s.ww == expected.ww && s.hh == expected.hh);
    EXPECT_TRUE(found) << "the cursor column 51 over the whole height";

    // The cursor's texture is a rectangle outline, painted once.
    ASSERT_FALSE(host.textures.empty());
    const std::string cursor = draw_record_dump::Text(host.textures.back()->colourList);
    EXPECT_NE(cursor.find("Rectangle 0 0 1 1"), std::string::npos) << cursor;
}

TEST_F(LatencyFixture, FacesBelow20ArePlainDiscsAndTheProcessorHasNoTitle)
{
    EXPECT_EQ(module.GetCategory(), 1);
    for (int i : { 0, 1, 7, 19 })
    {
        SecretTexture face;
        face.colourList.Text("old", 0, 0, 1, 1, 1, 0);
        module.DrawParameter(i, &face, i == 1);
        EXPECT_FALSE(face.colourList.FindText("old")) << i;
        EXPECT_EQ(draw_record_dump::Text(face.colourList), "SetColour 808080e6\nEllipse 0 0 1 1 0\n") << i;
        EXPECT_EQ(draw_record_dump::Text(face.lightList), "SetColour ffffffff\nEllipse 0 0 1 1 0\n") << i;
    }
    SecretTexture untouched;
    module.DrawParameter(20, &untouched, false);
    EXPECT_TRUE(untouched.IsEmpty());

    LatencyMeasureProcessor processor(host, 12);
    EXPECT_EQ(processor.GetName(), "Latency Measure");
    EXPECT_EQ(processor.GetDisplayNameText(), "");
    ByteBuffer writer;
    EXPECT_FALSE(processor.Module().Save(writer, nullptr)); // nothing is kept in a patch
}
} // namespace latency_measure_test
