// The bass and violin trackers on a recording module API: ranges and the string-set selector by
// edition, hops gathered from blocks of any size, the re-tracker's contract, the panel's help,
// clip colour and logos, tracking of synthesised strings, and extreme input.
#include "ui/TestPages.h"

#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/SecretModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"
#include "support/AllocationCounter.h"
#include "support/BowedStrings.h"
#include "support/FluidsynthRender.h"
#include "support/PluckedStrings.h"
#include "tracker/modules/BaseTrackerModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{
// Runs the tracker modules without the program around them. RecordingHost supplies the edition
// code and the engine rate and records the tracking range it is given; Panel adds a canvas and a
// render loop for the drawing tests. Feed sends mono audio through ProcessAudio in blocks, and
// Listen builds on it to reduce the frames to notes. The module returns null until its first hop
// of 256 samples is complete and then keeps returning the latest frame between hops, so callbacks
// test for null and may see one frame several times.
struct RecordingHost : FakeModuleAPI
{
    explicit RecordingHost(int code, int rate = 0) : engineRate(rate) { hostInfo.instrumentCode = code; }
    // Reports the rate given at construction, which the modules read when they are built. The
    // block of 256 samples is as long as one hop.
    void GetSampleRate(int& rate, int& block) override
    {
        rate = engineRate;
        block = 256;
    }
    void SetTrackingRange(int low, int high) override
    {
        trackingLow = low;
        trackingHigh = high;
    }
    int engineRate;
    // -1 shows that SetTrackingRange has not been called yet.
    int trackingLow = -1, trackingHigh = -1;
};

constexpr int kSlot = 1;

// One module with what it needs to be drawn. code picks the edition and has to be known at
// construction, since it goes to the host before the module exists.
template <class Module>
struct Panel
{
    explicit Panel(int code, int rate = 0) : host(code, rate) {}
    // Clears the draw list first, so the result holds this frame only. The returned reference is
    // the canvas's own list and changes with the next Draw.
    const std::vector<Sprite>& Draw(MouseState mouse)
    {
        canvas.ClearDrawList();
        KeyRecords keys;
        module.DrawFrame(Sprite(400, 300), mouse, keys, loop);
        return canvas.GetDrawList();
    }
    // Looks only at the last Draw. A null argument would match a sprite without a texture, so a
    // caller whose texture may be missing tests for null first.
    bool Drew(Texture* t)
    {
        for (const Sprite& s : canvas.GetDrawList())
            if (s.texture == t)
                return true;
        return false;
    }

    // The order of these members matters: they are built from top to bottom, canvas and loop take
    // the host, and the module takes the canvas. Destruction runs the other way, so the module
    // goes first.
    RecordingHost host;
    SecretModuleAPI canvas { host, kSlot };
    TestRenderLoop loop { host };
    Module module { canvas };
};

MouseState At(int x, int y)
{
    MouseState m;
    m.mx = x;
    m.my = y;
    return m;
}

// Feeds mono audio in blocks; calls onBlock with the returned frame (may be null).
void Feed(BaseTrackerModule& m, const std::vector<float>& audio, int block,
          const std::function<void(const VoderirFrame*, size_t)>& onBlock = {})
{
    // Holds 256 samples, so block must not be larger.
    SignalBuffer buffer(256);
    // Samples at the end that do not fill a block are not fed.
    for (size_t start = 0; start + size_t(block) <= audio.size(); start += size_t(block))
    {
        // Asked for again on each turn, because the buffer has just been through ProcessAudio.
        // Both the buffer and its mono part carry a count, and the two must agree.
        MonoBlock* mono = buffer.AsMono();
        buffer.count = block;
        mono->count = block;
        std::copy_n(audio.data() + start, block, mono->samples);
        const VoderirFrame* f = m.ProcessAudio(buffer, nullptr);
        // The second argument is the number of samples fed so far, this block included, which
        // callers turn into a time.
        if (onBlock)
            onBlock(f, start + size_t(block));
    }
    buffer.Clear();
}

// The notes of the frame after the audio, and whether any block showed another note.
struct Heard
{
    std::vector<int> lastNotes;
    int mostVoices = 0;
};
// mostVoices is the peak over the whole run and lastNotes belongs to the last frame only. Blocks
// before the first complete hop are skipped.
Heard Listen(BaseTrackerModule& m, const std::vector<float>& audio, int block)
{
    Heard h;
    Feed(m, audio, block, [&](const VoderirFrame* f, size_t) {
        if (f == nullptr)
            return;
        h.mostVoices = std::max(h.mostVoices, f->voices.numVoices);
        // Emptied for each frame, so a note that ended earlier does not remain in the result.
        h.lastNotes.clear();
        for (int i = 0; i < f->voices.LiveCount(); ++i)
            h.lastNotes.push_back(int(std::lround(f->voices.voices[i].Pitch())));
    });
    return h;
}
}

TEST(BaseTrackerModule, TheEditionDecidesTheSelectorAndTheSelectorSetsTheRange)
{
    Panel<Grumbel2Module> bass(10);
    EXPECT_EQ(bass.module.GetLowestNote(), 28);
    EXPECT_EQ(bass.module.GetHighestNote(), 76);
    bass.Draw(MouseState());
    Texture* bassSelector = bass.module.GetParameterTexture(BaseTrackerModule::kLowestNoteSelector);
    // Passes if the selector has no texture and also if it has one that was not drawn.
    EXPECT_FALSE(bassSelector != nullptr && bass.Drew(bassSelector)) << "no selector in a guitar edition";
    EXPECT_EQ(bass.module.GetLowestNoteSelector().SelectedIndex(), 0);

    Panel<Fiorel1Module> cello(30);
    auto& selector = cello.module.GetLowestNoteSelector();
    EXPECT_EQ(selector.SelectedIndex(), 1);
    cello.Draw(MouseState());
    EXPECT_TRUE(cello.Drew(cello.module.GetParameterTexture(BaseTrackerModule::kLowestNoteSelector)));
    struct Case
    {
        int index;
        const char* name;
        int low, high, selected;
    };
    // The high note is 55 semitones above the low one but at most 100: 36 gives 91, while 48 would
    // give 103 and is held at 100. Index 7 lies outside the list, so its name is "-" and choosing
    // it selects entry 0.
    for (const Case& c : { Case { 3, "G3 VIOLIN", 55, 100, 3 }, Case { 0, "E1 BASS", 28, 83, 0 },
                           Case { 2, "C3 VIOLA", 48, 100, 2 }, Case { 1, "C2 CELLO", 36, 91, 1 },
                           Case { 7, "-", 28, 83, 0 } })
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(selector.GetItemName(c.index), c.name);
        selector.DoAction(c.index);
        EXPECT_EQ(cello.module.GetLowestNote(), c.low);
        EXPECT_EQ(cello.module.GetHighestNote(), c.high);
        EXPECT_EQ(selector.SelectedIndex(), c.selected);
    }
    // The stage takes the range at the next hop.
    selector.DoAction(3);
    // One hop of silence is enough, as the stage reads the selector's range when a hop runs.
    Feed(cello.module, std::vector<float>(256, 0.0f), 256);
    EXPECT_EQ(cello.module.Stage().Working().lowestPitch, 55);
    // The stage's upper limit is three semitones above the module's 100.
    EXPECT_EQ(cello.module.Stage().Working().highestPitch, 103);
}

TEST(BaseTrackerModule, BlocksGatherIntoHopsAndBetweenHopsTheLastFrameStands)
{
    struct Case
    {
        int block;
        std::vector<bool> frames; // after each block: a frame or null
    };
    // With blocks of 200, the first completes no hop, the second brings 400 samples and leaves 144
    // waiting, and the third brings 600 and leaves 88.
    for (const Case& c : { Case { 128, { false, true, true, true } }, Case { 256, { true, true } },
                           Case { 64, { false, false, false, true, true } }, Case { 200, { false, true, true } } })
    {
        SCOPED_TRACE(c.block);
        RecordingHost host(0, 48000);
        Grumbel2Module m(host);
        int hops = 0;
        size_t i = 0;
        // The audio is exactly one block per expected entry, so i stays inside frames.
        Feed(m, std::vector<float>(size_t(c.block) * c.frames.size(), 0.01f), c.block,
             [&](const VoderirFrame* f, size_t fed) {
                 EXPECT_EQ(f != nullptr, bool(c.frames[i++]));
                 EXPECT_EQ(m.SamplesWaiting(), int(fed % 256));
                 // Compares addresses: the module hands out the stage's own output, so a kept
                 // pointer shows later hops too.
                 if (f != nullptr)
                     EXPECT_EQ(f, &m.Stage().Output());
                 hops = int(fed / 256);
             });
        // A hop lasts 256 / 48000 s, about 5.33 ms, however the host cut its blocks.
        EXPECT_EQ(m.Stage().Output().durationInMs, hops > 0 ? float(256.0 / 48000.0 * 1000.0) : 0.0f);
    }
}

TEST(BaseTrackerModule, TheRetrackerGetsAFrameForEveryMonoHopOnAnAPIOfItsOwn)
{
    FakeModuleAPI api;
    Fiorel1Module m(api);
    // The rate is set by hand here, because this API is a plain fake without an engine rate. At
    // 22050 Hz a hop of 256 samples lasts about 11.6 ms.
    m.SetSampleRate(false, 22050, 256);
    EXPECT_EQ(m.GetSampleRateHz(), 22050);
    const std::vector<float> audio = RenderBowed({ 57 }, 22050, 1.0, 0.0);
    int frames = 0, blocks = 0;
    Feed(m, audio, 256, [&](const VoderirFrame* f, size_t) {
        ++blocks;
        frames += f != nullptr;
    });
    // Blocks are as long as a hop, so each call completes one and none may return null.
    EXPECT_EQ(frames, blocks);
    // Stops here if the count is wrong, since the next line reads voice 0.
    ASSERT_EQ(m.Stage().Output().voices.numVoices, 1);
    EXPECT_EQ(std::lround(m.Stage().Output().voices.voices[0].Pitch()), 57);
}

TEST(BaseTrackerModule, PreparingSetsTheTrackingRangeAndRebuildsTheFrontEndOnlyForAnotherRate)
{
    RecordingHost host(0, 48000);
    Fiorel1Module m(host);
    EXPECT_EQ(m.FrontEnd().SampleRate(), 48000.0) << "built for the engine's rate";
    EXPECT_EQ(m.Stage().SampleRate(), 48000.0);
    // The engine's address serves as the mark of a rebuild: it must stay the same when the same
    // rate is set again and differ after a new one.
    const DFTEngine* engine = m.FrontEnd().Engine();
    m.SetSampleRate(false, 48000, 256);
    EXPECT_EQ(host.trackingLow, 38);
    EXPECT_EQ(host.trackingHigh, 102);
    EXPECT_EQ(m.FrontEnd().Engine(), engine);
    // The stage has to follow the new rate in place, so references to it stay valid across a rate
    // change.
    FinalTracker3Module* stage = &m.Stage();
    m.SetSampleRate(false, 44100, 256);
    EXPECT_NE(m.FrontEnd().Engine(), engine);
    EXPECT_EQ(m.FrontEnd().SampleRate(), 44100.0);
    EXPECT_EQ(&m.Stage(), stage) << "the stage is built once";
    EXPECT_EQ(m.Stage().SampleRate(), 44100.0);

    // This API gives no engine rate, and the module then builds its front end for 44100 Hz.
    FakeModuleAPI noRate;
    Grumbel2Module fallback(noRate);
    EXPECT_EQ(fallback.FrontEnd().SampleRate(), 44100.0);
}

TEST(BaseTrackerModule, HelpIsRepaintedOnlyOnATopicChangeAndFollowsTheKnobUnderThePointer)
{
    Panel<Fiorel1Module> p(30);
    Texture* help = p.module.GetHelpTexture();
    ASSERT_NE(help, nullptr);
    const char* gain = "Leave this at 0 dB and use the gain on your interface instead! Make sure you can play the "
                       "full dynamic range, but without clipping.";
    const char* gate =
        "Notes will trigger when the indicator is above the gate. Set this low for low latency and high responsiveness.";
    const char* floor = "Set input gain first. Experimental: Below this noise floor, notes will not be tracked.";
    struct Case
    {
        int topic;
        const char* text; // null: the logo
        bool repainted;
    };
    // The order counts, as each case starts from the topic the one before it left: 2 after 2 and 8
    // after 8 must not repaint, while a change of topic must.
    for (const Case& c : { Case { 2, gain, true }, Case { 2, gain, false }, Case { 6, gate, true },
                           Case { 8, floor, true }, Case { 8, floor, false }, Case { 0, nullptr, true } })
    {
        SCOPED_TRACE(c.topic);
        // Cleared by hand, so the flag tells about the next ShowHelp alone.
        help->GetList(0).changed = false;
        p.module.ShowHelp(c.topic);
        EXPECT_EQ(help->GetList(0).changed, c.repainted);
        EXPECT_EQ(p.module.GetHelpTopic(), c.topic);
        // Comparing pointers is enough, because c.text is one of these three or null. For the logo
        // none of the texts may be found.
        for (const char* t : { gain, gate, floor })
            EXPECT_EQ(help->GetList(0).FindText(t), t == c.text);
    }
    struct Over
    {
        int x, y, topic;
    };
    // The first three points lie over knobs and the last over none, which brings back topic 0.
    // Neighbouring cases have different topics, so a pointer that had no effect would be noticed.
    for (const Over& o : { Over { 100, 264, 8 }, Over { 300, 264, 6 }, Over { 100, 198, 2 }, Over { 300, 60, 0 } })
    {
        SCOPED_TRACE(o.topic);
        p.Draw(At(o.x, o.y));
        EXPECT_EQ(p.module.GetHelpTopic(), o.topic);
    }
}

TEST(BaseTrackerModule, TheLogoVariantFollowsTheEdition)
{
    // Copies the drawing commands out, because the panel and its texture are gone when the lambda
    // returns. The logos are then compared byte by byte.
    const auto logo = [](int code) {
        Panel<Fiorel1Module> p(code);
        p.module.ShowHelp(0);
        const DrawCommandList& list = p.module.GetHelpTexture()->GetList(0);
        return std::vector<uint8_t>(list.GetData(), list.GetData() + list.GetLength());
    };
    const auto guitar = logo(10);
    // Two empty lists would be equal, so the comparison below needs this first.
    EXPECT_FALSE(guitar.empty());
    EXPECT_EQ(logo(20), guitar);
    EXPECT_NE(logo(30), guitar);
    EXPECT_EQ(logo(0), logo(30));
}

TEST(BaseTrackerModule, TheGainKnobTurnsRedAboveMinusSixDecibelsAndThePanelIsGrey)
{
    // 0.9 is about -0.9 dB and 0.1 is -20 dB, one on each side of the limit.
    for (const float sample : { 0.9f, 0.1f })
    {
        SCOPED_TRACE(sample);
        Panel<Grumbel2Module> p(0);
        // 256 samples complete one hop, so the module has heard the signal before it is drawn.
        Feed(p.module, std::vector<float>(256, sample), 256);
        // Taken before drawing, because Draw must leave the canvas colour as it found it even when
        // the knob was painted red.
        const CanvasColor panel = p.canvas.GetColor();
        p.Draw(MouseState());
        const Sprite* gain = nullptr;
        // If the knob's texture is drawn more than once, the last sprite is judged.
        for (const Sprite& s : p.canvas.GetDrawList())
            if (s.texture == p.module.GetParameterTexture(BaseTrackerModule::kInputGain))
                gain = &s;
        ASSERT_NE(gain, nullptr);
        // Checks both ways: red for the loud signal and not red for the quiet one.
        EXPECT_EQ(gain->color == Color(0xffd04040), sample > 0.5f);
        EXPECT_EQ(p.canvas.GetColor(), panel);
    }

    const PanelAppearance a = Panel<Grumbel2Module>(0).module.Apperance();
    EXPECT_EQ(a.width, 2.0f);
    EXPECT_EQ(a.colour, ColorGrey(0.3f));
    EXPECT_EQ(a.switchStyle, 0);
}

TEST(BaseTrackerModule, HeaderCarriesTheCreditLineAndTheStagesPanel)
{
    Panel<Grumbel2Module> p(0);
    p.module.PaintBackground("BASS");
    const std::vector<Sprite>& sprites = p.Draw(MouseState());
    // The two assertions come before the text checks, which read the first sprite and its texture.
    ASSERT_FALSE(sprites.empty());
    ASSERT_NE(sprites[0].texture, nullptr);
    EXPECT_TRUE(sprites[0].texture->GetList(0).FindText("BY  VELMORA"));
    EXPECT_TRUE(sprites[0].texture->GetList(0).FindText("BASS"));
    ASSERT_NE(p.module.Stage().GetPanelTexture(), nullptr);
    EXPECT_GT(p.module.Stage().GetPanelTexture()->GetList(0).GetLength(), 0);
}

TEST(BaseTrackerModule, SynthesisedStringsGiveTheirNoteOneVoiceEach)
{
    struct Case
    {
        const char* name;
        bool bass;
        std::vector<float> audio;
        int note;
    };
    const int rate = 44100;
    // The plucks start at 0.05 s and last 1.2 s, beyond the 1 s of audio, so the note is still
    // sounding in the last frame that Listen reports.
    const Case cases[] = {
        { "plucked bass A1", true, RenderPlucks({ Pluck { 0.05, 33, 1.2 } }, rate, 1.0), 33 },
        { "plucked bass E2", true, RenderPlucks({ Pluck { 0.05, 40, 1.2 } }, rate, 1.0), 40 },
        { "bowed cello D3 with vibrato", false, RenderBowed({ 50 }, rate, 1.0, 0.2), 50 },
        { "bowed violin A4", false, RenderBowed({ 69 }, rate, 1.0, 0.0), 69 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingHost host(30, rate);
        std::unique_ptr<BaseTrackerModule> m;
        if (c.bass)
            m = std::make_unique<Grumbel2Module>(host);
        else
            m = std::make_unique<Fiorel1Module>(host);
        m->SetSampleRate(false, rate, 128);
        const Heard h = Listen(*m, c.audio, 128);
        ASSERT_EQ(h.lastNotes.size(), 1u);
        EXPECT_EQ(h.lastNotes[0], c.note);
        // The last frame must hold one voice, but a second one is allowed on the way there.
        EXPECT_LE(h.mostVoices, 2);
    }
    // Silence stays silent.
    RecordingHost host(0, rate);
    // A new module, so no voice from the cases above can reach the silent run.
    Grumbel2Module quiet(host);
    EXPECT_EQ(Listen(quiet, std::vector<float>(size_t(rate), 0.0f), 256).mostVoices, 0);
}

// A soundfont's attack raises the low notes' upper harmonics before their fundamental: the low
// note read in the first hops must resolve before a higher reading made of its harmonics may
// start a voice, or the note first sounds an octave or a seventh up.
TEST(BaseTrackerModule, ASoundfontAttackStartsNoVoiceOnAnotherNote)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its soundfont is missing (scripts/setup installs them)";
    struct Case
    {
        const char* name;
        bool bass;
        int program, note, rate;
    };
    const Case cases[] = {
        { "fingered bass E1", true, 33, 28, 44100 }, { "fingered bass E1", true, 33, 28, 48000 },
        { "fingered bass F1", true, 33, 29, 44100 }, { "fingered bass G1", true, 33, 31, 48000 },
        { "fingered bass D2", true, 33, 38, 44100 }, { "fingered bass G2", true, 33, 43, 48000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.rate);
        std::vector<float> audio = RenderWithFluidsynth({ { 0.3, 0.6, c.note, 100 } }, c.program, c.rate);
        // Pads or cuts to 1.2 s, whatever length the renderer returned.
        audio.resize(size_t(1.2 * c.rate), 0.0f);
        RecordingHost host(30, c.rate);
        std::unique_ptr<BaseTrackerModule> m;
        if (c.bass)
            m = std::make_unique<Grumbel2Module>(host);
        else
            m = std::make_unique<Fiorel1Module>(host);
        m->SetSampleRate(false, c.rate, 128);
        // Collects the notes of all judged frames, so a wrong note in a single frame fails the
        // case, and so does hearing nothing.
        std::set<int> heard;
        Feed(*m, audio, 128, [&](const VoderirFrame* f, size_t end) {
            // The note starts at 0.3 s and lasts 0.6 s, so only frames before its end at 0.9 s
            // count. end is the sample count after the block.
            if (f != nullptr && double(end) / c.rate < 0.9)
                for (int i = 0; i < f->voices.LiveCount(); ++i)
                    heard.insert(int(std::lround(f->voices.voices[i].Pitch())));
        });
        EXPECT_EQ(heard, std::set<int> { c.note });
    }
}

// A bowed note 40 cents off its tuning reads the same from its first hops on: once two hops agree,
// its voice opens at the nearest note, without waiting until the medium window holds the note
// alone (≈ 46 ms after the attack, late for a played note).
TEST(BaseTrackerModule, ABowedNoteOffItsTuningOpensOnItsNearestNoteSoonAfterItsAttack)
{
    struct Case
    {
        int note;
        double detune;
        int rate;
    };
    // The detuning is in semitones: 69 - 0.4 = 68.6, which still rounds to 69.
    const Case cases[] = { { 69, -0.4, 44100 }, { 69, 0.4, 48000 }, { 76, -0.4, 48000 }, { 60, 0.4, 44100 } };
    constexpr double kOnset = 0.3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.note << " " << c.detune << " at " << c.rate);
        const std::vector<float> audio
            = RenderBowedNotes({ BowedNote { kOnset, c.note, 0.5, c.detune } }, c.rate, 1.0, 0.0);
        RecordingHost host(30, c.rate);
        Fiorel1Module m(host);
        m.SetSampleRate(false, c.rate, 128);
        int firstNote = -1;
        double firstSeconds = 0.0;
        Feed(m, audio, 128, [&](const VoderirFrame* f, size_t end) {
            // firstNote stays at -1 until a voice appears, so only the first one is kept.
            if (f != nullptr && firstNote < 0 && f->voices.LiveCount() > 0)
            {
                firstNote = f->voices.voices[0].note;
                // Measured to the end of the block that first shows the voice, so the wait for a
                // hop to fill is part of the figure.
                firstSeconds = double(end) / c.rate - kOnset;
            }
        });
        EXPECT_EQ(firstNote, c.note);
        // 30 ms is a little over five hops at either rate. If no voice opened, firstSeconds would
        // still be 0 and pass here; the note check above catches that case.
        EXPECT_LT(firstSeconds, 0.030);
    }
}

// When the bow leaves the string the sound falls away within a few hops, while the medium window
// still holds the note's upper harmonics: no voice opens on them, so a bowed note with vibrato
// gives one note-on, its own.
TEST(BaseTrackerModule, ABowedNoteThatStopsGivesNoNoteOnAfterItsOwn)
{
    struct Case
    {
        int note;
        double onset, duration;
    };
    // The onsets fall at different places within a hop: about 15, 103 and 174 samples past a
    // multiple of 256.
    const Case cases[] = { { 71, 0.3022, 0.266 }, { 69, 0.31, 0.359 }, { 67, 0.3, 0.531 } };
    constexpr int rate = 44100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.note << " for " << c.duration << " s");
        const std::vector<float> audio
            = RenderBowedNotes({ BowedNote { c.onset, c.note, c.duration } }, rate, 1.0, 0.2);
        RecordingHost host(30, rate);
        Fiorel1Module m(host);
        m.SetSampleRate(false, rate, 128);
        std::vector<int> noteOns;
        // The voice ids of the block before. An id not among them is a new voice and counts as a
        // note-on.
        std::set<int> sounding;
        Feed(m, audio, 128, [&](const VoderirFrame* f, size_t) {
            std::set<int> now;
            // The null test comes first, so a block without a frame gives an empty set instead of
            // reading through null.
            for (int i = 0; f != nullptr && i < f->voices.LiveCount(); ++i)
            {
                now.insert(f->voices.voices[i].id);
                // Works by id and not by note: a held voice counts once, while a voice that starts
                // again under a new id on the same note counts again and fails the test.
                if (sounding.count(f->voices.voices[i].id) == 0)
                    noteOns.push_back(f->voices.voices[i].note);
            }
            sounding = now;
        });
        EXPECT_EQ(noteOns, std::vector<int> { c.note });
    }
}

TEST(BaseTrackerModule, ExtremeInputGivesFiniteFramesOfAtMostTwoVoicesAndNoBlockAllocates)
{
    RecordingHost host(0, 44100);
    Fiorel1Module m(host);
    m.SetSampleRate(false, 44100, 256);
    // A fixed seed, so the generator gives the same sequence on each run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> full(-1.0f, 1.0f);
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1e-42f, 0.0f };
    SignalBuffer buffer(256);
    long allocations = 0;
    for (int block = 0; block < 600; ++block)
    {
        // From 0 to 256, so empty blocks and completely full ones both occur.
        const int count = int(rng() % 257);
        MonoBlock* mono = buffer.AsMono();
        buffer.count = count;
        mono->count = count;
        // Changes every 60 blocks: noise up to block 59, specials up to 119, denormals up to 179,
        // silence up to 239, then noise again. What one kind leaves in the tracker meets the next.
        const int kind = (block / 60) % 4;
        for (int i = 0; i < count; ++i)
            mono->samples[i] = kind == 0 ? full(rng) : kind == 1 ? specials[rng() % 5] : kind == 2 ? 1e-40f : 0.0f;
        // The gain at both ends.
        for (ModulationDesc* table : { host.GetProcessModulations(0), m.GetModulations() })
            if (table != nullptr)
                table[BaseTrackerModule::kInputGain].SetValue(block % 2 == 0 ? 0.0f : 1.0f);
        // Every buffer kind: the mono samples as they are, spread over stereo or the string lanes,
        // or no payload at all.
        switch (block % 4)
        {
            case 1: buffer.AsStereo(); break;
            case 2: buffer.AsLanes(); break;
            // The count is set again after Clear, so the module is told of samples that have no
            // payload behind them.
            case 3: buffer.Clear(); buffer.count = count; break;
            default: break;
        }
        // Opened after the buffer is prepared and read straight after the call, so neither the
        // test's own work nor the assertions below are counted.
        allocation_counter::ScopedAllocationWatch watch;
        const VoderirFrame* f = m.ProcessAudio(buffer, nullptr);
        allocations += watch.Count();
        // Until 256 samples have come in there is no frame to check, but the allocations of such
        // blocks have already been added.
        if (f == nullptr)
            continue;
        ASSERT_LE(f->voices.numVoices, 2);
        // Goes through numVoices and not LiveCount(), so every voice the frame lists must be
        // finite.
        for (int v = 0; v < f->voices.numVoices; ++v)
        {
            ASSERT_TRUE(std::isfinite(f->voices.voices[v].Pitch()));
            ASSERT_TRUE(std::isfinite(f->voices.voices[v].Level()));
        }
        ASSERT_TRUE(std::isfinite(m.GetInputLevel()));
    }
    buffer.Clear();
    EXPECT_EQ(allocations, 0);
}
