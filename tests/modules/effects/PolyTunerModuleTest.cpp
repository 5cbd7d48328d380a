/*
 * Checks the tuner by playing hand-made voice frames through it and reading back what it asks its
 * host to draw. A test fills the shared frame with Sound, hands it over with Process and renders
 * with Draw, while the host records the results. Process has to come between the other two,
 * because the panel shows the voices of the last block the tuner accepted and not the frame as it
 * stands. Expected heights follow one rule, y = 0.7 - 0.7 * (pitch - 40) / 64.
 */
#include "EffectTestRig.h"

#include "modules/effects/PolyTunerModule.h"
#include "modules/effects/PolyTunerProcessor.h"
#include "render/MouseState.h"
#include "render/SecretTexture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Records the tuner's lines, colours, labels and sprites.
struct RecordingTunerHost : effect_tests::SlotHost
{
    struct Line
    {
        float x0, y0, x1, y1, thickness;
    };
    void DrawLine(const Sprite&, const float* p, int count, float thickness, float, float, bool) override
    {
        // p holds x, y pairs. Only a stroke of two points fits a Line, so longer polylines are
        // left out and the line counts in the tests mean voices.
        if (count == 2)
            lines.push_back({ p[0], p[1], p[2], p[3], thickness });
    }
    void SetColor(uint32_t argb) override { colours.push_back(argb); }
    void SetColor(CanvasColor c) override { lineColours.push_back(c); }
    Texture* CreateTexture(int kind) override
    {
        textures.push_back(std::make_unique<SecretTexture>());
        textures.back()->kind = kind;
        // The host keeps ownership and the caller gets a plain pointer. Since the vector holds
        // pointers, it can grow without moving a texture that was handed out before.
        return textures.back().get();
    }
    // 40 to 103 inclusive is 64 semitones, which gives the 40 and the 64 in the expected heights.
    // Changing the range moves them all.
    TrackingRange GetTrackingRange() override { return { 40, 103 }; }

    std::vector<Line> lines;
    std::vector<uint32_t> colours;
    std::vector<CanvasColor> lineColours;
    std::vector<std::unique_ptr<SecretTexture>> textures;
};

struct PolyTunerFixture : ::testing::Test
{
    // Declared before the module, which is built on it and so has to be destroyed first.
    RecordingTunerHost host;
    PolyTunerModule module { host };
    VoderirFrame frame;
    alignas(64) unsigned char pageStorage[64] = {};

    void Sound(std::initializer_list<float> pitches)
    {
        frame.voices.Clear();
        // The id counts up from 1001 with the voices already in the frame, and the note is the
        // pitch rounded half up: 63.5 becomes 64, 64.25 becomes 64.
        for (float p : pitches)
            frame.voices.AddVoice(VoderirFrame::Voice(1001 + frame.voices.numVoices, int(p + 0.5f), 90.0f, p, false, 0));
    }
    const VoderirFrame* Process(int samples = 128)
    {
        SignalBuffer audio(128);
        audio.AsStereo();
        audio.count = samples; // the player's buffers stop at 256; a longer count is a host's block
        return module.ProcessAudio(audio, &frame);
    }
    void Draw()
    {
        // The records are emptied first so that they hold one drawing only. Sprites and textures
        // are not emptied; the tests that need them look at the last one.
        host.lines.clear();
        host.colours.clear();
        host.lineColours.clear();
        MouseState mouse;
        module.DrawControls(Sprite(200, 300), mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    }
};
}

TEST_F(PolyTunerFixture, LinesFollowPitchAndThicknessGrowsWithMistuning)
{
    Sound({ 64.0f, 64.25f, 40.0f, 104.0f, 63.5f });
    EXPECT_EQ(Process(), &frame);
    Draw();
    struct Expected
    {
        float y, thickness;
    };
    // Pitch 64 lies 24 of 64 semitones up: 0.7 - 0.7 * 24 / 64 = 0.4375. Thickness is the distance
    // to the nearest semitone over 3, plus 0.005, so 64.25 gives 0.25 / 3 + 0.005 = 0.0883333 and
    // a pitch in tune gives 0.005. Pitch 104, one above the range, lands exactly on y = 0.
    const Expected expected[] = {
        { 0.4375f, 0.005f }, { 0.7f - 0.7f * 24.25f / 64.0f, 0.0883333f }, { 0.7f, 0.005f }, { 0.0f, 0.005f },
        { 0.7f - 0.7f * 23.5f / 64.0f, 0.5f / 3.0f + 0.005f },
    };
    ASSERT_EQ(host.lines.size(), 5u);
    const float pitches[] = { 64.0f, 64.25f, 40.0f, 104.0f, 63.5f };
    ASSERT_EQ(host.lineColours.size(), 5u) << "each line in its pitch's colour";
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(host.lineColours[i], PitchToColor(pitches[i], 0.5f, 1.0f)) << i;
        const auto& l = host.lines[i];
        EXPECT_EQ(l.x0, 0.0f);
        EXPECT_EQ(l.x1, 1.0f);
        EXPECT_NEAR(l.y0, expected[i].y, 1e-5f) << i;
        EXPECT_EQ(l.y0, l.y1);
        EXPECT_NEAR(l.thickness, expected[i].thickness, 1e-5f) << i;
    }
    // The last packed colour set is the notice's, with alpha 0x80 over red 0x80, green 0x60 and
    // blue 0x22.
    EXPECT_EQ(host.colours.back(), 0x80806022u);
    ASSERT_FALSE(host.sprites.empty());
    const Sprite notice = host.sprites.back();
    // The notice's text lies in its colour layer and, so that the amber sprite colour shows, in
    // its light layer.
    ASSERT_FALSE(host.textures.empty());
    const SecretTexture* texture = host.textures.back().get(); // made last, after the base's
    EXPECT_TRUE(texture->colourList.FindText("UNDER CONSTRUCTION!"));
    EXPECT_TRUE(texture->lightList.FindText("UNDER CONSTRUCTION!"));
    const Sprite panel(200, 300);
    const Sprite place = panel.SubSprite(Bounds { 0.05f, 0.83f, 0.9f, 0.11f });
    EXPECT_EQ(notice.xx, place.xx);
    EXPECT_EQ(notice.yy, place.yy);
    EXPECT_EQ(notice.ww, place.ww);
    EXPECT_EQ(notice.hh, place.hh);
}

TEST_F(PolyTunerFixture, SevenVoicesDrawSixNoneDrawNothingAndLongBlocksAreIgnored)
{
    Sound({ 40, 45, 50, 55, 59, 64, 69 });
    Process();
    Draw();
    // Drawing stops at six voices, while the voice count still reports all seven.
    EXPECT_EQ(host.lines.size(), 6u);
    EXPECT_EQ(module.GetVoiceCount(), 7);

    Sound({ 52.0f });
    EXPECT_EQ(Process(257), nullptr); // the frame passes on untouched; the tuner keeps the last one
    Draw();
    // Sound has already cut the shared frame to one voice, so six lines here show that the tuner
    // draws from a copy of its own.
    EXPECT_EQ(host.lines.size(), 6u);
    EXPECT_EQ(Process(256), &frame);
    Draw();
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_NEAR(host.lines[0].y0, 0.7f - 0.7f * 12.0f / 64.0f, 1e-6f);

    Sound({});
    Process();
    Draw();
    EXPECT_TRUE(host.lines.empty());
}

TEST_F(PolyTunerFixture, AudioPassesUntouchedAndUnusablePitchesDrawNoLine)
{
    Sound({ std::nanf(""), INFINITY, 60.0f });
    frame.voices.numVoices = 1000; // a foreign frame's count
    SignalBuffer audio(128);
    StereoBlock* s = audio.AsStereo();
    for (int i = 0; i < 128; ++i)
        s->left[i] = s->right[i] = 0.25f * float(i % 7);
    // Called directly and not through Process, because the samples have to be looked at
    // afterwards.
    module.ProcessAudio(audio, &frame);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(audio.AsStereo()->left[i], 0.25f * float(i % 7));
    Draw();
    // The limit of six applies to the voices looked at, not to the lines drawn: NaN and infinity
    // use up two places, which leaves four lines.
    ASSERT_EQ(host.lines.size(), 4u); // 60 and three empty voices at pitch 0
    EXPECT_NEAR(host.lines[0].y0, 0.7f - 0.7f * 20.0f / 64.0f, 1e-6f);
    // The count of 1000 is cut to 16 when the frame is taken in.
    EXPECT_EQ(module.GetVoiceCount(), 16);
}

TEST_F(PolyTunerFixture, FacesAndProcessor)
{
    EXPECT_EQ(module.GetCategory(), 8);
    const auto sw = module.Describe(1, true);
    ASSERT_TRUE(sw.has_value());
    EXPECT_EQ(sw->caption, "P");
    EXPECT_TRUE(sw->focused);
    // Index 0 is the value face and 1 the switch; from 2 on there is no face, so Describe returns
    // an empty optional and DrawParameter records nothing.
    EXPECT_EQ(module.Describe(0, false)->text, "...");
    EXPECT_FALSE(module.Describe(2, false).has_value());

    // The faces are recorded: the lettered switch and the value face with its "...".
    SecretTexture face;
    module.DrawParameter(0, &face, false);
    EXPECT_TRUE(face.colourList.FindText("..."));
    SecretTexture letter;
    module.DrawParameter(1, &letter, true);
    EXPECT_FALSE(letter.IsEmpty());
    SecretTexture none;
    module.DrawParameter(2, &none, false);
    EXPECT_TRUE(none.IsEmpty());

    PolyTunerProcessor processor(host, 11);
    EXPECT_EQ(std::string(processor.GetName()), "Poly Tuner");
    ByteBuffer writer;
    EXPECT_FALSE(processor.Module().Save(writer, nullptr)); // nothing is kept in a patch
}
