// The transient and tonal amp: which blocks it splits (its own and the engine's shorter frames
// alike), its renderers' life, the tone record's gains and profile table, its panel, and what
// extreme frames and input do to it.
#include "modules/framework/TexturedFakeAPI.h"

#include "engine/SignalBuffer.h"
#include "modules/effects/halvard/HalvardAmp2Module.h"
#include "modules/effects/halvard/RoamBufferTable.h"
#include "modules/framework/NoteConversions.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace halvard_amp_test
{
constexpr int kRate = 44100, kSplit = 256;

struct Recorder : TexturedFakeAPI
{
    void SetColor(uint32_t argb) override { colours.push_back(argb); }
    std::vector<uint32_t> colours;
};

// The amplitude of the sine at hz in samples (a whole number of periods is not needed: the
// window is long against the period).
double AmplitudeAt(const std::vector<float>& samples, double hz)
{
    double re = 0.0, im = 0.0, norm = 0.0;
    const size_t n = samples.size();
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
        const double a = 2.0 * M_PI * hz * double(i) / kRate;
        re += w * samples[i] * std::cos(a);
        im += w * samples[i] * std::sin(a);
        norm += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / norm;
}

struct AmpFixture : ::testing::Test
{
    Recorder host;
    HalvardAmp2Module amp { host };
    VoderirFrame frame;
    std::vector<float> left, right; // what the amp returned, block after block
    long long sample = 0;
    int block = kSplit; // samples per block handed to the amp

    AmpFixture() { amp.SetSampleRate(false, kRate, 128); }

    VoderirFrame::Voice& Strike(int note, float level = 80.0f, float measured = 1.0f)
    {
        VoderirFrame::Voice v(frame.voices.numVoices + 1, note, 90.0f, float(note), false, 0);
        v.SetLevel(level);
        for (auto& h : v.harmonics)
            h.amplitude = measured;
        return *frame.voices.AddVoice(v);
    }
    void Age()
    {
        for (int i = 0; i < frame.voices.numVoices; ++i)
            frame.voices.voices[i].age++;
    }
    // One stereo block of input(t) on the left and noise on the right, of `block` samples.
    template <typename Input>
    void Run(Input input, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            SignalBuffer audio(block);
            StereoBlock* s = audio.AsStereo();
            for (int i = 0; i < block; ++i)
            {
                s->left[i] = float(input(sample + i));
                s->right[i] = 0.3f;
            }
            sample += block;
            EXPECT_EQ(amp.ProcessAudio(audio, &frame), &frame);
            left.insert(left.end(), s->left, s->left + block);
            right.insert(right.end(), s->right, s->right + block);
            Age();
        }
    }
    void RunSilence(int blocks = 1)
    {
        Run([](long long) { return 0.0; }, blocks);
    }
    static std::vector<float> Tail(const std::vector<float>& v, size_t n) { return { v.end() - long(n), v.end() }; }
};

// The amp in blocks of the split's length and in the engine's shorter frames.
struct AmpFrames : AmpFixture, ::testing::WithParamInterface<int>
{
    AmpFrames() { block = GetParam(); }
    // Blocks of this length that last as long as n split blocks.
    int Blocks(int n) const { return n * kSplit / block; }
};

// Harmonics 1, 3 and 11 of note 45 (110 Hz) at 0.1 each.
double Chord(long long t)
{
    double x = 0.0;
    for (int h : { 1, 3, 11 })
        x += 0.1 * std::sin(2.0 * M_PI * 110.0 * h * double(t) / kRate);
    return x;
}


TEST_F(AmpFixture, OnlyStereoBlocksAreSplitAndWithoutVoicesTheInputStaysLeft)
{
    Strike(57);
    SignalBuffer mono(kSplit);
    mono.AsMono()->samples[3] = 0.25f;
    amp.ProcessAudio(mono, &frame);
    EXPECT_EQ(mono.kind, Mono);
    EXPECT_EQ(mono.AsMono()->samples[3], 0.25f);
    EXPECT_EQ(amp.LiveRenderers(), 0);

    frame.voices.Clear();
    Run(Chord, 3);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(left[i], float(Chord((long long) i))) << i;
        ASSERT_EQ(right[i], 0.0f) << i;
    }
}

TEST_P(AmpFrames, AFrameIsSplitAsTheSamplesOfASplitBlockAre)
{
    // The split in whole blocks: a struck note, its harmonics in their bands.
    HalvardAmp2Module whole(host);
    whole.SetSampleRate(false, kRate, 128);
    VoderirFrame wholeFrame;
    VoderirFrame::Voice v(1, 45, 90.0f, 45.0f, false, 0);
    for (auto& h : v.harmonics)
        h.amplitude = 1.0f;
    wholeFrame.voices.AddVoice(v);
    frame.voices.AddVoice(v);
    std::vector<float> wantLeft, wantRight;
    const int blocks = 20;
    for (int b = 0; b < blocks; ++b)
    {
        SignalBuffer audio(kSplit);
        StereoBlock* s = audio.AsStereo();
        for (int i = 0; i < kSplit; ++i)
            s->left[i] = float(Chord(b * kSplit + i));
        whole.ProcessAudio(audio, &wholeFrame);
        wantLeft.insert(wantLeft.end(), s->left, s->left + kSplit);
        wantRight.insert(wantRight.end(), s->right, s->right + kSplit);
        wholeFrame.voices.voices[0].age++;
    }

    Run(Chord, blocks * kSplit / block);
    ASSERT_EQ(amp.LiveRenderers(), 1);
    ASSERT_EQ(right.size(), wantRight.size());
    double tonal = 0.0;
    for (size_t i = 0; i < right.size(); ++i)
    {
        ASSERT_EQ(left[i], wantLeft[i]) << i;
        ASSERT_EQ(right[i], wantRight[i]) << i;
        tonal = std::max(tonal, double(std::fabs(right[i])));
    }
    EXPECT_GT(tonal, 0.1);

    const int position = amp.RendererAt(0).ProfilePosition();
    Run(Chord, 10 * kSplit / block);
    EXPECT_EQ(amp.RendererAt(0).ProfilePosition(), position + 10) << "one position per 256 samples";
}

TEST_F(AmpFixture, NotesKeepTheirRenderersThroughRestrikesAndStrokesTakeOverReleasedOnes)
{
    Strike(57);
    RunSilence();
    ASSERT_EQ(amp.LiveRenderers(), 1);
    const SplitterVoiceRenderer* first = &amp.RendererAt(0);
    EXPECT_NEAR(first->Gain(), 256.0 / (0.007 * kRate), 1e-9); // rising over 7 ms
    RunSilence(2);
    EXPECT_EQ(first->ReleaseMark(), 0);

    // Struck again during its release: the same renderer, its gain rising from where it fell.
    frame.voices.Clear();
    RunSilence(2);
    EXPECT_EQ(first->ReleaseMark(), 3 * kSplit);
    const double fallen = first->Gain();
    EXPECT_LT(fallen, 0.5);
    Strike(57);
    RunSilence();
    ASSERT_EQ(amp.LiveRenderers(), 1);
    EXPECT_EQ(&amp.RendererAt(0), first);
    EXPECT_EQ(first->ReleaseMark(), 0);
    EXPECT_GE(first->Gain(), 1.0) << "a restart from 0 would stand at 0.83";
    EXPECT_EQ(first->ProfilePosition(), 6); // restarted at 5, one block on

    // A new stroke on another note takes the released renderer over; a voice that is not new
    // gets a renderer of its own.
    frame.voices.Clear();
    RunSilence();
    Strike(64);
    RunSilence();
    ASSERT_EQ(amp.LiveRenderers(), 1);
    EXPECT_EQ(&amp.RendererAt(0), first);
    EXPECT_EQ(first->voice.note, 64);
    EXPECT_EQ(first->ReleaseMark(), 0);
    frame.voices.Clear();
    RunSilence();
    Strike(60).age = 5;
    RunSilence();
    ASSERT_EQ(amp.LiveRenderers(), 2);
    EXPECT_EQ(&amp.RendererAt(0), first);
    EXPECT_EQ(amp.RendererAt(1).voice.note, 60);

    // Gone 2.25 release times (225 ms, about 39 blocks) after its note ended, in order.
    frame.voices.Clear();
    RunSilence(36);
    EXPECT_EQ(amp.LiveRenderers(), 2);
    RunSilence(5);
    EXPECT_EQ(amp.LiveRenderers(), 0);
}

TEST_F(AmpFixture, TheToneRecordsGainsForHarmonicsOneToElevenShapeTheTonalPart)
{
    struct Case
    {
        int recordGain; // index into harmonicGains: float 14 + index
        int harmonic;
    };
    for (const Case c : { Case { 2, 1 }, Case { 4, 3 }, Case { 12, 11 } })
    {
        SCOPED_TRACE(c.harmonic);
        HalvardAmp2Module fresh(host);
        fresh.SetSampleRate(false, kRate, 128);
        frame.voices.Clear();
        for (float& g : frame.toneSettings.harmonicGains)
            g = 0.0f;
        frame.toneSettings.harmonicGains[c.recordGain] = 2.0f;
        Strike(45);
        std::vector<float> tonal, transient, in;
        for (int b = 0; b < 40; ++b)
        {
            SignalBuffer audio(kSplit);
            StereoBlock* s = audio.AsStereo();
            for (int i = 0; i < kSplit; ++i)
                s->left[i] = float(Chord(b * kSplit + i));
            fresh.ProcessAudio(audio, &frame);
            Age();
            if (b >= 20)
            {
                tonal.insert(tonal.end(), s->right, s->right + kSplit);
                transient.insert(transient.end(), s->left, s->left + kSplit);
                for (int i = 0; i < kSplit; ++i)
                    in.push_back(float(Chord(b * kSplit + i)));
            }
        }
        for (int h : { 1, 3, 11 })
        {
            const double hz = 110.0 * h;
            EXPECT_NEAR(AmplitudeAt(in, hz), 0.1, 0.005);
            if (h == c.harmonic)
                EXPECT_NEAR(AmplitudeAt(tonal, hz), 0.2, 0.03) << "twice the band of harmonic " << h;
            else
                EXPECT_LT(AmplitudeAt(tonal, hz), 0.01) << h;
            EXPECT_LT(AmplitudeAt(transient, hz), 0.02) << "harmonic " << h << " leaves the residual";
        }
    }
}

TEST_P(AmpFrames, APartialFollowsTheProfileRowOnlyWhenItsBufferHoldsIt)
{
    // Note 45's profile: partial 1 at 0 dB in every row, the others silent (-100 dB).
    RoamBufferTable table;
    RoamBuffer buffer;
    buffer.bytes.assign(size_t(RoamBufferTable::kRowBytes) * 501, 0);
    for (int row = 0; row <= 500; ++row)
        buffer.bytes[size_t(row) * RoamBufferTable::kRowBytes + 1] = 250;
    table.references[45] = &buffer;
    frame.toneSettings.source = &table;
    frame.toneSettings.roamA = 10.0f; // ms to the full level
    frame.toneSettings.roamB = 0.5f;
    Strike(45, 128.0f, 0.0f); // nothing measured: the oscillators take the harmonics over
    RunSilence(Blocks(8));
    // Past the attacks the partial's ramp reaches its goal by the end of every block.
    EXPECT_NEAR(amp.RendererAt(0).PartialAmplitude(1), 0.5 * amp.RendererAt(0).Gain(), 1e-9);
    RunSilence(Blocks(12));
    const std::vector<float> tonal = Tail(right, 10 * kSplit);
    EXPECT_NEAR(AmplitudeAt(tonal, 110.0), 0.5, 0.02) << "L x level^2 / 16384 at 0 dB";
    EXPECT_LT(AmplitudeAt(tonal, 220.0), 0.01);
    EXPECT_TRUE(amp.RendererAt(0).Started(1));

    // A buffer holding only the first row: the position (5 and on) is not in it, nothing sounds.
    buffer.bytes.resize(RoamBufferTable::kRowBytes);
    frame.voices.Clear();
    RunSilence(Blocks(45));
    ASSERT_EQ(amp.LiveRenderers(), 0);
    right.clear();
    Strike(45, 128.0f, 0.0f);
    RunSilence(Blocks(10));
    for (float r : right)
        ASSERT_EQ(r, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(SplitBlocksAndEngineFrames, AmpFrames, ::testing::Values(256, 128, 64));

TEST_F(AmpFixture, ExtremeFramesAndInputLeaveFiniteOutputWithoutAllocating)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    RoamBufferTable table;
    RoamBuffer buffer;
    buffer.bytes.assign(size_t(RoamBufferTable::kRowBytes) * 501, 255);
    table.references[20] = &buffer;
    const float odd[] = { std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f, 1e-40f, 0.0f, 1e6f };
    int step = 0;
    const auto extreme = [&] { return odd[size_t(step++) % std::size(odd)]; };

    allocation_counter::ScopedAllocationWatch watch;
    for (int block = 0; block < 120; ++block)
    {
        frame.voices.Clear();
        const int kind = block % 6;
        for (int v = 0; v < VoderirFrame::maxVoices; ++v)
        {
            const int note = kind == 0 ? 60 : kind == 1 ? -5 + 30 * v : int(random() % 160) - 10;
            VoderirFrame::Voice voice(v + 1, note, 90.0f, kind == 2 ? extreme() : float(note), false, 0);
            voice.age = kind == 3 ? 1 : block % 40;
            voice.SetLevel(kind == 4 ? extreme() : 1e30f);
            for (auto& h : voice.harmonics)
                h.amplitude = kind == 5 ? extreme() : 0.0f;
            frame.voices.AddVoice(voice);
        }
        frame.voices.numVoices = block % 2 == 0 ? 16 : 1000; // a foreign frame's count
        frame.toneSettings.source = block % 3 == 0 ? &table : nullptr;
        frame.toneSettings.roamA = block % 5 == 0 ? extreme() : 1350.0f;
        frame.toneSettings.roamB = block % 7 == 0 ? extreme() : 1e30f;
        frame.toneSettings.roamC = block % 11 == 0 ? extreme() : 2510.0f;
        frame.toneSettings.harmonicGains[2 + block % 11] = extreme();

        SignalBuffer audio(kSplit);
        StereoBlock* s = audio.AsStereo();
        for (int i = 0; i < kSplit; ++i)
            s->left[i] = block % 4 == 0 ? (i % 2 == 0 ? 1.0f : -1.0f) : block % 4 == 1 ? extreme() : unit(random);
        amp.ProcessAudio(audio, &frame);
        for (int i = 0; i < kSplit; ++i)
            ASSERT_TRUE(std::isfinite(s->left[i]) && std::isfinite(s->right[i]))
                << "block " << block << " sample " << i;
        ASSERT_LE(amp.LiveRenderers(), HalvardAmp2Module::kPoolSize);
    }
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Locks(), 0);
}

TEST_F(AmpFixture, ThePanelSaysItIsAPreview)
{
    amp.PaintBackground("Halvard AMP");
    const auto has = [&](const char* text) {
        for (const auto& t : host.textures)
            if (t->colourList.FindText(text))
                return true;
        return false;
    };
    for (const char* text : { "NOT WORKING YET!", HalvardAmp2Module::kMaker, "TRANSIENT and TONAL" })
        EXPECT_TRUE(has(text)) << text;
    for (const char* line : HalvardAmp2Module::kAbout)
        EXPECT_TRUE(has(line)) << line;
    MouseState mouse;
    alignas(64) unsigned char page[64] = {};
    const Sprite panel(200, 300);
    amp.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(page));
    ASSERT_FALSE(host.colours.empty());
    EXPECT_EQ(host.colours.back(), 0xFFA09032u);
    const Sprite want = panel.SubSprite(Bounds { 0.03f, 0.83f, 0.94f, 0.11f });
    ASSERT_FALSE(host.sprites.empty());
    EXPECT_EQ(host.sprites.back().yy, want.yy);
    EXPECT_EQ(host.sprites.back().ww, want.ww);
    EXPECT_EQ(amp.GetCategory(), 0);

    auto* d = static_cast<SecretTexture*>(amp.GetParameterTexture(2));
    amp.DrawParameter(2, d, false);
    EXPECT_FALSE(d->IsEmpty());
    auto* none = static_cast<SecretTexture*>(amp.GetParameterTexture(5));
    amp.DrawParameter(5, none, false);
    EXPECT_TRUE(none->IsEmpty());
}
} // namespace halvard_amp_test
