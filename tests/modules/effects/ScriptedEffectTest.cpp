// The scripted harmonic-split effect with a recording script: voices matched to renderers by
// note, their life after the release, the restrike, the exact pass-through without entries, the
// calls the host makes into the table, value texts and binary state.
#include "engine/SignalBuffer.h"
#include "modules/effects/halvard/ScriptedNHXEffect.h"
#include "modules/framework/NoteConversions.h"
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace scripted_effect_test
{
constexpr int kRate = 44100, kBlock = 128;

// What the script saw, reached through the context the effect passes to its entries.
struct Recorder
{
    // An id of -1 means that Prepare has not run.
    int prepares = 0, preparedId = -1, preparedRate = 0, preparedHarmonics = 0;
    // Stays at -1 until Construct runs, then holds how many values had been set by that time.
    int namesAtConstruct = -1;
    std::vector<int> phases;
    int voiceCalls = 0, voiceCount = 0;
    // Room for 32 voices with eight levels each. ProcessVoice fills these without a limit, so a
    // test must keep to 32 voices.
    uint8_t notes[32] = {};
    float ages[32] = {}, frequencies[32] = {}, levels[32][8] = {};
    std::vector<std::pair<int, double>> sets;
    double value = 0.25;
};

// The context must be the Recorder given to the effect's constructor; the cast can't check this,
// and a null context is not handled.
Recorder& Rec(void* context)
{
    return *static_cast<Recorder*>(context);
}

// Builds a table whose entries note what they are called with. They capture nothing and reach
// their Recorder through the context, so one table can serve several effects.
ScriptedContextTable RecordingTable()
{
    ScriptedContextTable t;
    // Notes the arguments and overwrites both voice times, so a test can tell that the effect
    // takes over what the script writes.
    t.Prepare = [](void* c, int id, int rate, int harmonics, int* attackMs, int* releaseMs, double*) {
        Recorder& r = Rec(c);
        ++r.prepares;
        r.preparedId = id;
        r.preparedRate = rate;
        r.preparedHarmonics = harmonics;
        *attackMs = 20;
        *releaseMs = 40;
    };
    // Only the phase is kept, one entry per call, so the vector's order shows the order of samples
    // and voices.
    t.ProcessEq = [](void* c, int, int phase, double*, double*) { Rec(c).phases.push_back(phase); };
    t.ProcessVoice = [](void* c, int count, const uint8_t notes[], const float ages[], const float frequencies[],
                        const float* levels[]) {
        Recorder& r = Rec(c);
        ++r.voiceCalls;
        r.voiceCount = count;
        for (int i = 0; i < count; ++i)
        {
            r.notes[i] = notes[i];
            r.ages[i] = ages[i];
            r.frequencies[i] = frequencies[i];
            // Copies eight floats, so each voice's pointer must lead to at least eight levels. The
            // copy lets a test check them after the call has ended.
            std::memcpy(r.levels[i], levels[i], sizeof(r.levels[i]));
        }
    };
    // Answers for 1 and 2 only, since index 0 is named by the caller of CollectParameterNames().
    // The null for 3 ends the list.
    t.GetParameterName = [](void*, int i) -> const char* {
        static const char* const names[] = { "b", "c" };
        return i >= 1 && i <= 2 ? names[i - 1] : nullptr;
    };
    t.Construct = [](void* c) { Rec(c).namesAtConstruct = int(Rec(c).sets.size()); };
    t.SetParameterValue = [](void* c, int i, double v) { Rec(c).sets.emplace_back(i, v); };
    t.GetParameterValue = [](void* c, int) { return Rec(c).value; };
    return t;
}

// Takes the note and the pitch separately: renderers are matched by note, while the frequency
// follows the pitch. Note 57 can thus sound at pitch 57.3.
VoderirFrame::Voice Voice(int note, float pitch)
{
    return VoderirFrame::Voice(1, note, 100.0f, pitch, false, 0);
}

// One block of test input that starts at an absolute sample position. Blocks with consecutive
// starts join without a jump in phase.
struct Block
{
    SignalBuffer audio { kBlock };
    // Points into audio, so it must stay declared after it and is of no use once the destructor
    // has cleared the buffer.
    StereoBlock* s = audio.AsStereo();

    // A sine on the left, something else on the right.
    Block(double hz, double amplitude, long start)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            // Time is counted from the start of the run: with start 128, sample 0 lies at 128 /
            // 44100 s, about 2.9 ms. The sine is laid out at kRate even when a Rig uses another
            // rate.
            const double t = double(start + i) / kRate;
            s->left[i] = float(amplitude * std::sin(2.0 * M_PI * hz * t));
            s->right[i] = float(0.3 * std::cos(2.0 * M_PI * 333.0 * t));
        }
    }
    ~Block() { audio.Clear(); }
};

// Keeps an effect, its recorder and the voice frame together and advances them block by block. The
// recorder comes first because the effect is given its address.
struct Rig
{
    Recorder recorder;
    ScriptedNHXEffect effect;
    VoderirFrame frame;
    long clock = 0;

    explicit Rig(const ScriptedContextTable& entries = {}, int rate = kRate) : effect(0, {}, &entries, &recorder)
    {
        effect.SetSampleRate(rate);
        // The length of a block has to match the effect's rate, because voice ages are turned into
        // milliseconds with it: 2.90 ms at 44100 and 2.67 ms at 48000.
        frame.durationInMs = 1000.0f * kBlock / float(rate);
    }
    // One block of input; the voices in the frame age by one afterwards.
    std::vector<float> Run(double hz = 220.0, double amplitude = 0.5)
    {
        Block b(hz, amplitude, clock);
        clock += kBlock;
        effect.Process(b.audio, frame);
        // Ages move on after processing, so a voice just added is seen with its starting age in
        // its first block. That age is what marks it as new.
        frame.voices.IncrementAges();
        return std::vector<float>(b.s->left, b.s->left + kBlock);
    }
};

TEST(ScriptedEffect, ANoteLivesInOneRendererUntilTwoAndAQuarterReleaseTimesAfterItEnds)
{
    Rig rig;
    rig.frame.voices.AddVoice(Voice(57, 57.0f));
    rig.frame.voices.AddVoice(Voice(57, 57.0f)); // the same note shares the renderer
    rig.Run();
    ASSERT_EQ(rig.effect.GetNumRenderers(), 1);
    // The address is kept to prove that later blocks go on with the same renderer. It must not be
    // used after the renderer has been removed.
    const ScriptedVoiceRenderer* renderer = rig.effect.GetRenderer(0);
    // Nine more blocks make ten in all, which is the 10 * kBlock that the release mark shows
    // further down.
    for (int b = 1; b < 10; ++b)
        rig.Run();
    EXPECT_EQ(rig.effect.GetRenderer(0), renderer);
    EXPECT_EQ(renderer->ReleaseMark(), 0);
    EXPECT_GE(renderer->Gain(), 1.0);

    // Taking the voices out of the frame is the only sign of a release; the effect sees that the
    // note is missing and lets its renderer fade.
    rig.frame.voices.Clear();
    rig.Run();
    ASSERT_EQ(rig.effect.GetNumRenderers(), 1);
    EXPECT_EQ(renderer->ReleaseMark(), 10 * kBlock) << "released in the first block without its voice";
    long blocks = 0;
    // The limit of 1000 blocks ends the loop if the renderer is never removed; the time check
    // below then fails.
    while (rig.effect.GetNumRenderers() == 1 && blocks < 1000)
    {
        rig.Run();
        ++blocks;
    }
    // Removed at the start of the block after its gain fell below 1e-9: 2.25 x 100 ms.
    const double removedMs = 1000.0 * double(blocks * kBlock) / kRate;
    // 225 ms is about 77.5 blocks, so removal after 77 or 78 blocks (223.5 or 226.4 ms) passes,
    // while 76 or 79 falls outside the tolerance.
    EXPECT_NEAR(removedMs, 225.0, 3.5);
}

TEST(ScriptedEffect, ARestrikeDuringTheReleaseKeepsTheRendererAndItsGainRisesFromWhereItIs)
{
    Rig rig;
    rig.frame.voices.AddVoice(Voice(57, 57.0f));
    for (int b = 0; b < 5; ++b)
        rig.Run();
    rig.frame.voices.Clear();
    // Ten blocks are about 29 ms, long enough for a clear drop in gain but far from the 225 ms at
    // which the renderer goes.
    for (int b = 0; b < 10; ++b)
        rig.Run();
    const ScriptedVoiceRenderer* renderer = rig.effect.GetRenderer(0);
    ASSERT_NE(renderer, nullptr);
    const double fading = renderer->Gain();
    EXPECT_GT(fading, 0.01);
    EXPECT_LT(fading, 0.2);

    rig.frame.voices.AddVoice(Voice(57, 57.0f));
    rig.Run();
    ASSERT_EQ(rig.effect.GetNumRenderers(), 1);
    EXPECT_EQ(rig.effect.GetRenderer(0), renderer);
    // A mark of 0 means held, so the restrike takes back the release.
    EXPECT_EQ(renderer->ReleaseMark(), 0);
    const double attackSamples = ScriptedNHXEffect::kDefaultAttackMs * kRate / 1000.0;
    // The attack is linear: one block adds kBlock / attackSamples. Starting from the faded gain
    // instead of 0 avoids a step in the sound.
    EXPECT_NEAR(renderer->Gain(), fading + kBlock / attackSamples, 1e-9);
}

TEST(ScriptedEffect, WithoutEntriesTheOutputIsTheLeftInputOnBothChannels)
{
    for (int voices : { 0, 3 })
    {
        Rig rig;
        const float pitches[3] = { 45.0f, 57.3f, 64.0f };
        // The note is the pitch rounded to the nearest whole number, so 57.3 belongs to note 57
        // while its bands sit slightly above it.
        for (int v = 0; v < voices; ++v)
            rig.frame.voices.AddVoice(Voice(int(std::lround(pitches[v])), pitches[v]));
        for (int b = 0; b < 40; ++b)
        {
            // An untouched twin of the block that is processed, built from the same clock. The
            // clock is moved by hand here because Run() would return only the left channel.
            Block in(110.0, 0.8, rig.clock);
            Block out(110.0, 0.8, rig.clock);
            rig.clock += kBlock;
            rig.effect.Process(out.audio, rig.frame);
            rig.frame.voices.IncrementAges();
            for (int i = 0; i < kBlock; ++i)
            {
                // The left channel gets a small tolerance for rounding when the split parts are
                // summed again. The right must equal it exactly, although its input was a
                // different signal.
                ASSERT_NEAR(out.s->left[i], in.s->left[i], 2e-6f) << voices << " voices, block " << b;
                ASSERT_EQ(out.s->right[i], out.s->left[i]);
            }
        }
        EXPECT_EQ(rig.effect.GetNumRenderers(), voices);
    }
}

TEST(ScriptedEffect, TheHostCallsPrepareProcessVoiceAndProcessEqWithWhatThePartsOfTheFrameSay)
{
    Rig rig(RecordingTable(), 48000);
    EXPECT_EQ(rig.recorder.prepares, 1);
    EXPECT_EQ(rig.recorder.preparedRate, 48000);
    EXPECT_EQ(rig.recorder.preparedHarmonics, 8);
    EXPECT_EQ(rig.effect.GetAttackMs(), 20) << "the script may change the voice times";
    EXPECT_EQ(rig.effect.GetReleaseMs(), 40);

    VoderirFrame::Voice v = Voice(60, 60.5f);
    // The three fields get clearly different values, so a level taken from the wrong one would
    // show: only the second, 0.1 to 0.8, may reach the script.
    for (int h = 0; h < VoderirFrame::numHarmonics; ++h)
        v.harmonics[h] = Harmonic { 100.0 * (h + 1), 0.1f * float(h + 1), 7.0f };
    // An age above 1 makes this a voice already under way, so its phase starts at 2 instead of 1.
    v.age = 3;
    rig.frame.voices.AddVoice(Voice(50, 50.0f));
    rig.frame.voices.AddVoice(v);
    rig.Run();
    ASSERT_EQ(rig.recorder.voiceCalls, 1);
    ASSERT_EQ(rig.recorder.voiceCount, 2);
    EXPECT_EQ(rig.recorder.notes[1], 60);
    // Three blocks of 128 samples at 48000 make 8 ms.
    EXPECT_FLOAT_EQ(rig.recorder.ages[1], 3.0f * rig.frame.durationInMs);
    // Follows the pitch 60.5, not the note 60.
    EXPECT_FLOAT_EQ(rig.recorder.frequencies[1], float(PitchToHz(60.5)));
    for (int h = 0; h < 8; ++h)
        EXPECT_FLOAT_EQ(rig.recorder.levels[1][h], 0.1f * float(h + 1)) << "the smoothed amplitudes, packed";

    // Per sample and voice: phase 1 on a new voice's first sample, then 2; 3 once released.
    const std::vector<int>& p = rig.recorder.phases;
    // There is one call per voice for each sample, with the voices taken in turn: p[0] and p[1]
    // are both sample 0, and p[2] is the first voice's sample 1.
    ASSERT_EQ(p.size(), size_t(2 * kBlock));
    EXPECT_EQ(p[0], 1) << "the voice of age 1";
    EXPECT_EQ(p[1], 2) << "the voice of age 3";
    EXPECT_EQ(std::count(p.begin(), p.end(), 2), 2 * kBlock - 1);
    // p refers to the recorder's own vector, so it is emptied here as well.
    rig.frame.voices.Clear();
    rig.recorder.phases.clear();
    rig.Run();
    // The frame has no voices left, yet both renderers still fade and are still called for each
    // sample.
    EXPECT_EQ(std::count(rig.recorder.phases.begin(), rig.recorder.phases.end(), 3), 2 * kBlock);
}

TEST(ScriptedEffect, NamesValueTextsAndTheirAbsentEntries)
{
    Recorder recorder;
    const ScriptedContextTable entries = RecordingTable();
    ScriptedNHXEffect effect(0, {}, &entries, &recorder);
    // The argument becomes name 0 and the script supplies the rest, which makes three names: a, b
    // and c.
    effect.CollectParameterNames("a");
    ASSERT_EQ(effect.GetNumParameterNames(), 3);
    EXPECT_EQ(effect.GetParameterName(0), "a");
    EXPECT_EQ(effect.GetParameterName(2), "c");
    EXPECT_EQ(effect.GetParameterName(3), "");
    EXPECT_EQ(recorder.namesAtConstruct, 0) << "Construct runs after the names";
    EXPECT_EQ(effect.GetParameterText(1), "0.250000") << "without a text entry: the value with %f";

    ScriptedModuleTable texts;
    // The text is put together from prefix, number and suffix; here the prefix is empty.
    texts.GetParameterText = [](int, char prefix[32], int* number, char suffix[32]) {
        prefix[0] = 0;
        *number = 25;
        std::strcpy(suffix, "% shorter");
    };
    EXPECT_EQ(ScriptedNHXEffect(0, texts, nullptr).GetParameterText(0), "25% shorter");
    texts.GetParameterText = [](int, char prefix[32], int* number, char suffix[32]) {
        std::memset(prefix, 'x', 32); // no end inside the buffer
        *number = -3;
        std::memset(suffix, 'y', 32);
    };
    // Without an end mark, 31 of the 32 characters are used from each buffer, with the number
    // between them.
    EXPECT_EQ(ScriptedNHXEffect(0, texts, nullptr).GetParameterText(0), std::string(31, 'x') + "-3" + std::string(31, 'y'));
    EXPECT_EQ(ScriptedNHXEffect(0, {}, nullptr).GetParameterText(0), "0.000000") << "without a value entry: 0";
}

TEST(ScriptedEffect, BinaryStateSetsOneValuePerNameAndKeepsTheTextAfterThem)
{
    ScriptedContextTable fifteen = RecordingTable();
    // Answers from index 1 to 14, so together with the name given by the caller there are 15.
    fifteen.GetParameterName = [](void*, int i) -> const char* { return i < 15 ? "p" : nullptr; };
    // Packs the values as four-byte floats with the text directly behind them, without a closing
    // zero.
    const auto bytesOf = [](int values, const std::string& text) {
        std::vector<uint8_t> b(size_t(4 * values));
        for (int i = 0; i < values; ++i)
        {
            const float v = 0.05f * float(i);
            std::memcpy(b.data() + 4 * i, &v, 4);
        }
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    struct Case
    {
        int values;
        std::string text;
        size_t expectedSets;
        std::string expectedText;
    };
    for (const Case& c : { Case { 15, "", 15, "" }, Case { 5, "", 5, "" }, Case { 3, "ab", 3, "" },
                           Case { 15, std::string("tone\0rest", 9), 15, "tone" }, Case { 15, "tail", 15, "tail" } })
    {
        // A new recorder for each case, so the count of set values starts at zero.
        Recorder recorder;
        ScriptedNHXEffect effect(0, {}, &fifteen, &recorder);
        effect.CollectParameterNames("p");
        ASSERT_EQ(effect.GetNumParameterNames(), 15);
        const std::vector<uint8_t> bytes = bytesOf(c.values, c.text);
        EXPECT_TRUE(effect.LoadBinary(bytes.data(), int(bytes.size())));
        // Text is looked for only after all 15 values. With three values and "ab", the two spare
        // bytes are too few for a float and are dropped, not taken as text. The length given for
        // "tone\0rest" keeps its inner zero, where the stored text ends.
        ASSERT_EQ(recorder.sets.size(), c.expectedSets) << bytes.size() << " bytes";
        for (size_t i = 0; i < recorder.sets.size(); ++i)
        {
            EXPECT_EQ(recorder.sets[i].first, int(i));
            // Compared with the float widened to double, since the stored four bytes can't hold
            // 0.05 more exactly.
            EXPECT_DOUBLE_EQ(recorder.sets[i].second, double(0.05f * float(i)));
        }
        EXPECT_EQ(effect.GetTextBuffer(), c.expectedText);
    }
}

TEST(ScriptedEffect, ResidualEnvelopeCoefficientsFollowTheRate)
{
    // A rate of 0 or below gives the coefficients of 44100, so the effect stays usable before a
    // real rate is known.
    for (int rate : { 44100, 0, -5 })
    {
        ScriptedNHXEffect effect(0, {}, nullptr);
        effect.SetSampleRate(rate);
        EXPECT_NEAR(effect.GetResidualRise(), 0.9896117714845641, 1e-15) << rate;
        EXPECT_NEAR(effect.GetResidualFall(), 0.9998955798243659, 1e-15) << rate;
    }
}

TEST(ScriptedEffect, TheLowestAndHighestNotesStayFiniteWithBandsPastTheRateSilenced)
{
    Rig rig({}, 48000);
    rig.frame.voices.AddVoice(Voice(0, 0.0f));
    rig.frame.voices.AddVoice(Voice(127, 127.0f));
    // The fixed seed gives the same noise on each run, so a failing block can be found again.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> full(-1.0f, 1.0f);
    // 400 blocks are a little over a second at 48000, enough for a filter that slowly grows out of
    // range to be noticed.
    for (int b = 0; b < 400; ++b)
    {
        SignalBuffer audio(kBlock);
        StereoBlock* s = audio.AsStereo();
        for (int i = 0; i < kBlock; ++i)
            s->left[i] = s->right[i] = full(random);
        rig.effect.Process(audio, rig.frame);
        rig.frame.voices.IncrementAges();
        for (int i = 0; i < kBlock; ++i)
            ASSERT_TRUE(std::isfinite(s->left[i])) << "block " << b;
        audio.Clear();
    }
    ASSERT_EQ(rig.effect.GetNumRenderers(), 2);
    const ScriptedVoiceRenderer* high = rig.effect.GetRenderer(1);
    EXPECT_TRUE(high->Passes(1)) << "12.5 kHz is below 0.49 of 48 kHz";
    // The second harmonic of note 127 lies near 25.1 kHz, above the limit of 0.49 * 48000 = 23520
    // Hz, so it is silenced. The eighth of note 0, about 65 Hz, still passes.
    EXPECT_FALSE(high->Passes(2));
    EXPECT_TRUE(rig.effect.GetRenderer(0)->Passes(8));
}
}
