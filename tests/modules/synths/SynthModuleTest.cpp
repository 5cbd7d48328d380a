// The FM and subtractive synth modules: state text, binary block, selectors, faces, the MIDI each
// engine receives and the audio step.
#include "modules/effects/EffectTestRig.h"

#include "engine/SignalBuffer.h"
#include "modules/synths/DX10Processor.h"
#include "modules/synths/DX10SynthModule.h"
#include "modules/synths/JX10Processor.h"
#include "modules/synths/JX10SynthModule.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace synth_module_test
{

using namespace effect_tests;

namespace
{
// Used for the processor, its edit table and the commit alike; the panel test also expects it as
// each widget's host.
constexpr int kSlot = 7;

// Writes the bytes of all messages in order, as two upper-case digits with spaces between. Message
// borders and sample positions are lost, so a note-on reads "91 3C 5A".
std::string Hex(const juce::MidiBuffer& midi)
{
    std::string text;
    for (const juce::MidiMessageMetadata m : midi)
        for (int i = 0; i < m.numBytes; ++i)
        {
            char b[4];
            std::snprintf(b, sizeof b, "%02X", m.data[i]);
            text += (text.empty() ? "" : " ") + std::string(b);
        }
    return text;
}

template <typename Processor>
struct Rig
{
    // Declared before the processor, which is built on a reference to it: members are created in
    // this order and destroyed in reverse.
    SlotHost host;
    std::unique_ptr<Processor> processor;

    explicit Rig(const LoadData& data = {}) : processor(std::make_unique<Processor>(host, kSlot, data)) {}
    auto& Module() { return processor->Module(); }
    // This is the table that panel and state work on. The audio step is given these values by a
    // commit, which Run does first.
    ModulationDesc* Edit() { return host.GetRenderModulations(kSlot); }
    float Value(int i) { return float(Edit()[i].Value()); }
    std::string Saved()
    {
        ByteBuffer writer;
        EXPECT_TRUE(Module().Save(writer, nullptr));
        return TrimmedLines(Text(writer));
    }
    // One audio step of n samples with the edit table committed.
    StereoBlock Run(VoderirFrame& frame, int n = 128, float input = 0.0f)
    {
        host.Commit(kSlot);
        SignalBuffer audio(n);
        MonoBlock* m = audio.AsMono();
        for (float& s : m->samples)
            s = input;
        // The synths hand no frame on, and they turn the mono input into a stereo block, which is
        // copied out before the buffer is cleared.
        EXPECT_EQ(Module().ProcessAudio(audio, &frame), nullptr);
        const StereoBlock out = *audio.AsStereo();
        audio.Clear();
        return out;
    }
};

// Builds a binary state: a 4-byte index, the values as floats, then 24 bytes for the name. That is
// 124 bytes for 24 values and 92 for 16. A short name is padded with zeros; one of 24 characters
// or more fills the field and leaves no NUL.
std::vector<uint8_t> Block(int32_t index, const std::vector<float>& values, const char* name, size_t nameBytes = 24)
{
    std::vector<uint8_t> b(4 + 4 * values.size() + 24, 0);
    std::memcpy(b.data(), &index, 4);
    std::memcpy(b.data() + 4, values.data(), 4 * values.size());
    std::memcpy(b.data() + 4 + 4 * values.size(), name, std::min(nameBytes, std::strlen(name)));
    return b;
}

// Note and pitch are separate so that a voice can start bent. The default level of 63.5 becomes a
// MIDI pressure of 64, hex 40.
VoderirFrame OneVoice(int note, float pitch, float strike = 90.0f, float level = 63.5f)
{
    VoderirFrame f;
    VoderirFrame::Voice v(1, note, strike, pitch, false, 0);
    v.SetLevel(level);
    f.voices.AddVoice(v);
    return f;
}
}

TEST(SynthModules, FreshModulesPlayPresetZero)
{
    Rig<JX10Processor> jx;
    EXPECT_EQ(jx.Module().GetCurrentPreset(), 0);
    for (int i = 0; i < JX10::numParameters; ++i)
        EXPECT_FLOAT_EQ(jx.Value(i), JX10::FactoryPreset(0).values[i]) << i;
    const std::string saved = jx.Saved();
    // A search that may only match at position 0 is a test of the beginning; the lines that follow
    // are left open.
    EXPECT_EQ(saved.rfind("program : \"Solid Backing\"\nosc mix : 1.00\nosc tune : 0.26\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("\ntuning : 0.50\n"), std::string::npos);

    Rig<DX10Processor> dx;
    for (int i = 0; i < DX10::numParameters; ++i)
        EXPECT_FLOAT_EQ(dx.Value(i), DX10::FactoryProgram(0).values[i]) << i;
    EXPECT_EQ(dx.Saved().rfind("program : \"E.Piano Pad\"\nattack : 0.00\ndecay : 0.70\n", 0), 0u);
    EXPECT_EQ(dx.processor->GetName(), "DX10 FM Synth");
    EXPECT_EQ(jx.processor->GetName(), "JX10 AM Synth");
}

TEST(SynthModules, StateTextNamesAPresetThenSetsItsLines)
{
    struct Case
    {
        const char* text;
        int preset;
        float vcfFreq;
    };
    // The preset is applied first and the lines after it override single values. A word counts as
    // 0 and numbers are clamped to 0 to 1. In the last case no preset is named, so 0 stays, and
    // "vcf freqs" must not be taken for "vcf freq".
    for (const Case& c : { Case { "program : \"303 Saw Bass\"\nvcf freq : 0.80\n", 13, 0.8f },
                           Case { "program : \"303 Saw Bass\"\nvcf freq : loud\n", 13, 0.0f },
                           Case { "program : \"303 Saw Bass\"\nvcf freq : 1.50\n", 13, 1.0f },
                           Case { "program : \"303 Saw Bass\"\nvcf freq : -2\n", 13, 0.0f },
                           Case { "vcf freq : 0.25\nunknown : 0.9\nvcf freqs : 0.9\n", 0, 0.25f } })
    {
        const StateText state(c.text);
        Rig<JX10Processor> jx(state.Data());
        EXPECT_EQ(jx.Module().GetCurrentPreset(), c.preset) << c.text;
        EXPECT_FLOAT_EQ(jx.Value(6), c.vcfFreq) << c.text;
        // No text mentions parameter 7, so it shows whether the rest of the preset was applied.
        EXPECT_FLOAT_EQ(jx.Value(7), JX10::FactoryPreset(c.preset).values[7]) << c.text;
    }
}

TEST(SynthModules, SaveAfterAMissingPresetWritesTheCurrentOneAndEveryValue)
{
    const StateText state("program : \"No Such Sound\"\nattack : 0.333\n");
    Rig<DX10Processor> dx(state.Data());
    EXPECT_EQ(dx.Module().GetCurrentPreset(), 0);
    // The unknown name leaves program 0 in place, but the attack line still counts. Values are
    // written with two decimals, so 0.333 is saved as 0.33.
    const std::string expected = "program : \"E.Piano Pad\"\nattack : 0.33\ndecay : 0.70\nrelease : 0.40\n"
                                 "coarse : 0.23\nfine : 0.18\nmod init : 0.27\nmod dec : 0.47\nmod sus : 0.22\n"
                                 "mod rel : 0.80\nmod vel : 0.97\nvibrato : 0.25\noctave : 0.50\nfinetune : 0.50\n"
                                 "waveform : 0.43\nmod thru : 0.84\nlfo rate : 0.50\n";
    EXPECT_EQ(dx.Saved(), expected);
}

// A state stores the preset's name and not its number, so this holds only while the names within a
// synth differ: with a duplicate, one of the two would load as the other.
TEST(SynthModules, EveryPresetNameSurvivesASaveAndLoad)
{
    Rig<JX10Processor> jx;
    for (int i = 0; i < JX10::numPresets; ++i)
    {
        jx.Module().GetProgramSelector().Choose(i);
        const StateText state(jx.Saved());
        // A fresh module is used because the first one already has the preset selected and would
        // hide a failed lookup.
        Rig<JX10Processor> loaded(state.Data());
        EXPECT_EQ(loaded.Module().GetCurrentPreset(), i) << JX10::FactoryPreset(i).name;
    }
    Rig<DX10Processor> dx;
    for (int i = 0; i < DX10::numPrograms; ++i)
    {
        dx.Module().GetProgramSelector().Choose(i);
        const StateText state(dx.Saved());
        Rig<DX10Processor> loaded(state.Data());
        EXPECT_EQ(loaded.Module().GetCurrentPreset(), i) << DX10::FactoryProgram(i).name;
    }
}

TEST(SynthModules, BinaryBlocksOfTheRightSizeAndIndexOnly)
{
    std::vector<float> values(24, 0.25f);
    // One value too high, one NaN and one too low: they must load as 1, 0 and 0.
    values[0] = 2.0f;
    values[1] = std::numeric_limits<float>::quiet_NaN();
    values[2] = -1.0f;
    const std::vector<uint8_t> good = Block(13, values, "My \"Bass\"\n");
    {
        Rig<JX10Processor> jx;
        // One byte short of 124, so the block is refused.
        EXPECT_FALSE(jx.Module().LoadBinary(good.data(), 123));
        // Valid indexes run from 0 to 44. A block with 45 or -1 is refused as a whole and leaves
        // preset and values alone.
        std::vector<uint8_t> outside = Block(45, values, "x");
        EXPECT_FALSE(jx.Module().LoadBinary(outside.data(), 124));
        outside = Block(-1, values, "x");
        EXPECT_FALSE(jx.Module().LoadBinary(outside.data(), 124));
        EXPECT_EQ(jx.Module().GetCurrentPreset(), 0);
        EXPECT_FLOAT_EQ(jx.Value(0), 1.0f); // still preset 0

        EXPECT_TRUE(jx.Module().LoadBinary(good.data(), 124));
        EXPECT_EQ(jx.Module().GetCurrentPreset(), 13);
        EXPECT_FLOAT_EQ(jx.Value(0), 1.0f);
        EXPECT_FLOAT_EQ(jx.Value(1), 0.0f);
        EXPECT_FLOAT_EQ(jx.Value(2), 0.0f);
        EXPECT_FLOAT_EQ(jx.Value(3), 0.25f);
        // The quotes and the line break are dropped from the name. The state text puts names in
        // quotes, so one inside would end the name early.
        EXPECT_EQ(jx.Module().GetProgramSelector().GetItemText(13), "My Bass");
        // The renamed preset is saved under its new name and found again.
        const StateText state(jx.Saved());
        EXPECT_EQ(state.tree->GetChildValue("program", true), "My Bass");
    }
    {
        // Through the load data, as a patch hands it over; a name without NUL stops at 23.
        const std::vector<uint8_t> block = Block(21, std::vector<float>(16, 0.5f), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        const ByteRange range { block.data(), block.data() + block.size() };
        Rig<DX10Processor> dx(LoadData { nullptr, &range });
        EXPECT_EQ(dx.Module().GetCurrentPreset(), 21);
        EXPECT_FLOAT_EQ(dx.Value(15), 0.5f);
        // Of the 26 letters 24 fit into the block, A to X, and the module keeps 23, so the name
        // ends at W.
        EXPECT_EQ(dx.Module().GetProgramSelector().GetItemText(21), "ABCDEFGHIJKLMNOPQRSTUVW");
        // The other synth's block has 124 bytes where this one takes 92.
        EXPECT_FALSE(dx.Module().LoadBinary(good.data(), 124));
    }
}

TEST(SynthModules, Selectors)
{
    Rig<JX10Processor> jx;
    auto& programs = jx.Module().GetProgramSelector();
    EXPECT_EQ(programs.GetNumItems(), 45);
    EXPECT_EQ(programs.GetItemText(44), "Squelchy Frog");
    EXPECT_EQ(programs.GetItemText(45), "");
    programs.Choose(19);
    EXPECT_EQ(programs.GetSelected(), 19);
    EXPECT_FLOAT_EQ(jx.Value(4), 0.82f);
    // One past the last preset: the choice is ignored and 19 stays selected.
    programs.Choose(45);
    EXPECT_EQ(programs.GetSelected(), 19);

    auto& glide = jx.Module().GetGlideSelector();
    // The trailing spaces are part of the texts. Items 0 and 1 read alike, as do 4 and 5, so a
    // selection has to be kept by index and can't be found from its text.
    const char* items[8] = { "POLY    ", "POLY    ", "POLY LEGATO", "POLY GLIDE ",
                             "MONO    ", "MONO    ", "MONO LEGATO", "MONO GLIDE " };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(glide.GetItemText(i), items[i]);
        glide.Choose(i);
        EXPECT_EQ(glide.GetSelected(), i);
    }
    // The selector writes parameter 3, and the last item sets it to its maximum.
    EXPECT_FLOAT_EQ(jx.Value(3), 1.0f);
    VoderirFrame empty;
    // The choice so far stands only in the edit table; it takes a commit and a block for the
    // engine to see it.
    jx.Run(empty);
    EXPECT_EQ(jx.Module().GetEngine().GetMode(), 7); // the engine reads M-GLIDE

    // The preset chosen on the panel reaches the engine at the next block.
    jx.Run(empty);
    EXPECT_EQ(jx.Module().GetEngine().GetCurrentProgram(), 19);

    Rig<DX10Processor> dx;
    auto& dxPrograms = dx.Module().GetProgramSelector();
    EXPECT_EQ(dxPrograms.GetNumItems(), 22);
    EXPECT_EQ(dxPrograms.GetItemText(7), "Harp");
    // Any index outside 0 to 21 is answered with a question mark, below as well as above.
    EXPECT_EQ(dxPrograms.GetItemText(22), "?");
    EXPECT_EQ(dxPrograms.GetItemText(-1), "?");
}

TEST(SynthModules, Faces)
{
    Rig<DX10Processor> dx;
    // Program 0 has the octave at 0.50, the middle of the range, which reads as 0.
    auto face = dx.Module().Describe(11, true);
    EXPECT_EQ(face.caption, "OCTAVE");
    EXPECT_EQ(face.text, "0");
    EXPECT_TRUE(face.focused);
    // Faces read the edit table directly, so the new value shows without a commit.
    dx.Edit()[15].SetValue(1.0);
    EXPECT_EQ(dx.Module().Describe(15, false).text, "25.00");
    EXPECT_EQ(dx.Module().Describe(15, false).caption, "LFO RATE");

    Rig<JX10Processor> jx;
    // Parameter 3 has no face of its own because the glide selector sets it.
    EXPECT_TRUE(jx.Module().Describe(3, false).hidden);
    struct Case
    {
        int i;
        const char* caption;
        const char* text;
        bool slider;
        float grey;
    };
    // Fixes the vibrato whatever the preset holds. The other texts below come from preset 0, where
    // an osc mix of 1.00 reads as 50:50.
    jx.Edit()[20].SetValue(0.25);
    for (const Case& c : { Case { 6, "VCF FREQ", "30.0", false, 0.05f }, Case { 19, "LFO RATE", "5.312", false, 0.05f },
                           Case { 20, "VIBRATO", "PWM  50", false, 0.0f }, Case { 11, "A", "0", true, 0.1f },
                           Case { 17, "S", "100", true, 0.1f }, Case { 18, "R", "30", true, 0.1f },
                           Case { 0, "OSC MIX", "  50:50", false, 0.0f } })
    {
        const auto f = jx.Module().Describe(c.i, false);
        EXPECT_EQ(f.caption, c.caption) << c.i;
        EXPECT_EQ(f.text, c.text) << c.i;
        EXPECT_EQ(f.slider, c.slider) << c.i;
        EXPECT_FLOAT_EQ(f.greyShift, c.grey) << c.i;
    }
    EXPECT_EQ(jx.Module().Apperance().width, 6.0f);
    EXPECT_EQ(dx.Module().Apperance().width, 5.0f);
}

TEST(SynthModules, EachEngineReceivesItsTranslation)
{
    // Subtractive: MPE on channel 2, bend range 8, velocity from the strike, pressure per channel.
    Rig<JX10Processor> jx;
    jx.processor->SetSampleRate(44100.0, 128);
    VoderirFrame frame = OneVoice(60, 60.0f);
    jx.Run(frame);
    // E1 is the pitch wheel on channel 2, with 00 40 as its centre of 8192. Pressure is first
    // cleared and then set to 64, and the note-on for note 60 with velocity 90 comes last, so the
    // note starts with its bend and pressure in place.
    EXPECT_EQ(Hex(jx.Module().GetLastMidi()), "E1 00 40 D1 00 D1 40 91 3C 5A");
    frame.voices.IncrementAges();
    frame.voices.voices[0].pitchHistory.Push(64.0f);
    jx.Run(frame);
    // Pitch 64 is 4 of 8 semitones up: 8192 + 4/8 * 8192 = 12288, sent as 00 60. The note stays 60
    // and is not struck again.
    EXPECT_EQ(Hex(jx.Module().GetLastMidi()), "E1 00 60 D1 40");
    VoderirFrame empty;
    // There is no release event in a frame: a voice that is missing from it ends its note.
    jx.Run(empty);
    EXPECT_EQ(Hex(jx.Module().GetLastMidi()), "D1 00 81 3C 00");

    // FM: one note per channel, wheel at 2 semitones, no pressure.
    Rig<DX10Processor> dx;
    frame = OneVoice(60, 60.5f);
    dx.Run(frame);
    // Half a semitone out of 2 is a quarter of the way up: 8192 + 2048 = 10240, sent as 00 50.
    EXPECT_EQ(Hex(dx.Module().GetLastMidi()), "E1 00 50 91 3C 5A");
    dx.Run(empty);
    EXPECT_EQ(Hex(dx.Module().GetLastMidi()), "81 3C 00");
}

// A mono input of 0.7 goes into each block. Without a note the output must be exact zeros and not
// just quiet, which also shows that none of the input gets through.
TEST(SynthModules, AudioIsReplacedAndSilenceIsExact)
{
    Rig<JX10Processor> jx;
    Rig<DX10Processor> dx;
    VoderirFrame empty;
    for (int block = 0; block < 3; ++block)
    {
        const StereoBlock a = jx.Run(empty, 128, 0.7f);
        const StereoBlock b = dx.Run(empty, 128, 0.7f);
        for (int k = 0; k < kMaxSignalSamples; ++k)
        {
            ASSERT_EQ(a.left[k], 0.0f);
            ASSERT_EQ(a.right[k], 0.0f);
            ASSERT_EQ(b.left[k], 0.0f);
            ASSERT_EQ(b.right[k], 0.0f);
        }
    }
    VoderirFrame frame = OneVoice(69, 69.0f, 100.0f);
    const StereoBlock played = dx.Run(frame, 128, 0.7f);
    EXPECT_NE(played.left[100], 0.7f);
    // The FM synth gives both channels the same signal.
    EXPECT_EQ(played.left[100], played.right[100]);
    EXPECT_EQ(frame.flags & 1, 1);
}

TEST(SynthModules, SampleRatesOfZeroOrLessAreIgnored)
{
    Rig<JX10Processor> jx;
    Rig<DX10Processor> dx;
    for (double rate : { 0.0, -48000.0 })
    {
        jx.processor->SetSampleRate(rate, 128);
        dx.processor->SetSampleRate(rate, 128);
    }
    // The engine keeps its own default of 44100 Hz, while the module's rate stays 0 until a usable
    // one arrives. A refused rate must change neither.
    EXPECT_EQ(jx.Module().GetEngine().GetSampleRate(), 44100.0f);
    EXPECT_EQ(jx.Module().GetSampleRate(), 0.0);
    EXPECT_EQ(dx.Module().GetEngine().GetSampleRate(), 44100.0f);
    jx.processor->SetSampleRate(48000.0, 128);
    EXPECT_EQ(jx.Module().GetEngine().GetSampleRate(), 48000.0f);
    EXPECT_EQ(jx.Module().GetSampleRate(), 48000.0);
    // The highest MIDI note, about 12.5 kHz, struck at full velocity.
    VoderirFrame frame = OneVoice(127, 127.0f, 127.0f);
    const StereoBlock out = jx.Run(frame);
    EXPECT_TRUE(std::isfinite(out.left[127]));
}

TEST(SynthModules, NoAllocationAfterTheFirstBlock)
{
    Rig<JX10Processor> jx;
    Rig<DX10Processor> dx;
    jx.processor->SetSampleRate(44100.0, 128);
    VoderirFrame frame;
    // Reserved ahead, so adding up to eight controllers would not make this vector allocate.
    frame.controllers.reserve(8);
    for (int i = 0; i < VoderirFrame::maxVoices; ++i)
        frame.voices.AddVoice(VoderirFrame::Voice(100 + i, 40 + 3 * i, 100.0f, float(40 + 3 * i), false, 0));
    // The first block runs unwatched, as it is allowed to allocate.
    jx.Run(frame);
    dx.Run(frame);
    // The loop calls the modules directly because Run commits and makes a new buffer each time.
    // One commit here is enough, as no value changes later.
    jx.host.Commit(kSlot);
    dx.host.Commit(kSlot);
    SignalBuffer audio(128);
    audio.AsStereo();
    long count = 0;
    for (int block = 0; block < 50; ++block)
    {
        frame.voices.IncrementAges();
        if (block == 20)
            frame.voices.RemoveVoice(103); // a release
        if (block == 30)
            frame.voices.Clear();
        // Starts after the changes to the frame, so that only the two audio steps are counted.
        allocation_counter::ScopedAllocationWatch watch;
        jx.Module().ProcessAudio(audio, &frame);
        dx.Module().ProcessAudio(audio, &frame);
        count += watch.Count();
    }
    audio.Clear();
    EXPECT_EQ(count, 0);
}

TEST(SynthModules, HostileFramesAndBlockLengthsKeepTheOutputFinite)
{
    Rig<JX10Processor> jx;
    Rig<DX10Processor> dx;
    jx.processor->SetSampleRate(44100.0, 128);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float pitches[] = { nan, inf, -inf, 1e30f, -1e30f, 0.0f, 200.0f, 64.0f };
    const float strikes[] = { nan, inf, -inf, 1e30f, -5.0f, 0.0f, 127.0f, 300.0f };
    VoderirFrame frame;
    int id = 1;
    for (int block = 0; block < 60; ++block)
    {
        if (block % 5 == 0)
        {
            frame.voices.Clear();
            for (int v = 0; v < 16; ++v)
            {
                // Notes run from -50 to 249, well beyond MIDI's 0 to 127. As 3 and 8 share no
                // factor, any eight voices in a row go through all eight pitches, paired with
                // changing strikes.
                VoderirFrame::Voice voice(id++, (v * 37 + block) % 300 - 50, strikes[(v + block) % 8],
                                          pitches[(v * 3 + block) % 8], v % 2 == 0, 0);
                voice.SetLevel(strikes[(v + 3) % 8]);
                frame.voices.AddVoice(voice);
            }
            // In every second group of five blocks the frame claims 99 voices although 16 were
            // added.
            frame.voices.numVoices = block % 10 == 0 ? 99 : 16;
        }
        else
            frame.voices.IncrementAges();
        // As 257 is prime, the 60 blocks get 60 different lengths between 0 and 256: block 0 has
        // none, block 1 has 53 and block 5 has 8.
        const int n = (block * 53) % 257;
        const StereoBlock a = jx.Run(frame, n);
        const StereoBlock b = dx.Run(frame, n);
        for (int k = 0; k < kMaxSignalSamples; ++k)
        {
            ASSERT_TRUE(std::isfinite(a.left[k]) && std::isfinite(a.right[k])) << block << " " << k;
            ASSERT_TRUE(std::isfinite(b.left[k]) && std::isfinite(b.right[k])) << block << " " << k;
        }
    }
}

TEST(SynthModules, PanelsLayOutEveryControlOnce)
{
    auto widgetsOf = [](auto& rig) {
        ModuleAPI& api = rig.processor->GetModuleAPI();
        // Leaves only this panel's widgets in the list, which is then read back in drawing order.
        api.ClearDrawList();
        Sprite parent(500, 300);
        MouseState mouse;
        alignas(64) unsigned char pageStorage[64] = {};
        rig.Module().DrawControls(parent, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
        std::vector<int> widgets;
        for (const WidgetRecord& w : api.GetWidgets())
        {
            widgets.push_back(w.parameter);
            EXPECT_EQ(w.host, kSlot);
        }
        return widgets;
    };
    Rig<DX10Processor> dx;
    std::vector<int> grid(16);
    for (int i = 0; i < 16; ++i)
        grid[size_t(i)] = i;
    // Comparing whole lists proves the order and also that no control is missing or drawn twice.
    EXPECT_EQ(widgetsOf(dx), grid); // four by four in parameter order

    // Oscillators, the three-column block (glide beside its selector), then the two envelopes.
    Rig<JX10Processor> jx;
    // These are 23 of the 24 parameters. Number 3 is absent because the glide selector takes its
    // place.
    EXPECT_EQ(widgetsOf(jx),
              (std::vector<int> { 0, 1, 2, 21, 6, 7, 8, 9, 19, 10, 4, 5, 22, 23, 20, 11, 12, 13, 14, 15, 16, 17, 18 }));
}

TEST(SynthModules, HostileStatesGiveRefusalsOrClampedValues)
{
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    auto check = [](auto& rig, int parameters, int presets, const char* what) {
        EXPECT_GE(rig.Module().GetCurrentPreset(), 0) << what;
        EXPECT_LT(rig.Module().GetCurrentPreset(), presets) << what;
        for (int i = 0; i < parameters; ++i)
        {
            const float v = rig.Value(i);
            // Written as two comparisons that must hold, so NaN fails too.
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << what << " " << i << " " << v;
        }
    };
    Rig<JX10Processor> jx;
    Rig<DX10Processor> dx;
    const char* words[] = { "program", ":", "\"", "osc mix", "attack", "1e39", "-1e39", "nan", "inf", "{", "}",
                            "[", "]", "0.5", "-", "\n", "Solid Backing", "Harp", "lfo rate", "," };
    for (int round = 0; round < 300; ++round)
    {
        // The right size for one of the two synths. Both are given the block, so each round also
        // tries a wrong size on the other.
        std::vector<uint8_t> bytes(size_t(random() % 2 == 0 ? 124 : 92));
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        bytes[0] = uint8_t(random() % 50);
        // The index is little-endian: zeros here leave 0 to 49, near the limits of both synths,
        // and FF makes it negative. Four random bytes would nearly always be refused, and the
        // values and names would hardly be tried.
        bytes[1] = bytes[2] = bytes[3] = random() % 4 == 0 ? 0xFF : 0;
        jx.Module().LoadBinary(bytes.data(), int(bytes.size()));
        dx.Module().LoadBinary(bytes.data(), int(bytes.size()));
        check(jx, 24, 45, "binary");
        check(dx, 16, 22, "binary");
        // Checks the names because random bytes may have renamed a preset. Control characters,
        // quotes and DEL must be gone; the cast keeps bytes from 128 up from counting as negative.
        for (const std::string& name : { jx.Module().GetProgramSelector().GetItemText(jx.Module().GetCurrentPreset()),
                                         dx.Module().GetProgramSelector().GetItemText(dx.Module().GetCurrentPreset()) })
            for (char c : name)
                ASSERT_TRUE(static_cast<unsigned char>(c) >= 32 && c != '"' && c != 127);

        std::string text;
        for (int w = 0, n = int(random() % 20); w < n; ++w)
            text += std::string(words[random() % (sizeof words / sizeof *words)]) + " ";
        const StateText state(text);
        // Without a tree the text could not be parsed and there is nothing to load.
        if (state.tree != nullptr)
        {
            jx.Module().Load(state.Data());
            dx.Module().Load(state.Data());
            check(jx, 24, 45, text.c_str());
            check(dx, 16, 22, text.c_str());
        }
    }
    // Whatever was loaded saves into a text that the same module reads back, renamed presets
    // included.
    const int preset = jx.Module().GetCurrentPreset();
    std::vector<float> values;
    for (int i = 0; i < 24; ++i)
        values.push_back(jx.Value(i));
    const StateText saved(jx.Saved());
    // Moves to a different preset, so the load has to bring the old one back and can't pass by
    // doing nothing.
    jx.Module().GetProgramSelector().Choose(preset == 0 ? 1 : 0);
    ASSERT_TRUE(jx.Module().Load(saved.Data()));
    EXPECT_EQ(jx.Module().GetCurrentPreset(), preset) << jx.Saved();
    // Two decimals in the text can shift a value by up to half of the last digit, 0.005.
    for (int i = 0; i < 24; ++i)
        EXPECT_NEAR(jx.Value(i), values[size_t(i)], 0.005f) << i;
}
} // namespace synth_module_test
