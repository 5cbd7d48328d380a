/*
 * Tests StringsModule at two levels. Some tests build pad voices directly, set their expression
 * and render them side by side with a reference; others start notes in a frame source and run
 * whole blocks through the module. Both kinds read their tables from one module that lives for the
 * whole suite, so settings and sounding notes would carry over from test to test. SetUp therefore
 * publishes the descriptors, sets the rate and runs blocks until the module holds no entries.
 */
#include "modules/synths/RecordingGeneratorVoice.h"
#include "modules/synths/SynthHostAPI.h"

#include "modules/framework/NoteConversions.h"
#include "modules/synths/StringsModule.h"
#include "modules/synths/StringsProcessor.h"

#include "../../render/DrawRecordDump.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using PadVoice = StringsModule::PadVoice;

// One module for the suite: its 64 tables take 128 MB and a moment to build.
struct StringsModuleTest : ::testing::Test
{
    static inline std::unique_ptr<SynthHostAPI> api;
    static inline std::unique_ptr<StringsModule> module;

    static void SetUpTestSuite()
    {
        api = std::make_unique<SynthHostAPI>(); // reports rate 0: the tables are built for 44100 Hz
        module = std::make_unique<StringsModule>(*api);
    }
    static void TearDownTestSuite()
    {
        // The module was built on a reference to the api, so it has to go first.
        module.reset();
        api.reset();
    }

    // Unlike the static api and module, this belongs to the fixture object, which is new for each
    // test, so a test starts with no notes of its own.
    FrameSource source;

    // The wait is bounded: 200 blocks of 128 samples are 25600 samples, about 0.58 s at 44100 Hz.
    // It ends sooner once no entry is left, and as the source has no notes yet, nothing new starts
    // meanwhile.
    void SetUp() override
    {
        Publish(*api);
        // Needed because the glide test leaves the shared module at 48000 Hz.
        module->SetSampleRate(false, 44100, 128);
        // Earlier tests' notes decay away first.
        for (int i = 0; i < 200 && module->NumEntries() > 0; ++i)
            Run();
    }

    // Gives a reference into the api's table, so tests change a descriptor in place.
    ModulationDesc& Processing(int i) { return api->GetProcessModulations(0)[i]; }

    // Returns the frame the module hands back, in which tests find the voice's id. The notes age
    // only after the block, so a note started just before this call is rendered at its starting
    // age.
    const VoderirFrame* Run(int n = 128, StereoBlock* out = nullptr)
    {
        SignalBuffer buffer(n);
        buffer.AsStereo();
        const VoderirFrame* r = module->ProcessAudio(buffer, &source.frame);
        if (out != nullptr)
            *out = *buffer.AsStereo();
        // Comes after the copy to the caller, which needs the stereo block still in place.
        buffer.Clear();
        source.Age();
        return r;
    }

    // The note number is the rounded pitch, with halves going away from zero: 57.4 gives 57 and
    // 127.5 gives 128. Age 1 marks a note's first frame.
    static VoderirFrame::Voice FrameVoice(float pitch, int age = 1)
    {
        VoderirFrame::Voice v(1, int(std::lround(pitch)), 100.0f, pitch, false, 0);
        v.age = age;
        return v;
    }
};
}

TEST_F(StringsModuleTest, TablesAreBuiltForTheFallbackRateAndVoicesReadTheNearestOne)
{
    EXPECT_EQ(module->GetTableRate(), 44100.0);
    for (int note : { 28, 60, 91 })
    {
        const double* t = module->Table(note);
        double peak = 0.0;
        for (int i = 0; i < StringsModule::kTableSize; ++i)
            peak = std::max(peak, std::abs(t[i]));
        // Each table is scaled to a peak of about 0.7071, whatever its note.
        EXPECT_NEAR(peak, 1.0 / 1.4142, 1e-9) << note;
    }
    // Tables exist for notes 28 to 91, which makes 64; a note outside takes the one at the nearer
    // end.
    EXPECT_EQ(module->Table(100), module->Table(91));
    EXPECT_EQ(module->Table(5), module->Table(28));

    struct Case
    {
        float pitch;
        int tableNote;
    };
    // The gap to the table's note is made up by the reading rate: pitch 100 reads table 91 at
    // 2^(9/12), about 1.682, pitch 20 reads table 28 at about 0.630, and 57.4 reads table 57 at
    // about 1.023.
    for (const Case c : { Case { 100.0f, 91 }, Case { 20.0f, 28 }, Case { 57.0f, 57 }, Case { 57.4f, 57 } })
    {
        PadVoice voice(*module, FrameVoice(c.pitch));
        EXPECT_EQ(voice.GetTableNote(), c.tableNote);
        // The last argument is the glide; at 0.5 it adds no bend, so the rate below is the pitch
        // ratio alone.
        voice.UpdateExpression(FrameVoice(c.pitch), 0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_NEAR(voice.GetRate(), PitchToHz(c.pitch) / PitchToHz(c.tableNote), 1e-6) << c.pitch;
    }
}

TEST_F(StringsModuleTest, GlideBendsByUpToASemitoneAndOtherEngineRatesStayInTune)
{
    struct Case
    {
        float glide;
        int rate;
        double factor;
    };
    // Glide 0 is a semitone down, 0.5 neutral and 1 a semitone up. The tables stay at 44100 Hz, so
    // at 48000 Hz the rate shrinks by 0.91875; with full glide that gives about 0.9734.
    const Case cases[] = { { 0.0f, 44100, 1.0 / 1.0594631 }, { 1.0f, 44100, 1.0594631 }, { 0.5f, 44100, 1.0 },
                           { 0.5f, 48000, 44100.0 / 48000.0 }, { 1.0f, 48000, 1.0594631 * 44100.0 / 48000.0 } };
    for (const auto& c : cases)
    {
        module->SetSampleRate(false, c.rate, 128);
        // Pitch 64 has a table of its own, so the pitch ratio is 1 and only glide and engine rate
        // are left in the result. The voice is built after the rate is set.
        PadVoice voice(*module, FrameVoice(64.0f));
        voice.UpdateExpression(FrameVoice(64.0f), 0.5f, 0.5f, 0.5f, c.glide);
        EXPECT_NEAR(voice.GetRate(), c.factor, 1e-6) << c.glide << " at " << c.rate;
        // The ladder runs four times oversampled: 176400 Hz or 192000 Hz here.
        EXPECT_EQ(voice.GetLadder(0).sampleRate, 4.0 * c.rate);
        EXPECT_EQ(voice.GetLadder(1).drive, 1.0);
        EXPECT_EQ(voice.GetLadder(1).driveOffset, 1.0);
        EXPECT_NEAR(voice.GetLadder(0).kOffset, 0.97, 1e-12);
    }
}

TEST_F(StringsModuleTest, BrightnessMovesTheLadderFromHalfTheNoteTo128)
{
    struct Case
    {
        double brightness;
        double cutoff;
    };
    for (const Case c : { Case { 0.0, 0.5 * PitchToHz(60.0) }, Case { 1.0, 10000.0 * PitchToHz(128.0) / 44100.0 } })
    {
        // Replaces the whole descriptor before setting it, so the first case's brightness can't
        // linger in the second.
        Processing(4) = ModulationDesc(ModulationDesc::ZERO);
        Processing(4).SetValue(c.brightness);
        source.frame.voices.Clear();
        // The ids come out as 1000 and 1001, so the second case is a new note and not the first
        // one going on.
        source.Start(int(1000 + c.brightness), 60.0f);
        const VoderirFrame* r = Run();
        ASSERT_EQ(r->voices.numVoices, 1);
        const auto* entry = module->FindEntry(r->voices.voices[0].id);
        ASSERT_NE(entry, nullptr);
        // The entry holds its voice through a base pointer, and the ladders belong to the pad
        // voice.
        const auto* voice = dynamic_cast<const PadVoice*>(entry->voice.get());
        ASSERT_NE(voice, nullptr);
        EXPECT_NEAR(voice->GetLadder(0).cutoff, c.cutoff, 0.01);
        EXPECT_NEAR(voice->GetLadder(1).cutoff, c.cutoff, 0.01);
    }
    // Pins both formulas to plain numbers, since the checks above would still pass if PitchToHz
    // were wrong on both sides.
    EXPECT_NEAR(0.5 * PitchToHz(60.0), 130.8, 0.05);
    EXPECT_NEAR(10000.0 * PitchToHz(128.0) / 44100.0, 3014.0, 1.0);
}

// Two voices in the same state, one in the note's first frame: the first fades in over a quarter
// of the period (256 samples at most), the other is the unfaded reference.
TEST_F(StringsModuleTest, AFirstFrameFadesInOverAQuarterPeriod)
{
    struct Case
    {
        float pitch;
        int m;
    };
    // A quarter period at 44100 Hz is about 267.6 samples for pitch 28, cut to 256; 42.1 for 60;
    // 4.2 for 100. At 127.5 it is only about 0.85, yet the fade keeps one sample, so the note
    // still starts at zero.
    for (const Case c : { Case { 28.0f, 256 }, Case { 60.0f, 42 }, Case { 100.0f, 4 }, Case { 127.5f, 1 } })
    {
        SCOPED_TRACE(c.pitch);
        PadVoice first(*module, FrameVoice(c.pitch)), later(*module, FrameVoice(c.pitch));
        // The age is the only difference between the two voices, so any difference in output is
        // the fade.
        const auto v1 = FrameVoice(c.pitch, 1), v2 = FrameVoice(c.pitch, 2);
        first.UpdateExpression(v1, 0.5f, 0.5f, 0.5f, 0.5f);
        later.UpdateExpression(v2, 0.5f, 0.5f, 0.5f, 0.5f);
        float level[128], cutoff[128];
        std::fill(std::begin(level), std::end(level), 1.0f);
        std::fill(std::begin(cutoff), std::end(cutoff), 0.05f);
        StereoBlock a {}, b {};
        a.count = b.count = 128;
        first.Render(&v1, a, a, level, cutoff, 128);
        later.Render(&v2, b, b, level, cutoff, 128);
        EXPECT_EQ(a.left[0], 0.0f);
        EXPECT_EQ(a.right[0], 0.0f);
        // Guards the comparison below, which two silent blocks would pass as well.
        EXPECT_NE(b.left[10], 0.0f);
        EXPECT_NE(b.left[10], b.right[10]); // the right channel reads 100000 samples ahead
        for (int i = 0; i < 128; ++i)
        {
            // The gain is i / m and reaches 1 at sample m. For pitch 28 the block ends at 127/256,
            // still under half.
            const float g = i < c.m ? float(i) / float(c.m) : 1.0f;
            ASSERT_FLOAT_EQ(a.left[i], b.left[i] * g) << i;
            ASSERT_FLOAT_EQ(a.right[i], b.right[i] * g) << i;
        }
    }
}

// A fade longer than a frame goes on in the next frames where it stopped, also after the primed
// note's first frame was rendered twice: at E1 (256 samples) the gain rises by 1/256 a sample
// through frames 1 and 2 and never jumps at a frame's edge.
TEST_F(StringsModuleTest, ALowNoteFadesInAcrossFramesWithoutAStep)
{
    struct Case
    {
        float pitch;
        int m;
    };
    for (const Case c : { Case { 28.0f, 256 }, Case { 33.0f, 200 }, Case { 60.0f, 42 } })
    {
        SCOPED_TRACE(c.pitch);
        PadVoice faded(*module, FrameVoice(c.pitch)), reference(*module, FrameVoice(c.pitch));
        float level[128], cutoff[128];
        std::fill(std::begin(level), std::end(level), 1.0f);
        std::fill(std::begin(cutoff), std::end(cutoff), 0.05f);
        std::vector<float> a, b;
        for (int frame = 0; frame < 4; ++frame)
        {
            // Frame 0 is the primed rendering nobody hears; frames 1 to 3 are heard.
            const int age = std::max(frame, 1);
            // The faded voice sees ages 1, 1, 2, 3 and the reference 2, 2, 3, 4, so the reference
            // is never in a first frame while both advance equally through the table.
            const auto va = FrameVoice(c.pitch, age), vb = FrameVoice(c.pitch, age + 1);
            faded.UpdateExpression(va, 0.5f, 0.5f, 0.5f, 0.5f);
            reference.UpdateExpression(vb, 0.5f, 0.5f, 0.5f, 0.5f);
            StereoBlock x {}, y {};
            x.count = y.count = 128;
            faded.Render(&va, x, x, level, cutoff, 128);
            reference.Render(&vb, y, y, level, cutoff, 128);
            if (frame > 0)
            {
                a.insert(a.end(), x.left, x.left + 128);
                b.insert(b.end(), y.left, y.left + 128);
            }
        }
        float peak = 0.0f, naturalStep = 0.0f, step = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
        {
            // The index counts from the start of frame 1, so the fade must begin again at zero
            // there, despite the rendering in frame 0. For pitch 28, frame 2 goes on from 128/256
            // = 0.5.
            const float g = i < size_t(c.m) ? float(i) / float(c.m) : 1.0f;
            ASSERT_NEAR(a[i], b[i] * g, 1e-6f) << i;
            peak = std::max(peak, std::abs(b[i]));
            if (i > 0 && i < 256)
            {
                naturalStep = std::max(naturalStep, std::abs(b[i] - b[i - 1]));
                step = std::max(step, std::abs(a[i] - a[i - 1]));
            }
        }
        // A faded step is at most the reference's own step plus the gain's step of 1/m times the
        // peak. A gain falling back to zero at sample 128 would exceed this where the signal is
        // large.
        EXPECT_LE(step, naturalStep + peak / float(c.m) + 1e-6f) << "frames 1 and 2";
    }
}

TEST_F(StringsModuleTest, ANoteStartsAtZeroAndReplacesTheInput)
{
    source.Start(77, 57.0f, 100.0f);
    StereoBlock out;
    Run(128, &out);
    EXPECT_EQ(out.left[0], 0.0f);
    EXPECT_EQ(out.right[0], 0.0f);
    float peak = 0.0f;
    for (int i = 0; i < 128; ++i)
        peak = std::max(peak, std::abs(out.left[i]));
    EXPECT_GT(peak, 1e-3f);
    EXPECT_LT(peak, 1.0f);
}

TEST_F(StringsModuleTest, ThePanelHeadingAndItsFourSentences)
{
    module->PaintBackground("Test Synth");
    module->PaintBackground("Test Synth"); // a repaint replaces the texts rather than adding to them
    // The header is texture 0 and the body texture 1, in the order the module asked for them.
    ASSERT_GE(api->textures.size(), 2u);
    // Keeps only the text records and cuts each at its first quote, so positions and sizes don't
    // enter the comparison.
    const auto texts = [](const SecretTexture& t) {
        std::vector<std::string> found;
        for (const std::string& line : draw_record_dump::Lines(t.colourList))
            if (line.rfind("Text ", 0) == 0)
                found.push_back(line.substr(line.find('"')));
        return found;
    };
    EXPECT_EQ(texts(*api->textures[0]),
              (std::vector<std::string> { "\"Test Synth\"", "\"FOR TESTING YOUR SETUP  \"" }));
    EXPECT_EQ(texts(*api->textures[1]),
              (std::vector<std::string> {
                  "\"This synth is a baseline test for how other 3rd party instruments should respond.\"",
                  "\"All instruments will have these 4 dimensions of MIDI Polyphonic Expression (MPE), on the "
                  "left side. They can be wired with MODULATORS.\"",
                  "\"Every INSTRUMENT will interpret this as it wants, but STRIKE has to do with the note "
                  "attack, whereas PRESSURE transmit during the sustain of the note.\"",
                  "\"BRIGHTNESS is typically a filter. GLIDE is always a pitch/vibrato modulation.\"" }));
    // The header's darker band lies below the title's box (the header's top 0.55), so the title
    // stays readable over the header's right two-thirds.
    int bands = 0;
    for (const std::string& line : draw_record_dump::Lines(api->textures[0]->colourList))
        if (line.rfind("Rectangle ", 0) == 0)
        {
            float x = 0, y = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "Rectangle %f %f", &x, &y), 2) << line;
            EXPECT_GE(y, 0.55f) << line;
            ++bands;
        }
    // Without this count the loop would also pass with no band drawn, or with one added by the
    // repaint.
    EXPECT_EQ(bands, 1);
}

// Frames and descriptors from other modules: whatever they hold, every sample stays finite.
TEST_F(StringsModuleTest, BadFramesBlocksAndDescriptorsKeepEverySampleFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, inf, -inf, 1e30f, -1e30f, 0.0f, 60.0f, 127.0f, 300.0f, -5.0f };
    unsigned seed = 12345;
    // A fixed seed makes a failing block repeatable. The low bits of such a generator have short
    // periods, so the result is taken from bit 8 upwards.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    const int sizes[] = { 0, 1, 2, 3, 64, 127, 128, 129, 255, 256 };
    for (int block = 0; block < 300; ++block)
    {
        // Blocks 0 to 99 run with the published descriptors, 100 to 199 with NaN scales, and the
        // rest with descriptors published anew.
        if (block == 100)
            for (int p : { 0, 3, 4, 5, 7, 9 })
                Processing(p).scale = nan;
        if (block == 200)
            Publish(*api);
        if (next() % 4 == 0)
            source.frame.voices.Clear();
        for (int k = 0; k < 3; ++k)
        {
            auto& v = source.Start(block * 10 + k, 40.0f + float(next() % 40));
            v.SetPitch(values[next() % 10]);
            v.SetLevel(values[next() % 10]);
            v.SetBrightness(values[next() % 10]);
            v.strike = values[next() % 10];
        }
        // Claims 40 voices however many were started; the count is put right after the block,
        // before more notes are added.
        if (next() % 8 == 0)
            source.frame.voices.numVoices = 40;
        StereoBlock out;
        Run(sizes[next() % 10], &out);
        // Checks the whole block, also past the length that was asked for.
        for (int i = 0; i < kMaxSignalSamples; ++i)
        {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "block " << block << " sample " << i;
            ASSERT_LT(std::abs(out.left[i]), 100.0f);
        }
        source.frame.voices.numVoices = source.frame.voices.LiveCount();
    }
}

TEST(StringsProcessor, IsTheTestSynthRowWithItsModule)
{
    // This api reports rate 0 too, so the processor's module falls back to 44100 Hz.
    SynthHostAPI api;
    const auto processor = StringsProcessor::Make(api, 10);
    EXPECT_EQ(processor->GetName(), "Test Synth");
    EXPECT_EQ(processor->GetCategory(), 0);
    EXPECT_EQ(processor->Module().GetTableRate(), 44100.0);
}
