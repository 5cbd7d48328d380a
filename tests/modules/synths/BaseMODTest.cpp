/*
 * Plays notes from a fake frame source through a recording voice module, one block at a time, and
 * checks what its voices were asked to do. A test starts, bends or ends notes in the source, calls
 * Run, then reads the log of ticks, renders and expressions, the module's entries, or the mixed
 * output. The log grows until it is cleared, so tests that count its records clear it before the
 * block they measure. Other tests leave audio aside and read the parameter faces or the widgets
 * drawn for the knobs.
 */
#include "modules/synths/RecordingGeneratorVoice.h"

#include "app/ByteBuffer.h"
#include "modules/framework/NoteConversions.h"
#include "render/MouseState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
constexpr int kRate = 44100;

// The module is built from references to api and log, so it is declared after them and destroyed
// before them.
struct BaseMODFixture : ::testing::Test
{
    FakeModuleAPI api;
    VoiceLog log;
    std::unique_ptr<RecordingMOD> module = std::make_unique<RecordingMOD>(api, log);
    FrameSource source;
    StereoBlock out {};

    BaseMODFixture()
    {
        // Publishing comes after edits to api.edit and before processing. Tests that change a
        // value later do so through Processing(), which takes effect at the next Run without
        // another publish.
        Publish(api);
        module->SetSampleRate(false, kRate, 128);
    }
    ModulationDesc& Processing(int i) { return api.GetProcessModulations(0)[i]; }

    // One block over an input of 0.5 on both channels; the source ages afterwards.
    const VoderirFrame* Run(int n = 128)
    {
        SignalBuffer buffer(n);
        StereoBlock* s = buffer.AsStereo();
        // The whole channel is filled, not just the first n samples, so any input the module
        // leaves behind shows up as 0.5 in out.
        std::fill(std::begin(s->left), std::end(s->left), 0.5f);
        std::fill(std::begin(s->right), std::end(s->right), 0.5f);
        const VoderirFrame* result = module->ProcessAudio(buffer, &source.frame);
        out = *buffer.AsStereo();
        buffer.Clear();
        // Ageing after the block lets a newly started note meet the module once at its starting
        // age.
        source.Age();
        return result;
    }
    // Needs at least one render in the log. With several entries it gives the one rendered last in
    // the latest block.
    const VoiceLog::Render& LastRender() const { return log.renders.back(); }
};
}

TEST_F(BaseMODFixture, ParametersCaptionsDefaultsAndFlags)
{
    struct Case
    {
        int index;
        const char* caption;
        int kind;
        double value;
    };
    // Rows with a caption are the parameters the module names itself; indices 1, 8 and 10 must
    // come back with an empty caption and value 0 instead of failing.
    const Case cases[] = { { 2, "STRIKE", ModulationDesc::STRIKE, 0.5 }, { 3, "PRESSURE", ModulationDesc::PRESSURE, 0.5 },
                           { 4, "BRIGHTNESS", ModulationDesc::BRIGHTNESS, 0.5 }, { 5, "GLIDE", 0, 0.5 },
                           { 6, "MORPH", 0, 0.0 }, { 7, "AMP", 0, 1.0 }, { 1, "", 0, 0.0 }, { 8, "", 0, 0.0 },
                           { 10, "", 0, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        const auto face = module->DescribeParameter(c.index, false);
        EXPECT_EQ(face.kind, VoderirModule::ParameterFace::valueLabel);
        EXPECT_EQ(face.caption, c.caption);
        EXPECT_EQ(face.text, "");
        EXPECT_EQ(face.highest, 1.0f);
        EXPECT_EQ(api.edit[c.index].kind, c.kind);
        EXPECT_FLOAT_EQ(api.edit[c.index].scale, float(c.value));
    }
    EXPECT_EQ(module->DescribeParameter(0, false).kind, VoderirModule::ParameterFace::powerSwitch);
    EXPECT_EQ(module->DescribeParameter(0, false).caption, " ");
    EXPECT_FLOAT_EQ(api.edit[0].scale, 1.0f);
    // Index 10 lies one past the last parameter, so it has no flags while 0 to 9 share the same
    // ones.
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(api.GetParameterFlags(0, i), i <= 9 ? 6 : 0) << i;

    // RELEASE reads five times the 40 dB decay time, in tenths of a second.
    struct Release
    {
        double value;
        const char* text;
    };
    // The last case shows the rounding: 0.27 gives 1.35 s, which reads as 1.4s.
    for (const Release r : { Release { 0.06, "0.3s" }, Release { 0.0, "0.0s" }, Release { 0.5, "2.5s" },
                             Release { 1.0, "5.0s" }, Release { 0.27, "1.4s" } })
    {
        api.edit[9].SetValue(r.value);
        const auto face = module->DescribeParameter(9, true);
        EXPECT_EQ(face.caption, "RELEASE");
        EXPECT_EQ(face.text, r.text);
        EXPECT_TRUE(face.focused);
    }
    ModuleAPI& host = api;
    // Once parameter 4 has a connection its face turns from a value label into a knob label, but
    // the caption stays.
    host.Connect(3, 2, 0, 4);
    EXPECT_EQ(module->DescribeParameter(4, false).kind, VoderirModule::ParameterFace::knobLabel);
    EXPECT_EQ(module->DescribeParameter(4, false).caption, "BRIGHTNESS");

    const PanelAppearance a = module->Apperance();
    EXPECT_EQ(a.width, 3.0f);
    EXPECT_EQ(a.colour, Color(0xFF000000u));
    EXPECT_EQ(a.switchStyle, 0);
    ByteBuffer writer;
    EXPECT_FALSE(module->Save(writer, nullptr));
    EXPECT_FALSE(module->Load(LoadData {}));
    // Compared by address: the frame is passed through, not copied.
    EXPECT_EQ(module->ProcessFrame(&source.frame), &source.frame);
}

// A new note has no earlier values to ramp from, so its first block is flat. The second block then
// ramps from the first block's targets to the new ones.
TEST_F(BaseMODFixture, FirstStepStartsAtItsTargetsThenLevelAndCutoffRampLinearly)
{
    source.Start(1, 60.0f, 127.0f, 0.5f); // pressure 1, brightness 0.5
    Run();
    ASSERT_EQ(module->NumEntries(), 1);
    // Cutoff is a fraction of the sample rate, and full brightness lies 68 semitones above the
    // note. Here 60 + 34 gives note 94, about 1865 Hz or 0.0423.
    const double cutoff0 = PitchToHz(60.0 + 68.0 * 0.5) / kRate;
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_FLOAT_EQ(LastRender().level[size_t(i)], 1.0f);
        ASSERT_FLOAT_EQ(LastRender().cutoff[size_t(i)], float(cutoff0));
    }
    // Ticks: the note's frequency, amp ramping from 0.5 towards AMP 1.0.
    ASSERT_EQ(log.ticks.size(), 128u);
    EXPECT_NEAR(log.ticks[0].frequency, PitchToHz(60.0) / kRate, 1e-12);
    EXPECT_NEAR(log.ticks[0].amplitude, 0.5 * 0.135, 1e-7);
    // Halfway through the block the amp is 0.5 + 0.25 = 0.75, so the tick amplitude is 0.75 x
    // 0.135 = 0.10125.
    EXPECT_NEAR(log.ticks[64].amplitude, (0.5 + 64 * 0.5 / 128) * 0.135, 1e-6);
    // The mix replaces the input: 0.2 x tick plus the rendered level.
    EXPECT_NEAR(out.left[10], 0.2 * log.ticks[10].amplitude + 1.0, 1e-6);
    // The tick enters the right channel with its sign reversed, while the rendered level is equal
    // in both. At sample 10 that gives about 1.0146 on the left and 0.9854 on the right.
    EXPECT_NEAR(out.right[10], -0.2 * log.ticks[10].amplitude + 1.0, 1e-6);

    source.frame.voices.voices[0].SetLevel(63.5f); // pressure 0.5
    source.frame.voices.voices[0].SetBrightness(0.0f);
    log.Clear();
    Run();
    // The brightness descriptor reads the mean of the played voice's two values: 0.25.
    EXPECT_FLOAT_EQ(log.expressions.back().brightness, 0.25f);
    // A ramp starts exactly on the old value and stops one step short of the new one: at sample
    // 127 the level is 1 - 0.5 x 127 / 128 = 0.5039. The target itself belongs to the first sample
    // of the next block.
    for (int i : { 0, 1, 64, 127 })
    {
        EXPECT_NEAR(LastRender().level[size_t(i)], 1.0 - 0.5 * i / 128.0, 1e-6) << i;
        const double b = 0.5 - 0.25 * i / 128.0;
        EXPECT_NEAR(LastRender().cutoff[size_t(i)], PitchToHz(60.0 + 68.0 * b) / kRate, 1e-8) << i;
    }
    // The amp ramp of the first block has arrived at 1.0, so this block starts there without a
    // jump.
    EXPECT_NEAR(log.ticks[0].amplitude, 0.135, 1e-6);
    // The meter shows the block's target, not the 0.5039 of its last sample.
    EXPECT_NEAR(module->GetMeters().level, 0.5f, 1e-6);
    EXPECT_NEAR(module->GetMeters().strike, 1.0f, 1e-6); // strike 127 of a strike descriptor 0.5..1
    EXPECT_EQ(module->GetMeters().released, 0.0f);
}

TEST_F(BaseMODFixture, GlideDetunesTheTickAndPitchMovesGeometricallyAcrossTheBlock)
{
    struct Case
    {
        double glide, factor;
    };
    // The ends of the glide range detune by one semitone, a factor of 2^(1/12) down or up, and the
    // middle leaves the pitch alone.
    for (const Case c : { Case { 0.0, 1.0 / 1.05946309436 }, Case { 1.0, 1.05946309436 }, Case { 0.5, 1.0 } })
    {
        SCOPED_TRACE(c.glide);
        FakeModuleAPI host;
        VoiceLog voices;
        RecordingMOD m(host, voices);
        host.edit[5].SetValue(c.glide);
        Publish(host);
        m.SetSampleRate(false, kRate, 128);
        FrameSource s;
        s.Start(1, 60.0f);
        SignalBuffer b(128);
        m.ProcessAudio(b, &s.frame);
        s.Age();
        // Two semitones stay within the four that a voice may bend, so the same entry slides to
        // the new pitch. The single expression logged below confirms it.
        s.frame.voices.voices[0].SetPitch(62.0f);
        voices.Clear();
        m.ProcessAudio(b, &s.frame);
        b.Clear();
        ASSERT_EQ(voices.expressions.size(), 1u);
        EXPECT_FLOAT_EQ(voices.expressions[0].glide, float(c.glide));
        const double f0 = PitchToHz(60.0) / kRate, f1 = PitchToHz(62.0) / kRate;
        EXPECT_NEAR(voices.ticks[0].frequency, f0 * c.factor, 1e-12);
        // Equal ratios per sample, not equal steps in Hz: a linear ramp would be off by about 3e-7
        // here, far outside the tolerance.
        EXPECT_NEAR(voices.ticks[127].frequency, f0 * std::pow(f1 / f0, 127.0 / 128.0) * c.factor, 1e-10);
    }
}

TEST_F(BaseMODFixture, AnEndedNoteDecaysAndIsErasedAboutOneAndAHalfReleaseTimesLater)
{
    source.Start(1, 60.0f);
    Run();
    Run();
    source.End(1);
    int blocks = 0;
    // The limit of 100 blocks turns a note that is never erased into a failed comparison instead
    // of an endless loop.
    while (module->NumEntries() > 0 && blocks < 100)
    {
        Run();
        ++blocks;
        // In the block that erases the entry there is no new render to look at and the released
        // meter falls back to 0, so both checks are skipped.
        if (module->NumEntries() > 0)
        {
            EXPECT_TRUE(LastRender().ended);
            EXPECT_EQ(module->GetMeters().released, 1.0f);
        }
    }
    // From level 1, 60 dB at 40 dB per 0.06 s: 3969 samples, erased in the block after it fell.
    const double decay = std::exp(-4.605170185988091 / (0.06 * kRate + 1.0));
    // Falling 60 dB takes about 31.02 blocks, rounded up to 32, and one more block erases the
    // entry: 33 in all.
    const int expected = int(std::ceil(std::log(0.001) / std::log(decay) / 128.0)) + 1;
    EXPECT_EQ(blocks, expected);
    // 33 blocks last 95.8 ms against the nominal 90 ms; the tolerance of 6 ms covers the rounding
    // to whole blocks.
    EXPECT_NEAR(expected * 128.0 / kRate, 1.5 * 0.06, 0.006);
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(module->GetMeters().released, 0.0f);
    // Released levels fall by the decay per sample.
    log.Clear();
    source.Start(2, 60.0f);
    Run();
    source.End(2);
    Run();
    ASSERT_EQ(log.renders.size(), 2u);
    EXPECT_TRUE(LastRender().ended);
    // The first released sample is already one decay step below 1, so sample 127 has taken 128
    // steps and stands near 0.80.
    EXPECT_NEAR(LastRender().level[0], decay, 1e-6);
    EXPECT_NEAR(LastRender().level[127], std::pow(decay, 128), 1e-6);
}

TEST_F(BaseMODFixture, TheSwitchBelowOneHalfReleasesEveryNoteAndAdmitsNone)
{
    source.Start(1, 60.0f);
    Run();
    Processing(0).SetValue(0.4);
    source.Start(2, 64.0f);
    Run();
    // Voice 2 started while the switch was off, so the one entry left is voice 1, now released
    // although its note is still held.
    ASSERT_EQ(module->NumEntries(), 1);
    EXPECT_TRUE(module->EntryAt(0).released);
    // Exactly 0.5 counts as on. Release is final, so switching on again does not revive voice 1.
    Processing(0).SetValue(0.5);
    Run();
    // Voice 2 is still held: it gets its entry now; voice 1 stays released.
    ASSERT_EQ(module->NumEntries(), 2);
    EXPECT_TRUE(module->EntryAt(0).released);
    EXPECT_FALSE(module->EntryAt(1).released);
}

TEST_F(BaseMODFixture, ABendBeyondFourSemitonesStartsANewEntryWhileTheOldOneDecays)
{
    source.Start(1, 60.0f);
    Run();
    source.frame.voices.voices[0].SetPitch(63.9f);
    Run();
    ASSERT_EQ(module->NumEntries(), 1);
    const int first = module->EntryAt(0).id;
    EXPECT_FLOAT_EQ(module->EntryAt(0).pitch, 63.9f);
    // The distance is measured from the pitch the entry started at, not from the last one: 64.6 is
    // only 0.7 above 63.9 but 4.6 above 60.
    source.frame.voices.voices[0].SetPitch(64.6f);
    Run();
    ASSERT_EQ(module->NumEntries(), 2);
    EXPECT_EQ(module->EntryAt(0).id, first); // ascending ids
    EXPECT_TRUE(module->EntryAt(0).released);
    EXPECT_FALSE(module->EntryAt(1).released);
    EXPECT_FLOAT_EQ(module->EntryAt(1).pitch, 64.6f);
    EXPECT_FLOAT_EQ(module->EntryAt(0).pitch, 63.9f); // a released entry keeps its pitch
}

TEST_F(BaseMODFixture, NewNotesArePrimedWithASecondStepInTheirFirstFrame)
{
    for (bool prime : { false, true })
    {
        SCOPED_TRACE(prime);
        module->primeNewVoices = prime;
        log.Clear();
        // The second pass needs a fresh id to count as a new note. Note 1 is still held and keeps
        // its own entry.
        source.Start(prime ? 2 : 1, 60.0f);
        Run();
        int firstFrame = 0;
        for (const auto& e : log.expressions)
            firstFrame += e.id == log.expressions.back().id ? 1 : 0;
        EXPECT_EQ(firstFrame, prime ? 2 : 1);
        // Unprimed, one entry ticks 128 times. Primed, the old entry adds 128 and the new one 256
        // for its two steps, 384 in all.
        EXPECT_EQ(log.ticks.size(), (prime ? 2u : 1u) * 128u + (prime ? 128u : 0u));
        log.Clear();
        Run();
        EXPECT_EQ(log.renders.size(), prime ? 2u : 1u); // one per entry
    }
}

TEST_F(BaseMODFixture, AZeroSampleBlockRendersNothingAndBeforeARateThereIsSilence)
{
    source.Start(1, 60.0f);
    Run(0);
    EXPECT_TRUE(log.ticks.empty());
    // The output is cleared over its full capacity, although the block has no samples and Run had
    // filled the channels with 0.5.
    for (int i = 0; i < kMaxSignalSamples; ++i)
        ASSERT_EQ(out.left[i], 0.0f);

    FakeModuleAPI host;
    VoiceLog voices;
    // SetSampleRate is left out on purpose: the frame must still come back with its note, but no
    // entry is made and the input is wiped.
    RecordingMOD unprepared(host, voices);
    Publish(host);
    FrameSource s;
    s.Start(1, 60.0f);
    SignalBuffer b(128);
    b.AsStereo()->left[3] = 0.5f;
    const VoderirFrame* r = unprepared.ProcessAudio(b, &s.frame);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->voices.numVoices, 1);
    EXPECT_EQ(unprepared.NumEntries(), 0);
    EXPECT_EQ(b.AsStereo()->left[3], 0.0f);
    b.Clear();
}

TEST_F(BaseMODFixture, AFullPoolGivesTheQuietestReleasedPlaceToANewNote)
{
    Processing(9).SetValue(1.0); // long release: every ended note stays
    int id = 1;
    // Four rounds of sixteen notes, each released by the block after it, fill the pool. At this
    // release a note needs over 500 blocks to die, so none is erased in the eight run here.
    for (int round = 0; round < 4; ++round)
    {
        for (int k = 0; k < 16; ++k)
            source.Start(id++, 40.0f + k, 127.0f - round);
        Run();
        source.frame.voices.Clear();
        Run();
    }
    ASSERT_EQ(module->NumEntries(), BaseMOD::kPoolSize);
    const int destroyedBefore = log.destroyed;
    source.Start(id, 70.0f);
    Run();
    EXPECT_EQ(module->NumEntries(), BaseMOD::kPoolSize);
    // One voice destroyed with the count unchanged means that the new note replaced an entry and
    // did not push the pool past its size.
    EXPECT_EQ(log.destroyed, destroyedBefore + 1);
    const BaseMOD::VoiceEntry* fresh = nullptr;
    for (int i = 0; i < module->NumEntries(); ++i)
        if (!module->EntryAt(i).released)
            fresh = &module->EntryAt(i);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FLOAT_EQ(fresh->pitch, 70.0f);
    EXPECT_EQ(module->FindEntry(module->EntryAt(0).id), &module->EntryAt(0));
    // Ids must still ascend after a replacement, wherever the freed place was.
    for (int i = 1; i < module->NumEntries(); ++i)
        ASSERT_LT(module->EntryAt(i - 1).id, module->EntryAt(i).id);
}

TEST_F(BaseMODFixture, TheKnobColumnFillsTheLeftThirdBelowTheHeader)
{
    struct Case
    {
        bool show, right;
        std::vector<int> parameters;
        float x;
    };
    // Without the extra knobs only PRESSURE and BRIGHTNESS remain, at the same size.
    // Right-aligned, the column starts at 100 + 201 = 301 and its 99 units end at the panel's
    // right edge, 400.
    const Case cases[] = { { true, false, { 2, 3, 4, 5 }, 0.0f }, { false, false, { 3, 4 }, 0.0f },
                           { true, true, { 2, 3, 4, 5 }, 0.67f } };
    for (const auto& c : cases)
    {
        FakeModuleAPI host;
        VoiceLog voices;
        RecordingMOD m(host, voices, c.show);
        m.rightAlignedKnobs = c.right;
        Sprite panel;
        panel.xx = 100.0f;
        panel.yy = 0.0f;
        panel.ww = 300.0f;
        panel.hh = 200.0f;
        MouseState mouse {};
        alignas(64) unsigned char pageStorage[256] = {};
        m.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
        ASSERT_EQ(host.widgets.size(), c.parameters.size());
        for (size_t i = 0; i < c.parameters.size(); ++i)
        {
            const WidgetRecord& w = host.widgets[i];
            EXPECT_EQ(w.parameter, c.parameters[i]);
            EXPECT_NEAR(w.sprite.ww, 0.33f * 300.0f, 1e-3f);
            EXPECT_NEAR(w.sprite.xx, 100.0f + c.x * 300.0f, 1e-3f);
            EXPECT_NEAR(w.sprite.hh, 0.195f * 200.0f, 1e-3f);
        }
    }
}

// Each knob of the column turns its own parameter; a STRIKE or PRESSURE knob that had been made a
// plain value (a long hold disconnects it) becomes its per-voice source again when turned, at the
// value it was turned to, while BRIGHTNESS and GLIDE stay what they are.
TEST_F(BaseMODFixture, TurningTheColumnsKnobsRestoresStrikeAndPressureSources)
{
    FakeModuleAPI host;
    VoiceLog voices;
    RecordingMOD m(host, voices, true);
    const Sprite panel(300, 200);
    alignas(64) unsigned char pageStorage[256] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage);
    ModulationDesc* edit = host.GetRenderModulations(0);
    struct Case
    {
        int parameter;
        int kindAfter;
    };
    for (const Case c : { Case { 2, ModulationDesc::STRIKE }, Case { 3, ModulationDesc::PRESSURE },
                          Case { 4, ModulationDesc::ZERO }, Case { 5, ModulationDesc::ZERO } })
    {
        // All four start as plain values of 0.5, so both a changed kind and a change to the wrong
        // knob are visible.
        for (int p = 2; p <= 5; ++p)
            edit[p] = ModulationDesc(ModulationDesc::ZERO), edit[p].SetValue(0.5);
        // An idle draw records where each knob lies; clearing first leaves only this draw's
        // rectangles to search.
        host.widgets.clear();
        MouseState idle {};
        m.DrawControls(panel, idle, page);
        Sprite knob;
        for (const WidgetRecord& w : host.widgets)
            if (w.parameter == c.parameter)
                knob = w.sprite;
        MouseState press {};
        press.mx = int(knob.xx + knob.ww / 2.0f);
        press.my = int(knob.yy + knob.hh / 2.0f);
        press.pressed = press.justPressed = 1;
        m.DrawControls(panel, press, page);
        // Press and drag are two draws, as a mouse delivers them over two frames.
        MouseState drag = press;
        drag.justPressed = 0;
        drag.dragging = 1;
        drag.dy = -10000; // far past the top
        m.DrawControls(panel, drag, page);
        EXPECT_EQ(edit[c.parameter].kind, c.kindAfter) << c.parameter;
        EXPECT_FLOAT_EQ(edit[c.parameter].scale, 1.0f) << c.parameter; // a source's own value field
        for (int p = 2; p <= 5; ++p)
            if (p != c.parameter)
            {
                EXPECT_EQ(edit[p].kind, ModulationDesc::ZERO) << p;
                EXPECT_FLOAT_EQ(edit[p].scale, 0.5f) << p;
            }
    }
}
