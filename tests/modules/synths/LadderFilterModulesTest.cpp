// The two ladder filter modules in the rack: the ZAVE Filter's panel (three lit knobs, no header),
// its four saved parameters and their bad values, and both modules' audio steps without
// allocation and with every sample finite under hostile blocks and parameters.
#include "modules/effects/EffectTestRig.h"
#include "modules/framework/TexturedFakeAPI.h"
#include "modules/synths/LadderFilterProcessors.h"
#include "modules/synths/VALadderModule.h"
#include "modules/synths/WernerMoogModule.h"
#include "support/AllocationCounter.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace effect_tests;

namespace
{
constexpr int kSlot = 12;

// Textures that record, and every knob face drawn with its texture and meter.
class KnobRecordingAPI : public TexturedFakeAPI
{
public:
    struct Drawn
    {
        Texture* texture;
        float meter;
        Sprite sprite;
    };
    void DrawSprite(const Sprite& sprite, Texture* texture, float size, float meter) override
    {
        // Draws are kept in call order, so the panel test can pair each one with the widget of the
        // same index. Both overloads record first and then forward, which keeps the base class's
        // own records intact.
        drawn.push_back({ texture, meter, sprite });
        TexturedFakeAPI::DrawSprite(sprite, texture, size, meter);
    }
    void DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float size, float meter) override
    {
        drawn.push_back({ &texture, meter, parent });
        TexturedFakeAPI::DrawSprite(parent, texture, bounds, size, meter);
    }
    std::vector<Drawn> drawn;
};

void DrawPanel(VoderirModule& module, const Sprite& panel, MouseState mouse = {})
{
    alignas(64) unsigned char page[64] = {};
    module.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(page));
}

std::string Saved(VoderirModule& module)
{
    ByteBuffer writer;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns a string.
    EXPECT_TRUE(module.Save(writer, nullptr));
    return Text(writer);
}
}

TEST(ZaveFilterPanel, ThreeKnobsLitOnTheirOwnFacesWithoutHeaderBodyOrSwitch)
{
    KnobRecordingAPI api;
    WernerMoogModule module(api, LoadData {});
    EXPECT_EQ(module.GetCategory(), 1);
    module.PaintBackground("ZAVE Filter");
    EXPECT_EQ(api.invalidations, 0);
    EXPECT_TRUE(api.textures[0]->IsEmpty() && api.textures[1]->IsEmpty()) << "no header, no body";

    DrawPanel(module, Sprite(200, 300));
    std::vector<int> parameters;
    for (const WidgetRecord& w : api.widgets)
        parameters.push_back(w.parameter);
    // The order is drive (6), cutoff (0), damping (4), and the sprites below are named by it.
    // Resonance (2) is a saved parameter but gets no knob.
    EXPECT_EQ(parameters, (std::vector<int> { 6, 0, 4 }));
    ASSERT_EQ(api.drawn.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(api.drawn[k].texture, module.GetParameterTexture(parameters[k])) << parameters[k];
        EXPECT_EQ(api.drawn[k].meter, 1.0f);
    }
    const Sprite &drive = api.widgets[0].sprite, &cutoff = api.widgets[1].sprite, &damping = api.widgets[2].sprite;
    EXPECT_GT(drive.ww, cutoff.ww);
    EXPECT_LE(drive.yy + drive.hh, cutoff.yy) << "drive above";
    EXPECT_LT(cutoff.xx + cutoff.ww, damping.xx) << "cutoff left, damping right";
    EXPECT_NEAR(drive.xx + drive.ww / 2.0f, 100.0f, 1.0f) << "drive in the middle";
    EXPECT_EQ(cutoff.yy, damping.yy);

    // Every face is a value label captioned "..." without value text.
    api.GetRenderModulations(0)[0].SetValue(0.37);
    for (int i = 0; i < VoderirModule::kNumParameters; ++i)
    {
        Texture* t = module.GetParameterTexture(i);
        // Cleared first, so the caption found afterwards can only come from this draw.
        t->Clear();
        module.DrawParameter(i, t, i == 0);
        EXPECT_TRUE(t->ContainsText("...")) << i;
    }
    // Textures 0 and 1 are the header and the body, so the face of parameter i is texture 2 + i.
    // Cutoff was set to 0.37 beforehand to give the search a number that would show up if the face
    // printed its value.
    std::string lines = draw_record_dump::Text(api.textures[2 + 0]->colourList);
    EXPECT_EQ(lines.find("0.37"), std::string::npos) << "no value text";
}

TEST(ZaveFilterPanel, DraggingTheCutoffKnobMovesOnlyCutoffAndTheLadderShowsItsHeader)
{
    SlotHost host;
    SynthFilterProcessor zave(host, kSlot, LoadData {});
    PanelDriver driver(zave, Sprite(200, 300));
    driver.Frame();
    EXPECT_EQ(driver.Count("..."), VoderirModule::kNumParameters) << "every face captioned";
    EXPECT_EQ(driver.Count("ZAVE Filter"), 0) << "no header";
    host.Commit(kSlot);
    // The drag goes up by 5000 pixels, far beyond the 300-pixel panel, so the knob runs into its
    // end stop and the value can be compared with exactly 1.0.
    driver.Drag(PanelDriver::Centre(driver.Widget(WernerMoogModule::kCutoff)), 0, -5000);
    // The drag changes the editing side; the audio side is read only after this commit.
    host.Commit(kSlot);
    const ModulationDesc* audio = host.GetProcessModulations(kSlot);
    for (int i = 0; i < VoderirModule::kNumParameters; ++i)
        EXPECT_EQ(audio[i].Value(), i == 0 ? 1.0 : 0.0) << i;

    SlotHost ladderHost;
    VALadderProcessor ladder(ladderHost, kSlot);
    // Identifier and display name differ for the ladder: its header shows the identifier, while
    // the display name is the text the other module is called by. Swapping them would break the
    // header count below.
    EXPECT_EQ(ladder.GetIdentifier(), "VA Ladder");
    EXPECT_EQ(ladder.GetDisplayNameText(), "ZAVE Filter");
    EXPECT_EQ(ladder.Module().Apperance().width, 2.0f);
    PanelDriver ladderPanel(ladder, Sprite(200, 300));
    ladderPanel.Frame();
    EXPECT_EQ(ladderPanel.Count("VA Ladder"), 1);
    EXPECT_FALSE(ladderPanel.HasWidget(0)) << "no power switch";
    EXPECT_FALSE(ladderPanel.HasWidget(7));
}

TEST(ZaveFilterState, TheFourParametersAndCablesAreSavedAndBadValuesAreClampedOrRefused)
{
    SlotHost host;
    SynthFilterProcessor zave(host, kSlot, LoadData {});
    // The saved order is cutoff, resonance, damping, drive, which are parameters 0, 2, 4 and 6.
    EXPECT_EQ(Saved(zave.Module()), "cutoff : 0.00\nresonance : 0.00\ndamping : 0.00\ndrive : 0.00\n")
        << "no defaults: the table's zeros";
    host.GetRenderModulations(kSlot)[0].SetValue(0.37);
    ASSERT_TRUE(host.Connect(3, 5, kSlot, WernerMoogModule::kResonance));
    const std::string saved = Saved(zave.Module());
    EXPECT_EQ(TrimmedLines(saved),
              "cutoff : 0.37\nresonance : Cable\n{\n   host : 3\n   parameter : 5\n}\ndamping : 0.00\ndrive : 0.00\n");

    {
        StateText state(saved);
        // Reopened in another slot of the same host, so the values can only come from the text and
        // not from what slot 12 still holds. The cable names its source by host and parameter, and
        // therefore still points at 3 and 5.
        SynthFilterProcessor reopened(host, 20, state.Data());
        const ModulationDesc* edit = host.GetRenderModulations(20);
        EXPECT_FLOAT_EQ(edit[0].scale, 0.37f);
        ASSERT_TRUE(edit[2].IsCable()) << "the cable comes back";
        EXPECT_EQ(edit[2].sourceHost, 3);
        EXPECT_EQ(edit[2].sourceParameter, 5);
        EXPECT_EQ(Saved(reopened.Module()), saved) << "a saved text reads back to itself";
    }

    struct Case
    {
        const char* body;
        float cutoff, resonance, damping, drive;
        bool cable;
    };
    // Three fates for a bad number: text that is no finite float is refused and leaves 0 (1e40 is
    // above the float limit of about 3.4e38), a finite one is clamped (1e30 to 1, -7 to 0), and a
    // cable to a source out of range is dropped. A refused entry does not stop the reading: in the
    // sixth case drive still arrives as 0.5.
    const Case cases[] = {
        { "cutoff : nan\n", 0.0f, 0.0f, 0.0f, 0.0f, false },
        { "cutoff : 1e40\ndrive : -7\n", 0.0f, 0.0f, 0.0f, 0.0f, false }, // past single precision: refused
        { "cutoff : 1e30\ndrive : 1.5\n", 1.0f, 0.0f, 0.0f, 1.0f, false },
        { "damping : loud\nresonance : 0.5\n", 0.0f, 0.5f, 0.0f, 0.0f, false },
        { "resonance : Cable\n{\nhost : 100\nparameter : 5\n}\n", 0.0f, 0.0f, 0.0f, 0.0f, false }, // no slot 100
        { "resonance : Cable\n{\nhost : 4\nparameter : 250\n}\ndrive : 0.5\n", 0.0f, 0.0f, 0.0f, 0.5f, false },
        { "gain : 0.9\ncutoff : { 0.5 }\nresonance : { }\n", 0.5f, 0.0f, 0.0f, 0.0f, false }, // foreign keys, shapes
        { "", 0.0f, 0.0f, 0.0f, 0.0f, false },
    };
    int slot = 21;
    for (const Case& c : cases)
    {
        StateText state(c.body);
        // Incremented before use, so the eight cases take slots 22 to 29, each new to this host,
        // and no case sees values left by the one before.
        SynthFilterProcessor restored(host, ++slot, state.Data());
        const ModulationDesc* edit = host.GetRenderModulations(slot);
        EXPECT_EQ(edit[0].Value(), c.cutoff) << c.body;
        EXPECT_EQ(edit[2].Value(), c.resonance) << c.body;
        EXPECT_EQ(edit[4].Value(), c.damping) << c.body;
        EXPECT_EQ(edit[6].Value(), c.drive) << c.body;
        EXPECT_EQ(edit[2].IsCable(), c.cable) << c.body;
        const std::string again = Saved(restored.Module());
        StateText resaved(again);
        // Slot 35 serves every case again. That works because the saved text names all four
        // parameters. Saving a repaired state must give the same text, so repairs do not pile up
        // over repeated saves.
        SynthFilterProcessor second(host, 35, resaved.Data());
        EXPECT_EQ(Saved(second.Module()), again) << c.body;
    }
}

TEST(ZaveFilterState, ACutoffThatIsNoNumberPlaysAtTwentyHertz)
{
    auto play = [](const char* body, bool nanOnTheAudioSide) {
        SlotHost host;
        StateText state(body);
        SynthFilterProcessor zave(host, kSlot, state.Data());
        host.Commit(kSlot);
        // Written after the commit and straight into the audio table, so it bypasses the refusal
        // in the loader; here the audio step itself has to cope with it.
        if (nanOnTheAudioSide)
            host.GetProcessModulations(kSlot)[0].scale = std::numeric_limits<float>::quiet_NaN();
        zave.Module().SetSampleRate(false, 44100, 128);
        std::vector<float> out;
        SignalBuffer audio(128);
        for (int b = 0; b < 40; ++b)
        {
            MonoBlock* m = audio.AsMono();
            // The input is written anew for each block because processing replaces it in place.
            // The sine is about 491 Hz at 44100, far above the lowest cutoff, and runs on across
            // blocks without a jump.
            for (int i = 0; i < 128; ++i)
                m->samples[i] = 0.5f * std::sin(0.07f * float(b * 128 + i));
            zave.Module().ProcessAudio(audio, nullptr);
            out.insert(out.end(), m->samples, m->samples + 128);
        }
        audio.Clear();
        return out;
    };
    const auto lowest = play("cutoff : 0\ndamping : 1\n", false);
    EXPECT_EQ(play("cutoff : nan\ndamping : 1\n", false), lowest);
    EXPECT_EQ(play("cutoff : 0.5\ndamping : 1\n", true), lowest);
    // Guards the two checks above: if the output did not depend on cutoff at all, they would pass
    // as well. Even 0.01 has to sound different from 0.
    EXPECT_NE(play("cutoff : 0.01\ndamping : 1\n", false), lowest);
}

namespace
{
// A block of the given kind and count filled from `sample`.
template <typename Fill>
void FillBlock(SignalBuffer& audio, int kind, int count, Fill sample)
{
    if (kind == Mono)
    {
        MonoBlock* m = audio.AsMono();
        // The count is stored as given, even when negative or too large, since that is part of
        // what the bounds test feeds in. The samples are filled to full capacity regardless, so
        // nothing old remains behind the count.
        m->count = count;
        for (int i = 0; i < kMaxSignalSamples; ++i)
            m->samples[i] = sample(i);
    }
    else if (kind == Stereo)
    {
        StereoBlock* s = audio.AsStereo();
        s->count = count;
        // The right channel runs one sample ahead so that the channels differ. At the last index
        // this asks for sample kMaxSignalSamples, so a fill that reads an array needs spare room
        // at the end.
        for (int i = 0; i < kMaxSignalSamples; ++i)
            s->left[i] = sample(i), s->right[i] = sample(i + 1);
    }
    else if (kind == Lanes)
        FillLanes(audio, count, [&](int, int k) { return sample(k); }, [&](int, int k) { return sample(k + 3); });
    else
        audio.AsSpectral(0.0);
}

bool AllFinite(SignalBuffer& audio)
{
    // The samples the block holds; other kinds pass as they came.
    auto finite = [](const float* x, int count) {
        // The count may be out of range on purpose, so it is clamped before it is used as an
        // index; a negative one checks no samples.
        for (int i = 0; i < std::clamp(count, 0, kMaxSignalSamples); ++i)
            if (!std::isfinite(x[i]))
                return false;
        return true;
    };
    if (audio.kind == Mono)
        return finite(audio.AsMono()->samples, audio.AsMono()->count);
    if (audio.kind == Stereo)
        return finite(audio.AsStereo()->left, audio.AsStereo()->count)
               && finite(audio.AsStereo()->right, audio.AsStereo()->count);
    return true;
}

struct BothModules
{
    BothModules()
    {
        // Runs after all members are built. Both modules need their rate before the first block.
        ladder.SetSampleRate(false, 44100, 128);
        zave.SetSampleRate(false, 44100, 128);
    }
    // Both modules read this one table, so a single SetValue changes them together.
    ModulationDesc* Parameters() { return api.GetProcessModulations(0); }
    // Must stay declared above the modules: members are built in this order, and both constructors
    // take a reference to it.
    FakeModuleAPI api;
    VALadderModule ladder { api };
    WernerMoogModule zave { api, LoadData {} };
};
}

TEST(LadderFilterRealTime, NeitherAudioStepAllocatesWhileParametersChangeEveryBlock)
{
    BothModules m;
    SignalBuffer audio(128);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Starts after the modules, the buffer and the random generator exist, so their set-up is not
    // counted. What is counted is the loop, including the switch between mono and stereo blocks.
    allocation_counter::ScopedAllocationWatch watch;
    for (int b = 0; b < 200; ++b)
    {
        for (int p : { 0, 2, 4, 6 })
            m.Parameters()[p].SetValue(unit(random));
        FillBlock(audio, b % 2 == 0 ? Mono : Stereo, 128, [&](int) { return unit(random) - 0.5f; });
        m.zave.ProcessAudio(audio, nullptr);
        m.ladder.ProcessAudio(audio, nullptr);
    }
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Locks(), 0);
    audio.Clear();
}

TEST(LadderFilterBounds, HostileBlocksAndParametersLeaveEverySampleFiniteAndSilenceDecays)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Besides the non-numbers, 3e38 is just under the float limit, so doubling it overflows, and
    // 1e-40 and -1e-42 are denormals. The picks below draw from 11 entries; a longer list needs
    // that number raised.
    const float hostile[] = { nan, inf, -inf, 1e30f, -1e30f, 3e38f, 1e-40f, -1e-42f, 0.0f, 1.0f, -1.0f };
    std::mt19937 random(11);
    // Gives 0 to n - 1. The seed is fixed, so a failing block number can be reproduced.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const int kinds[] = { Mono, Stereo, Lanes, Spectral };
    // Resonance 1 puts the poles on the axis; every damping and drive end with it.
    for (const float damping : { 0.0f, 0.5f, 1.0f })
        for (const float drive : { 0.0f, 1.0f })
        {
            BothModules m;
            m.Parameters()[2].SetValue(1.0);
            m.Parameters()[4].SetValue(damping);
            m.Parameters()[6].SetValue(drive);
            SignalBuffer zaveAudio(128), ladderAudio(128);
            float block[kMaxSignalSamples + 4]; // the right lanes read a few samples on
            for (int b = 0; b < 300; ++b)
            {
                // Fifty blocks each: 0 to 49 hostile, 50 to 99 noise, 100 to 149 silence, then the
                // same again up to 300. Noise and silence follow hostile input so that a state
                // spoiled earlier would still show.
                const int phase = (b / 50) % 3; // hostile values, full-scale noise, silence
                // About one block in six gets a count from -5 to 300; the rest have 128.
                const int count = pick(6) == 0 ? pick(306) - 5 : 128;
                const int kind = kinds[pick(4)];
                for (float& x : block)
                    x = phase == 0 ? hostile[pick(11)] : phase == 1 ? noise(random) : 0.0f;
                // Both modules get the same values in buffers of their own, because each
                // overwrites its input.
                for (SignalBuffer* audio : { &zaveAudio, &ladderAudio })
                    FillBlock(*audio, kind, count, [&](int i) { return block[i]; });
                m.Parameters()[0].SetValue(double(pick(3)) / 2.0);
                // Writing scale directly skips whatever SetValue does to a value. Cutoff and
                // resonance are set again every block, so a bad value there lasts for one block;
                // in damping or drive it stays until another pick replaces it.
                if (pick(10) == 0)
                    m.Parameters()[pick(8)].scale = hostile[pick(11)];
                m.zave.ProcessAudio(zaveAudio, nullptr);
                ASSERT_TRUE(AllFinite(zaveAudio)) << "ZAVE, block " << b << ", damping " << damping << ", drive " << drive;
                m.ladder.ProcessAudio(ladderAudio, nullptr);
                ASSERT_TRUE(AllFinite(ladderAudio)) << "ladder, block " << b;
                m.Parameters()[2].SetValue(1.0);
            }
            zaveAudio.Clear();
            ladderAudio.Clear();
        }

    // Without resonance, full-scale noise then a second of silence: the output has died away.
    BothModules m;
    // A new pair of modules, so nothing of the hostile run carries over. Resonance is left
    // untouched.
    m.Parameters()[4].SetValue(1.0);
    m.Parameters()[6].SetValue(1.0);
    SignalBuffer audio(128);
    float tail = 0.0f;
    // 100 blocks of noise, then 345 of silence: 345 * 128 = 44160 samples, just over a second at
    // 44100. The peak is taken from the 10 blocks after that.
    for (int b = 0; b < 100 + 345 + 10; ++b)
    {
        FillBlock(audio, Mono, 128, [&](int) { return b < 100 ? noise(random) : 0.0f; });
        m.zave.ProcessAudio(audio, nullptr);
        if (b >= 100 + 345)
            for (int i = 0; i < 128; ++i)
                tail = std::max(tail, std::abs(audio.AsMono()->samples[i]));
    }
    EXPECT_LT(tail, 1e-6f);
    audio.Clear();
}

// One sample that is no number, in a sine: both modules go on as if it had been 0 (it would stay
// in the states and sections for good).
TEST(LadderFilterBounds, ASampleThatIsNoNumberEntersAsSilence)
{
    auto play = [](float odd) {
        BothModules m;
        m.Parameters()[0].SetValue(0.7);
        m.Parameters()[4].SetValue(0.5);
        std::vector<float> out;
        SignalBuffer zave(128), ladder(128);
        for (int b = 0; b < 20; ++b)
        {
            // The odd value replaces one sample, number 3 * 128 + 40 = 424 of the run, with the
            // filters already moving. The 16 blocks after it show whether anything stayed in their
            // states.
            for (SignalBuffer* audio : { &zave, &ladder })
                FillBlock(*audio, Mono, 128, [&](int i) { return b == 3 && i == 40 ? odd : 0.3f * std::sin(0.02f * float(b * 128 + i)); });
            m.zave.ProcessAudio(zave, nullptr);
            m.ladder.ProcessAudio(ladder, nullptr);
            out.insert(out.end(), zave.AsMono()->samples, zave.AsMono()->samples + 128);
            out.insert(out.end(), ladder.AsMono()->samples, ladder.AsMono()->samples + 128);
        }
        zave.Clear();
        ladder.Clear();
        return out;
    };
    // The reference has 0 at that place and not the sine's own value, so equality means the odd
    // sample was taken as exactly 0.
    const auto silent = play(0.0f);
    // The comparison is exact for every sample. A NaN in the output would fail it too, since NaN
    // equals nothing, itself included.
    for (float odd : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
        EXPECT_EQ(play(odd), silent) << odd;
}
