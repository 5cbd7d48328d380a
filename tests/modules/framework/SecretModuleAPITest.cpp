/*
 * Drives a SecretModuleAPI that owns slot 12 on top of a fake host, and reads back what it stores
 * itself and what it passes on. Every test gets a fresh fixture, so the texture pool, the draw
 * list and the raw voices start unused. The image test writes strips under the temporary home and
 * loads them back, including cut and damaged ones. The voice tests keep to one order: prepare
 * once, then restart, set and render for each block, because a voice's fade depends on what the
 * block before it left.
 */
#include "FakeModuleAPI.h"
#include "TemporaryHomeEnvironment.h"

#include "modules/framework/SecretModuleAPI.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct SlotApiFixture : ::testing::Test
{
    // Declared before api, which takes it in its initialiser: members are built in this order and
    // destroyed in reverse, so the host outlives the API that refers to it.
    FakeModuleAPI host;
    SecretModuleAPI api { host, 12 };
};

// For non-null textures made by this API: the cast's result is dereferenced without a check, which
// is why tests that expect null compare the raw pointer instead.
SecretTexture& AsTexture(Texture* t) { return *dynamic_cast<SecretTexture*>(t); }

// A 400 × 100 film strip written at test time; the red of each column is its x (mod 256).
juce::File WriteStrip(const juce::String& name)
{
    // The width splits into four frames of 100 columns, so frame 2 starts at x = 200. Full alpha
    // matters because JUCE keeps ARGB pixels premultiplied: any lower alpha would scale the red
    // that the test reads back.
    juce::Image image(juce::Image::ARGB, 400, 100, true);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            image.setPixelAt(x, y, juce::Colour(juce::uint8(x % 256), 0, 0, juce::uint8(255)));
    const auto file = TemporaryHomeEnvironment::Home().getChildFile(name);
    // A FileOutputStream opens an existing file at its end, so without this an older strip would
    // stay in front of the new one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    // The stream is destroyed on return and flushes what it still buffers, so the caller gets a
    // complete file.
    return file;
}
} // namespace

TEST_F(SlotApiFixture, ThePoolHandsOutEntriesFromSevenAndNothingPastTheLast)
{
    Texture* first = api.CreateTexture(SecretTexture::lit);
    EXPECT_EQ(first, api.GetPoolEntry(7));
    EXPECT_EQ(AsTexture(first).kind, SecretTexture::lit);
    EXPECT_EQ(api.CreateTexture(SecretTexture::bitmap), api.GetPoolEntry(8));
    EXPECT_EQ(api.GetPoolEntry(8)->kind, SecretTexture::bitmap);
    // Entries 7 and 8 are taken by now, so this uses up the rest of the pool and the next request
    // has to fail.
    for (int i = 9; i < SecretModuleAPI::kPoolSize; ++i)
        ASSERT_EQ(api.CreateTexture(1), api.GetPoolEntry(i)) << i;
    EXPECT_EQ(api.CreateTexture(1), nullptr);
    // The button factory draws on the same pool, so it gives null too once the pool is full.
    EXPECT_EQ(api.CreateButton("B", nullptr), nullptr);
    // With the pool full, null here means that the index lies outside it, not merely that the
    // entry is unused.
    EXPECT_EQ(api.GetPoolEntry(200), nullptr);
    EXPECT_EQ(api.GetPoolEntry(-1), nullptr);
}

TEST_F(SlotApiFixture, FactoriesMakeLitTexturesAndInvalidationMarksOnlyDrawnOnes)
{
    Texture* made[] = { api.CreateButton("B", nullptr),      api.CreateLabel("L", nullptr),
                        api.CreateIconButton("M0 0", 0, 0, 1, 1), api.CreateDarkButton("D", nullptr),
                        api.CreateLightButton("L", nullptr), api.CreateDisplay("C", &api.GetStyle(), false) };
    for (auto* t : made)
    {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(AsTexture(t).kind, SecretTexture::lit);
    }
    // The factories record their faces; a texture nobody drew into stays as it is.
    auto& drawn = AsTexture(made[0]);
    // Made but never drawn into, so it holds no commands for InvalidateTextures to mark.
    auto& blank = AsTexture(api.CreateTexture(SecretTexture::lit));
    for (auto* t : made)
        for (int layer = 0; layer < 3; ++layer)
            AsTexture(t).GetList(layer).changed = false;
    // The factories left their own changed flags, and the loop above cleared them on three layers,
    // so a flag seen from here on comes from this call.
    api.InvalidateTextures();
    for (auto* t : made)
        EXPECT_TRUE(AsTexture(t).GetList(0).changed);
    EXPECT_TRUE(blank.IsEmpty());
    EXPECT_FALSE(blank.GetList(0).changed);
    drawn.Clear();
    EXPECT_TRUE(drawn.IsEmpty());
}

TEST_F(SlotApiFixture, OwnSlotStandsInForSlotZero)
{
    EXPECT_EQ(api.GetHost(), 12);
    // The flags are stored on the host under slot 12 only. A widget registered for slot 0 can
    // carry the 5 only if the lookup used the API's own slot.
    host.SetParameterFlags(12, 3, 5);
    api.RegisterWidget(0, 3, Sprite(4, 4));
    ASSERT_EQ(api.GetWidgets().size(), 1u);
    EXPECT_EQ(api.GetWidgets()[0].host, 12);
    EXPECT_EQ(api.GetWidgets()[0].parameterFlags, 5);

    // The 5 does not come back: the focus reads as host 12, parameter 2.
    api.SetFocusParameter(5, 2);
    int focusHost = 0, focusParameter = 0;
    api.GetFocusParameter(focusHost, focusParameter);
    EXPECT_EQ(focusHost, 12);
    EXPECT_EQ(focusParameter, 2);

    api.SetParameterFlags(0, 4, 8);
    EXPECT_EQ(host.GetParameterFlags(12, 4), 8);
    // The share reads 0 for an ordinary index as well as for a large and a negative one, so
    // callers get a number in these cases rather than a failure.
    EXPECT_EQ(api.GetCounterShare(3), 0.0f);
    EXPECT_EQ(api.GetCounterShare(100), 0.0f);
    EXPECT_EQ(api.GetCounterShare(-1), 0.0f);
}

TEST_F(SlotApiFixture, SpritesLinesAndColour)
{
    const Sprite parent(200, 100);
    // Bounds are fractions of the parent, and a negative height reaches upwards: from 0.8 by -0.5
    // covers 0.3 to 0.8, the same area as the upright sprite. In a parent 100 high that is y = 30
    // and height 50.
    const Sprite flipped = api.MakeSprite(parent, Bounds { 0.0f, 0.8f, 1.0f, -0.5f }, 0.0f);
    const Sprite upright = api.MakeSprite(parent, Bounds { 0.0f, 0.3f, 1.0f, 0.5f }, 0.0f);
    EXPECT_FLOAT_EQ(flipped.yy, upright.yy);
    EXPECT_FLOAT_EQ(flipped.hh, upright.hh);
    EXPECT_FLOAT_EQ(upright.yy, 30.0f);
    EXPECT_FLOAT_EQ(upright.hh, 50.0f);

    EXPECT_EQ(api.GetColor(), Color(0xff000000));
    // The packed value is alpha, red, green, blue from the top byte down: 0x80 gives alpha 128 and
    // 0xff gives red 255.
    api.SetColor(0x80ff0000u);
    const CanvasColor c = api.GetColor();
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 128);

    const float points[4] = { 0.1f, 0.2f, 0.3f, 0.4f };
    // A count of 0 adds nothing, not even the parent quad that goes in front of a real line.
    api.DrawPointLine(parent, points, 0, 2.0f, 1.0f, 0.0f);
    EXPECT_TRUE(api.GetDrawList().empty());
    api.DrawPointLine(parent, points, 2, 2.0f, 1.0f, 0.0f);
    ASSERT_EQ(api.GetDrawList().size(), 2u);
    EXPECT_EQ(api.GetDrawList()[0].kind, Sprite::quad); // the parent first, in the current colour
    EXPECT_EQ(api.GetDrawList()[0].color, c);
    EXPECT_EQ(api.GetDrawList()[1].kind, Sprite::pointLine);
    // The command keeps the caller's pointer and not a copy, so the array has to live as long as
    // the draw list is in use.
    EXPECT_EQ(api.GetDrawList()[1].LinePoints(), points);
    EXPECT_EQ(api.GetDrawList()[1].LineCount(), 2);
    // The thickness asked for was 2, but the recorded one is held to at most 0.5.
    EXPECT_LE(api.GetDrawList()[1].LineThickness(), 0.5f);

    Texture* t = api.CreateTexture(SecretTexture::lit);
    // Drawing also tells the texture its size in pixels: half of the 200 × 100 parent each way is
    // 100 × 50.
    api.DrawSprite(parent, *t, Bounds { 0.0f, 0.0f, 0.5f, 0.5f }, 0.0f, 0.7f);
    EXPECT_EQ(api.GetDrawList().back().texture, t);
    EXPECT_FLOAT_EQ(api.GetDrawList().back().meter, 0.7f);
    EXPECT_EQ(AsTexture(t).pixelWidth, 100);
    EXPECT_EQ(AsTexture(t).pixelHeight, 50);
    api.ClearDrawList();
    EXPECT_TRUE(api.GetDrawList().empty());
}

TEST_F(SlotApiFixture, LoadTextureTakesOneFilmStripFrameAndRefusesBadFiles)
{
    const auto strip = WriteStrip("strip.png");
    // Frames count from 0, so frame 2 of 4 is the third one.
    Texture* frame = api.LoadTexture(strip.getFullPathName().toStdString(), 2, 4);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(AsTexture(frame).kind, SecretTexture::bitmap);
    EXPECT_EQ(AsTexture(frame).pixelWidth, 100);
    EXPECT_EQ(AsTexture(frame).pixelHeight, 100);
    // Columns 200 to 299 as one bitmap record, pixels as an ARGB image holds them (B, G, R, A).
    const DrawCommandList& pixels = AsTexture(frame).GetList(0);
    // A record is 9 bytes of header followed by 4 bytes per pixel without row padding, here 40009
    // bytes.
    ASSERT_EQ(pixels.GetLength(), 9 + 4 * 100 * 100);
    EXPECT_EQ(pixels.GetData()[0], DrawCommandList::opBitmap);
    const uint8_t* first = pixels.GetData() + 9;
    EXPECT_EQ(first[2], 200);
    EXPECT_EQ(first[3], 255);
    // Pixel 99 of the first row starts at byte 396 and its red is two further on. Column 299 wraps
    // to 43.
    EXPECT_EQ(first[4 * 99 + 2], 299 % 256);
    EXPECT_EQ(first[4 * 100 * 99 + 4 * 99 + 2], 299 % 256) << "the last row too";

    const std::string path = strip.getFullPathName().toStdString();
    // Refused in turn: no frames at all, an index equal to the count, and a negative index.
    EXPECT_EQ(api.LoadTexture(path, 0, 0), nullptr);
    EXPECT_EQ(api.LoadTexture(path, 4, 4), nullptr);
    EXPECT_EQ(api.LoadTexture(path, -1, 4), nullptr);
    EXPECT_EQ(api.LoadTexture(path, 0, 401), nullptr); // frames narrower than a pixel
    EXPECT_EQ(api.LoadTexture("no such image.png", 0, 1), nullptr);

    juce::MemoryBlock bytes;
    ASSERT_TRUE(strip.loadFileAsData(bytes));
    const auto truncated = TemporaryHomeEnvironment::Home().getChildFile("truncated.png");
    // The PNG signature and header chunk take 33 bytes, so 40 keep the size readable but leave no
    // pixel data.
    truncated.replaceWithData(bytes.getData(), 40);
    EXPECT_EQ(api.LoadTexture(truncated.getFullPathName().toStdString(), 0, 1), nullptr);

    // A header that declares an enormous image is refused before anything is decoded.
    auto* header = static_cast<uint8_t*>(bytes.getData());
    // The width is big-endian and starts at byte 16, after the 8-byte signature and the 8 bytes of
    // chunk length and type.
    header[16] = 0x00, header[17] = 0x01, header[18] = 0x00, header[19] = 0x00; // width 65536
    const auto oversized = TemporaryHomeEnvironment::Home().getChildFile("oversized.png");
    oversized.replaceWithData(bytes.getData(), bytes.getSize());
    EXPECT_EQ(api.LoadTexture(oversized.getFullPathName().toStdString(), 0, 1), nullptr);
    // JPEG and GIF strips load; cut short, they give null.
    juce::Image image(juce::Image::RGB, 300, 50, true);
    for (auto* format : std::initializer_list<juce::ImageFileFormat*> { new juce::JPEGImageFormat, new juce::GIFImageFormat })
    {
        // Takes ownership at once, so the format is also freed when the loop moves on for lack of
        // a writer.
        std::unique_ptr<juce::ImageFileFormat> owned(format);
        juce::MemoryOutputStream encoded;
        if (! owned->writeImageToStream(image, encoded))
            continue; // this format has no writer here
        const auto whole = TemporaryHomeEnvironment::Home().getChildFile("strip." + owned->getFormatName());
        whole.replaceWithData(encoded.getData(), encoded.getDataSize());
        Texture* t = api.LoadTexture(whole.getFullPathName().toStdString(), 1, 3);
        ASSERT_NE(t, nullptr) << owned->getFormatName();
        EXPECT_EQ(AsTexture(t).pixelWidth, 100);
        EXPECT_EQ(AsTexture(t).pixelHeight, 50);
        const auto cut = TemporaryHomeEnvironment::Home().getChildFile("cut." + owned->getFormatName());
        cut.replaceWithData(encoded.getData(), 30);
        EXPECT_EQ(api.LoadTexture(cut.getFullPathName().toStdString(), 0, 1), nullptr) << owned->getFormatName();
        // Cut anywhere, or with bytes changed, a file gives null or a frame, and never ends the program.
        for (size_t length = 3; length < encoded.getDataSize(); length += 37)
        {
            cut.replaceWithData(encoded.getData(), length);
            EXPECT_EQ(api.LoadTexture(cut.getFullPathName().toStdString(), 0, 1), nullptr) << length;
        }
        // The fixed seed gives the same damage on every run, so a failure can be repeated.
        juce::Random random(3);
        for (int i = 0; i < 300; ++i)
        {
            // A fresh copy each time keeps the damage to at most three bytes instead of letting it
            // pile up.
            juce::MemoryBlock changed(encoded.getData(), encoded.getDataSize());
            for (int k = 0; k < 3; ++k)
                changed[size_t(random.nextInt(int(changed.getSize())))] = char(random.nextInt(256));
            cut.replaceWithData(changed.getData(), changed.getSize());
            // A damaged file may still decode and take a pool entry, so loading stops once the
            // pool is full. The result is ignored because null and a frame are both acceptable.
            if (api.GetTextureCount() < SecretModuleAPI::kPoolSize)
                api.LoadTexture(cut.getFullPathName().toStdString(), 0, 1);
        }
    }
    // The same damage to a PNG: cut anywhere or with bytes changed, it never ends the program.
    ASSERT_TRUE(strip.loadFileAsData(bytes));
    // The bytes were read again from the strip just above, because the width field had been
    // overwritten for the oversized case.
    for (size_t length = 1; length < bytes.getSize(); length += 23)
    {
        truncated.replaceWithData(bytes.getData(), length);
        EXPECT_EQ(api.LoadTexture(truncated.getFullPathName().toStdString(), 0, 1), nullptr) << length;
    }
    juce::Random random(5);
    for (int i = 0; i < 300 && api.GetTextureCount() < SecretModuleAPI::kPoolSize; ++i)
    {
        juce::MemoryBlock changed(bytes);
        for (int k = 0; k < 2; ++k)
            changed[size_t(random.nextInt(int(changed.getSize())))] = char(random.nextInt(256));
        changed[1] = 'P'; // still taken for a PNG
        truncated.replaceWithData(changed.getData(), changed.getSize());
        api.LoadTexture(truncated.getFullPathName().toStdString(), 0, 1);
    }
    const auto text = TemporaryHomeEnvironment::Home().getChildFile("text.png");
    // The extension promises a PNG, but the content decides.
    text.replaceWithText("not an image");
    EXPECT_EQ(api.LoadTexture(text.getFullPathName().toStdString(), 0, 1), nullptr);
}

TEST_F(SlotApiFixture, RawVoicesIgnoreBadArgumentsAndReportHighIndices)
{
    api.PrepareRawVoices(0, 44100.0);
    EXPECT_TRUE(api.HasRawVoices());
    api.RestartRawVoices(0);
    // In turn 39 Hz at a rate of 44100, a frequency just under the rate itself, and not-a-number.
    // The 0.01 used further down, 441 Hz, is accepted.
    const float ratios[] = { 39.0f / 44100.0f, 0.995f, std::nanf("") };
    for (float ratio : ratios)
    {
        api.SetRawVoice(3, ratio, 0.5f, 0.0f, true, true);
        EXPECT_FALSE(api.GetRawVoices().GetVoice(3).active) << ratio;
    }
    // Emptied so that the count below holds only what index 128 causes.
    host.logs.clear();
    api.SetRawVoice(128, 0.01f, 0.5f, 0.0f, true, true);
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0], "RAW voice higher than 127");
    api.SetRawVoice(-1, 0.01f, 0.5f, 0.0f, true, true); // ignored without a word
    EXPECT_EQ(host.logs.size(), 1u);
    api.SetRawVoice(127, 0.01f, 0.5f, 0.0f, true, true);
    EXPECT_TRUE(api.GetRawVoices().GetVoice(127).active);
}

TEST_F(SlotApiFixture, ARawVoiceRampsInThenFadesLinearlyOverTheNextBlock)
{
    constexpr int n = 128;
    constexpr double twoPi = 6.283185307179586;
    api.PrepareRawVoices(0, 44100.0);
    StereoBlock block {};
    block.count = n;

    // Renders one block and checks the left lane against a straight-line amplitude.
    auto renderAndCheck = [&](bool set) -> RawVoiceBank::Voice {
        api.RestartRawVoices(0);
        if (set)
            api.SetRawVoice(0, 0.01f, 0.5f, 0.0f, true, true);
        // A copy taken before rendering, since rendering moves the phase on and the expected
        // samples must start from the old one.
        const auto before = api.GetRawVoices().GetVoice(0);
        // A voice that was not set can still hold its last level, so its target has to be forced
        // to 0.
        const float to = set ? before.levelA : 0.0f;
        api.RenderRawVoices(&block, nullptr, nullptr, nullptr, nullptr);
        double phase = before.phaseA;
        for (int j = 0; j < n; ++j)
        {
            // Sample 64 of 128 is halfway between the levels and sample 127 is one step short of
            // the target, which the first sample of the next block reaches.
            const double amp = before.previousLevelA + (to - before.previousLevelA) * double(j) / n;
            const double expected = amp * std::sin(twoPi * phase);
            if (std::fabs(block.left[j] - expected) > 1e-5)
            {
                // Stops at the first wrong sample, so a bad block reports one line and not up to
                // 128.
                ADD_FAILURE() << "sample " << j << ": " << block.left[j] << " instead of " << expected;
                break;
            }
            phase += before.frequencyA;
        }
        return before;
    };
    const auto first = renderAndCheck(true); // from silence: a ramp up from 0
    EXPECT_EQ(first.previousLevelA, 0.0f);
    EXPECT_GT(first.levelA, 0.0f);
    const auto second = renderAndCheck(false); // not set again: down to 0 within the block
    EXPECT_EQ(second.previousLevelA, first.levelA);

    api.RestartRawVoices(0);
    // The block still holds the fade from the last call, so the zeros below show that rendering
    // without a sounding voice clears it.
    api.RenderRawVoices(&block, nullptr, nullptr, nullptr, nullptr);
    for (int j = 0; j < kMaxSignalSamples; ++j)
        ASSERT_EQ(block.left[j], 0.0f) << j;
    // RestartRawVoices has run three times by now, so this field does not count those calls.
    EXPECT_EQ(api.GetRawVoices().GetVoice(0).restartCount, 1);
}
