// The amp line's control modules: what they write into the tone record, their panels, their
// (absent) saved state and Bow MOD's buffer tables.
#include "modules/effects/EffectTestRig.h"
#include "modules/framework/TexturedFakeAPI.h"

#include "modules/effects/halvard/HalvardToneModules.h"
#include "modules/effects/halvard/HalvardToneProcessors.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"
#include "support/TornVoiceReads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace halvard_tone_test
{
// The recording texture host with the audio-side table commit of the effect rig.
struct Host : TexturedFakeAPI
{
    // Copies slot 0's render-side parameters over its process-side ones. A value a test sets
    // through GetRenderModulations reaches the process-side table only after this call.
    void Commit()
    {
        for (int i = 0; i < kParameters; ++i)
            GetProcessModulations(0)[i] = GetRenderModulations(0)[i];
    }
    bool AnyTextureHas(const char* text) const
    {
        for (const auto& t : textures)
            if (t->colourList.FindText(text))
                return true;
        return false;
    }
};

// Members are destroyed in reverse order, so the module goes before the host it was built on;
// swapping the two fields would leave the module with a dead host during its destructor. The host
// sits on the heap so that its address stays the same when a Built is moved.
struct Built
{
    std::unique_ptr<Host> host = std::make_unique<Host>();
    std::unique_ptr<VoderirModule> module;
};

enum class Kind { harmonics, roam, whammy };

Built Make(Kind kind, const LoadData& data = {})
{
    Built b;
    if (kind == Kind::harmonics)
        b.module = std::make_unique<HalvardHarmonicsModule>(*b.host, data);
    else if (kind == Kind::roam)
        b.module = std::make_unique<HalvardRoamModule>(*b.host, data);
    else
        b.module = std::make_unique<HalvardWhammyModule>(*b.host, data);
    return b;
}

// Commits first, so that what the test set on the render side is in place when the module is
// asked. The module writes into a fresh record, so a field it leaves alone still holds its
// default, which SameRest relies on.
ToneSettings Gather(Built& b)
{
    b.host->Commit();
    ToneSettings tone;
    EXPECT_TRUE(b.module->GetToneSettings(tone));
    return tone;
}

// Each flag exempts one group of fields from the comparison. With gains set, only indices 2 to 9
// are exempt: 0, 1 and those from 10 up must still match. Equality is exact because an untouched
// field should be the very same value.
bool SameRest(const ToneSettings& a, const ToneSettings& b, bool gains, bool roam, bool pitch)
{
    bool same = (pitch || a.pitchRatio == b.pitchRatio) && (roam || (a.source == b.source && a.roamA == b.roamA
                                                                       && a.roamB == b.roamB && a.roamC == b.roamC));
    for (int i = 0; i < ToneSettings::numHarmonicGains; ++i)
        same = same && ((gains && i >= 2 && i <= 9) || a.harmonicGains[i] == b.harmonicGains[i]);
    return same;
}

VoderirFrame::Voice VoiceOf(int id, int note, float strike, float level)
{
    VoderirFrame::Voice v(id, note, strike, float(note), false, 0);
    v.SetLevel(level);
    return v;
}


TEST(HalvardToneModules, EachWritesOnlyItsOwnFieldsWithItsMappings)
{
    struct Case
    {
        const char* what;
        Kind kind;
        std::function<void(ModulationDesc*)> set;
        std::function<void(const ToneSettings&, const VoderirModule&)> check;
    };
    const ToneSettings defaults;
    const Case cases[] = {
        { "harmonics at its defaults", Kind::harmonics, [](ModulationDesc*) {},
          [&](const ToneSettings& t, const VoderirModule&) {
              // The gains expected at 0, at the default and at 1 have evenly spaced square roots:
              // 0.182, 1.091 and 2.0. That fits a fader squared into a gain, with the default in
              // the middle.
              for (int i = 2; i <= 9; ++i)
                  EXPECT_NEAR(t.harmonicGains[i], 1.1901f, 1e-4f) << i;
              EXPECT_TRUE(SameRest(t, defaults, true, false, false));
          } },
        { "harmonics at 0 and 1", Kind::harmonics,
          [](ModulationDesc* m) {
              // Parameter p sets gain p + 1: parameter 1 reaches harmonicGains[2] and parameter 8
              // reaches harmonicGains[9]. Index 5 below belongs to parameter 4, which stays at its
              // default.
              m[1].SetValue(0.0);
              m[8].SetValue(1.0);
              // If this one were written on as well it would land in harmonicGains[10], which
              // SameRest does not exempt, so the check would fail.
              m[9].SetValue(0.0); // not a gain
          },
          [&](const ToneSettings& t, const VoderirModule&) {
              EXPECT_NEAR(t.harmonicGains[2], 0.0331f, 1e-4f);  // -29.6 dB, never silence
              EXPECT_FLOAT_EQ(t.harmonicGains[9], 4.0f);
              EXPECT_NEAR(t.harmonicGains[5], 1.1901f, 1e-4f);
              EXPECT_TRUE(SameRest(t, defaults, true, false, false));
          } },
        { "bow at its defaults", Kind::roam, [](ModulationDesc*) {},
          [&](const ToneSettings& t, const VoderirModule& m) {
              // With the ends tested below, these agree with faders at 0.5: 100 + 5000 x 0.5^2 =
              // 1350 for A, 2 x 0.5 = 1 for B and 10 + 10000 x 0.5^2 = 2510 for C.
              EXPECT_FLOAT_EQ(t.roamA, 1350.0f);
              EXPECT_FLOAT_EQ(t.roamB, 1.0f);
              EXPECT_FLOAT_EQ(t.roamC, 2510.0f);
              // The record holds a pointer into the module's own table, not a copy, so it is good
              // only while the module lives.
              EXPECT_EQ(t.source, &static_cast<const HalvardRoamModule&>(m).Table(0));
              EXPECT_TRUE(SameRest(t, defaults, false, true, false));
          } },
        { "bow at 0", Kind::roam, [](ModulationDesc* m) { for (int i : { 2, 3, 4 }) m[i].SetValue(0.0); },
          [&](const ToneSettings& t, const VoderirModule&) {
              // A runs the other way from B and C: the lowest fader gives the longest time, 5100,
              // and the highest gives 100.
              EXPECT_FLOAT_EQ(t.roamA, 5100.0f);
              EXPECT_FLOAT_EQ(t.roamB, 0.0f);
              EXPECT_FLOAT_EQ(t.roamC, 10.0f);
          } },
        { "bow at 1", Kind::roam, [](ModulationDesc* m) { for (int i : { 2, 3, 4 }) m[i].SetValue(1.0); },
          [&](const ToneSettings& t, const VoderirModule&) {
              EXPECT_FLOAT_EQ(t.roamA, 100.0f);
              EXPECT_FLOAT_EQ(t.roamB, 2.0f);
              EXPECT_FLOAT_EQ(t.roamC, 10010.0f);
          } },
        { "whammy at its default", Kind::whammy, [](ModulationDesc*) {},
          [&](const ToneSettings& t, const VoderirModule&) {
              EXPECT_EQ(t.pitchRatio, 1.0f);
              EXPECT_TRUE(SameRest(t, defaults, false, false, true));
          } },
        { "whammy at 0", Kind::whammy, [](ModulationDesc* m) { m[1].SetValue(0.0); },
          [&](const ToneSettings& t, const VoderirModule&) {
              // The bottom of the knob is an octave down; the default leaves the pitch as it is.
              EXPECT_FLOAT_EQ(t.pitchRatio, 0.5f);
              EXPECT_TRUE(SameRest(t, defaults, false, false, true));
          } },
    };
    // Each case gets a module and host of its own, so values set by one case cannot reach the
    // next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Built b = Make(c.kind);
        c.set(b.host->GetRenderModulations(0));
        c.check(Gather(b), *b.module);
    }
    // Without Bow MOD the record keeps the player's defaults.
    EXPECT_EQ(defaults.roamA, 10.0f);
    EXPECT_EQ(defaults.roamB, 0.1f);
    EXPECT_EQ(defaults.roamC, 100.0f);
    EXPECT_EQ(defaults.source, nullptr);
}

TEST(HalvardToneModules, WhammyFollowsThePlayHeadsBeat)
{
    Built b = Make(Kind::whammy);
    ModulationDesc square(ModulationDesc::SQUARE); // one cycle per 16 beats: 1 in its first half, 0 after
    square.scale = 0.0f;
    square.low = 0.0f;
    square.high = 1.0f;
    b.host->GetRenderModulations(0)[HalvardWhammyModule::kPitch] = square;
    struct Case
    {
        double beats, clock;
        float ratio;
    };
    // The square is high for beats 0 to 8 and low for 8 to 16, so beat 4 gives 1 and ratio 1.0,
    // and beat 12 gives 0 and ratio 0.5. The clock carries the two beats swapped: a module that
    // followed it would give the opposite ratio in both cases.
    for (const Case c : { Case { 4.0, 12.0, 1.0f }, Case { 12.0, 4.0, 0.5f } })
    {
        b.host->playHead.beats = c.beats;
        b.host->playHead.beatPosition = c.clock; // the running clock is not the transport's beat
        EXPECT_FLOAT_EQ(Gather(b).pitchRatio, c.ratio) << c.beats;
    }
}

// Moves the parameters off their defaults, saves, wipes the table and builds a second processor
// from the saved text. If the zeros had been kept, Harmonics would come back at 0.0331 and Whammy
// at 0.5.
TEST(HalvardToneModules, NothingIsSavedSoAReloadBringsTheDefaults)
{
    for (const char* name : { HalvardHarmonicsProcessor::kName, HalvardRoamProcessor::kName,
                              HalvardWhammyProcessor::kName })
    {
        SCOPED_TRACE(name);
        effect_tests::SlotHost host;
        std::unique_ptr<ModuleHostProcessor> saved;
        const auto build = [&](const LoadData& data) -> std::unique_ptr<ModuleHostProcessor> {
            if (std::string(name) == HalvardHarmonicsProcessor::kName)
                return std::make_unique<HalvardHarmonicsProcessor>(host, 0, data);
            if (std::string(name) == HalvardRoamProcessor::kName)
                return std::make_unique<HalvardRoamProcessor>(host, 0, data);
            return std::make_unique<HalvardWhammyProcessor>(host, 0, data);
        };
        saved = build({});
        EXPECT_EQ(saved->GetName(), name);
        for (int i = 0; i < 10; ++i)
            host.GetRenderModulations(0)[i].SetValue(0.0);
        ByteBuffer writer;
        saved->SaveState(writer, nullptr);
        const std::string text = effect_tests::Text(writer);
        // An empty text passes as well as one of blanks and newlines, since both give npos.
        EXPECT_EQ(text.find_first_not_of(" \n"), std::string::npos) << text;
        // The first processor has to be gone before its slot's table is reset and a second one is
        // built on the same host and slot.
        saved.reset();

        for (int i = 0; i < 100; ++i)
            host.GetRenderModulations(0)[i] = ModulationDesc(); // the player resets a loaded patch's table
        const effect_tests::StateText state(text + "gain : 0.10\n"); // even a stray key changes nothing
        auto reopened = build(state.Data());
        host.Commit(0);
        ToneSettings tone;
        ASSERT_TRUE(reopened->GetToneSettings(tone));
        // One set of checks serves the three modules: the field a module owns must show that
        // module's default, and the fields of the other two must show the plain record's values.
        EXPECT_NEAR(tone.harmonicGains[3], std::string(name) == "Harmonics" ? 1.1901f : 1.0f, 1e-4f);
        EXPECT_FLOAT_EQ(tone.roamA, std::string(name) == "Bow MOD" ? 1350.0f : 10.0f);
        EXPECT_FLOAT_EQ(tone.pitchRatio, 1.0f);
        EXPECT_EQ(host.GetRenderModulations(0)[1].scale, std::string(name) == "Whammy" ? 1.0f : 0.5f);
    }
}

TEST(HalvardToneModules, BowModFreesTheBuffersPlacedInItsTablesAndReadsProfileRows)
{
    using allocation_counter::ScopedAllocationWatch;
    const auto buffer = [](size_t bytes, uint8_t fill) {
        auto b = std::make_unique<RoamBuffer>();
        b->bytes.assign(bytes, fill);
        return b;
    };
    // What destroying a module without buffers frees by itself. It is subtracted at the end, so
    // that only the buffers are counted there.
    long emptyFrees = 0;
    {
        Host host;
        auto module = std::make_unique<HalvardRoamModule>(host, LoadData {});
        ScopedAllocationWatch watch;
        module.reset();
        emptyFrees = watch.Frees();
    }
    Host host;
    auto module = std::make_unique<HalvardRoamModule>(host, LoadData {});
    // A profile row takes 128 bytes, so this buffer holds positions 0 to 2. The replacement at
    // note 40 below holds only 0 and 1, and the lookups tell the two apart by that.
    module->PlaceBuffer(0, 30, buffer(128 * 3, 1));
    module->PlaceBuffer(0, 40, buffer(128 * 3, 2));
    module->PlaceBuffer(0, 40, buffer(128 * 2, 3)); // replaces, and frees, the one before
    module->PlaceBuffer(1, RoamBufferTable::kReferences - 1, buffer(64, 4));
    module->PlaceBuffer(2, 0, buffer(64, 5));       // no such table: freed at once
    // kReferences is one past the last valid index, so this buffer is refused too. PlaceBuffer
    // takes ownership in either case, and a refused buffer is not handed back.
    module->PlaceBuffer(0, RoamBufferTable::kReferences, buffer(64, 6));

    const RoamBufferTable& profile = module->Table(0);
    // setCount counts placements, not buffers held: 30, 40 and 40 again make 3 although two
    // remain. Table 1's buffer and the refused ones do not add to it.
    EXPECT_EQ(profile.setCount, 3);
    struct Row
    {
        int note, position;
        int expected; // the fill byte, or 0 for none
    };
    // The nearest note with a buffer answers, the lower one on a tie: 35 lies midway and takes 30,
    // 36 takes 40, and -5 and 200 take the closest end. The position is looked up in that buffer
    // alone: note 40 has no position 2, and the lookup does not fall back to note 30, which has
    // one.
    for (const Row r : { Row { 30, 0, 1 }, Row { 35, 2, 1 }, Row { 36, 1, 3 }, Row { 35, 1, 1 }, Row { 200, 1, 3 },
                         Row { -5, 0, 1 }, Row { 40, 2, 0 }, Row { 30, 3, 0 }, Row { 30, -1, 0 } })
    {
        const uint8_t* row = profile.ProfileRow(r.note, r.position);
        EXPECT_EQ(row != nullptr ? int(row[0]) : 0, r.expected) << r.note << " at " << r.position;
    }

    // Starts after the placements, so the replaced and refused buffers, already freed, stay out of
    // the count. Still held are those at 30 and 40 in table 0 and the last one in table 1.
    ScopedAllocationWatch watch;
    module.reset();
    EXPECT_EQ(watch.Frees() - emptyFrees, 6) << "three buffers, each with its bytes";
}

TEST(HalvardToneModules, PanelsCaptionFadersAndShowTheLoudestVoice)
{
    Built harmonics = Make(Kind::harmonics);
    auto& h = static_cast<HalvardHarmonicsModule&>(*harmonics.module);
    ModulationDesc strike(ModulationDesc::STRIKE); // follows the voice's strike, strike / 127
    // Shows which voice the panel follows: voice 2 gives 95.25 / 127 = 0.75, while voice 1 would
    // give about 0.08 and voice 3 about 0.31.
    harmonics.host->GetRenderModulations(0)[3] = strike;
    harmonics.host->GetRenderModulations(0)[5].SetValue(0.25);

    VoderirFrame frame;
    frame.voices.AddVoice(VoiceOf(1, 40, 10.0f, 20.0f));
    frame.voices.AddVoice(VoiceOf(2, 45, 95.25f, 60.0f));
    frame.voices.AddVoice(VoiceOf(3, 50, 40.0f, 60.0f)); // as loud: the first one counts
    SignalBuffer audio(128);
    StereoBlock* s = audio.AsStereo();
    s->left[5] = 0.5f;
    EXPECT_EQ(h.ProcessAudio(audio, &frame), &frame);
    EXPECT_EQ(audio.AsStereo()->left[5], 0.5f);
    EXPECT_EQ(h.LoudestVoice().id, 2);

    h.PaintBackground("Harmonics");
    for (const char* text : { "HALVARD AMP", "H1", "H8", "Root", "Fifth", "Third", "b7th", "Oct" })
        EXPECT_TRUE(harmonics.host->AnyTextureHas(text)) << text;
    MouseState mouse;
    alignas(64) unsigned char page[64] = {};
    const Sprite panel(300, 400);
    h.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(page));
    ASSERT_EQ(harmonics.host->widgets.size(), 8u);
    const Sprite area = panel.SubSprite(Bounds { 0.0f, 0.35f, 1.0f, 0.44f }).ScaledWidth(0.96f);
    // Looks through all recorded sprites, in whatever order they were drawn, and allows for
    // rounding in the layout arithmetic.
    const auto hasSprite = [&](const Sprite& want) {
        for (const Sprite& got : harmonics.host->sprites)
            if (std::abs(got.xx - want.xx) < 1e-3f && std::abs(got.yy - want.yy) < 1e-3f
                && std::abs(got.ww - want.ww) < 1e-3f && std::abs(got.hh - want.hh) < 1e-3f)
                return true;
        return false;
    };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(harmonics.host->widgets[size_t(i)].parameter, i + 1);
        // Columns start every eighth of the width but are a ninth wide, which leaves a gap between
        // faders.
        const Sprite column = area.SubSprite(Bounds { float(i) / 8.0f, 0.0f, 1.0f / 9.0f, 1.0f });
        const float u = i == 2 ? 0.75f : i == 4 ? 0.25f : 0.5f; // parameter 3 at the loudest voice's strike
        // The cap is 0.2 of the column high and travels over the other 0.8, a higher value giving
        // a smaller offset: 0.75 puts it at 0.2, 0.5 at 0.4 and 0.25 at 0.6.
        EXPECT_TRUE(hasSprite(column.SubSprite(Bounds { 0.0f, 0.8f * (1.0f - u), 1.0f, 0.2f }))) << i;
    }
    EXPECT_NEAR(h.FaderValue(3), 0.75f, 1e-5f);
    // A frame without voices leaves a zeroed copy.
    VoderirFrame empty;
    h.ProcessAudio(audio, &empty);
    EXPECT_EQ(h.LoudestVoice().id, 0);
    EXPECT_EQ(h.LoudestVoice().strike, 0.0f);

    // Bow MOD: the tag, three faders with their letters, the loudest voice after the audio step.
    Built roam = Make(Kind::roam);
    auto& r = static_cast<HalvardRoamModule&>(*roam.module);
    r.PaintBackground("Bow MOD");
    EXPECT_TRUE(roam.host->AnyTextureHas("SNEAK PEEK"));
    EXPECT_TRUE(roam.host->AnyTextureHas("HALVARD AMP"));
    r.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(page));
    ASSERT_EQ(roam.host->widgets.size(), 3u);
    const char* letters[] = { "A", "S", "R" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(roam.host->widgets[size_t(i)].parameter, 2 + i);
        auto* tex = static_cast<SecretTexture*>(r.GetParameterTexture(2 + i));
        r.DrawParameter(2 + i, tex, false);
        EXPECT_TRUE(tex->colourList.FindText(letters[i])) << letters[i];
    }
    auto* other = static_cast<SecretTexture*>(r.GetParameterTexture(6));
    // Parameter 6 is not one of the three faders, so its caption is the fallback text.
    r.DrawParameter(6, other, false);
    EXPECT_TRUE(other->colourList.FindText("..."));
    // Bow MOD takes its copy of the loudest voice here, whereas Harmonics took it in ProcessAudio.
    // The frame still holds the three voices from above, so voice 2 wins again.
    r.PostProcess(&frame);
    EXPECT_EQ(r.LoudestVoice().id, 2);

    // Whammy: one registered knob captioned WHAMMY whose widgets carry flag 3.
    Built whammy = Make(Kind::whammy);
    auto& w = static_cast<HalvardWhammyModule&>(*whammy.module);
    // Read before anything is drawn, so the flag has to be set while the module is built.
    EXPECT_EQ(whammy.host->GetParameterFlags(0, 1), 3);
    w.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(page));
    ASSERT_EQ(whammy.host->widgets.size(), 1u);
    EXPECT_EQ(whammy.host->widgets[0].parameter, 1);
    auto* knob = static_cast<SecretTexture*>(w.GetParameterTexture(1));
    w.DrawParameter(1, knob, false);
    EXPECT_TRUE(knob->colourList.FindText("WHAMMY"));

    EXPECT_EQ(h.Apperance().width, 3.0f);
    EXPECT_EQ(r.Apperance().width, 2.0f);
    EXPECT_EQ(w.Apperance().width, 1.5f);
    EXPECT_TRUE(h.AcceptsSpectralInput());
    EXPECT_TRUE(w.AcceptsSpectralInput());
    EXPECT_FALSE(r.AcceptsSpectralInput());
}
} // namespace halvard_tone_test

// The audio side records the loudest voice while a panel reads it: never half of one.
TEST(HalvardToneModules, ThePanelReadsTheLoudestVoiceWholeWhileFramesStep)
{
    LoudestVoiceCopy copy;
    // Both callbacks work on the same copy, one recording from a frame and one reading the voice
    // back; a single mixed result fails the test.
    EXPECT_EQ(CountTornVoiceReads([&](const VoderirFrame& frame) { copy.Record(&frame); }, [&] { return copy.Read(); }), 0);
}
