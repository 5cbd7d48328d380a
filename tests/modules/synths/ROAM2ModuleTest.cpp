// The model-based instrument on a small fixture model at 44,100 Hz in 128-sample frames: the
// model rows a note reads, the layers PRESSURE chooses, the nearest stored note, the spectral
// tilt, the clamped frequencies, the per-partial release, the noise hash, the module's keys,
// faces and panel, and hostile frames and blocks.
#include "modules/synths/RecordingGeneratorVoice.h"
#include "modules/synths/SynthHostAPI.h"

#include "app/ByteBuffer.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/NoteConversions.h"
#include "modules/synths/ROAM2Module.h"
#include "render/MouseState.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace roam_tests
{
// Checks the model-based instrument at two levels. VoiceRig renders single voices directly and
// reads their inner state: a note and its age pick a model row, pressure blends the banks into a
// layer row, brightness tilts that into partial levels, and the pitch sets each partial's
// increment. ModuleRig sends whole frames through ProcessAudio to cover note handling, defaults,
// the panel and bad input. The fixture model uses constant levels, so a level read back tells
// which bank or row it came from.
constexpr int kRate = 44100, kFrame = 128;
using Voice = VoderirFrame::Voice;

// A slot whose level byte of partial k in row r is level(r, k) for partials 1..highest, 0 above.
std::unique_ptr<InstrumentModel::Slot> MakeSlot(const std::function<int(int row, int k)>& level, int highest = 40)
{
    auto slot = std::make_unique<InstrumentModel::Slot>();
    for (int r = 0; r < InstrumentModel::kFilledRows; ++r)
        for (int k = 1; k <= highest; ++k)
            slot->amplitude[size_t(r) * 128 + size_t(k)] = uint8_t(level(r, k));
    return slot;
}

// Bank 0 at 150, bank 1 at 200, bank 2 at 240 for note 60; bank 1 alone at note 70; row r of
// note 60's bank 1 holds 100 + r / 4 in partial 1, so the row read shows.
std::shared_ptr<InstrumentModel> FixtureModel(bool withBank2 = true)
{
    auto model = std::make_shared<InstrumentModel>();
    model->slots[0][60] = MakeSlot([](int, int) { return 150; });
    // The division drops the remainder, so four neighbouring rows share a byte. Row 599 gives 249,
    // which still fits.
    model->slots[1][60] = MakeSlot([](int r, int k) { return k == 1 ? 100 + r / 4 : 200; });
    if (withBank2)
        model->slots[2][60] = MakeSlot([](int, int) { return 240; });
    model->slots[1][70] = MakeSlot([](int, int) { return 210; });
    return model;
}

struct VoiceRig
{
    // The module is built on a reference to this interface, so it is declared first and destroyed
    // last.
    SynthHostAPI api;
    std::unique_ptr<ROAM2Module> module;
    StereoBlock out {};
    float level[kMaxSignalSamples], cutoff[kMaxSignalSamples] = {};

    explicit VoiceRig(std::shared_ptr<InstrumentModel> model = FixtureModel(), const std::string& key = "Clarinet",
                      int rate = kRate)
        : module(std::make_unique<ROAM2Module>(api, key, std::move(model)))
    {
        std::fill(std::begin(level), std::end(level), 1.0f);
        Publish(api);
        module->SetSampleRate(false, rate, kFrame);
    }
    // A plain value for a parameter on the audio side.
    void Set(int parameter, double value)
    {
        // The whole descriptor is replaced, not just its value, so nothing of an earlier
        // modulation stays on the parameter.
        ModulationDesc d;
        d.SetValue(value);
        api.process[size_t(parameter)] = d;
    }
    // A null v renders the voice after its note has ended: it releases and counts its age itself.
    void Render(ROAM2Module::ROAMVoice& voice, const Voice* v, int n = kFrame)
    {
        out = {};
        out.count = n;
        voice.Render(v, out, out, level, cutoff, n);
    }
};

// NaN as the default pitch means "the pitch of the note", which leaves every real number free as
// an explicit pitch.
Voice NoteVoice(int note, int age = 1, float pitch = std::numeric_limits<float>::quiet_NaN())
{
    Voice v(1001, note, 100.0f, std::isnan(pitch) ? float(note) : pitch, false, 0);
    v.age = age;
    return v;
}

// The inverse of Gain: 2.5 steps to the decibel, with 250 at 0 dB. A gain of 0.1 is -20 dB and
// gives 200; the clamp keeps louder sums within a byte.
int Byte(float gain)
{
    const float b = GainToDB(gain, -100.0f) * 2.5f + 250.0f;
    return int(std::lround(std::clamp(b, 0.0f, 255.0f)));
}
float Gain(int byte)
{
    // Byte 0 comes to -250 / 2.5 = -100 dB, exactly the floor passed here.
    return DBToGain(float(byte - 250) / 2.5f, -100.0f);
}

TEST(ROAMVoice, ANoteWalksTheModelRowsThenLoopsTheSustainOnceAndHolds)
{
    struct Case
    {
        int age, n;
        bool piano;
        int row;
    };
    // In 128-sample blocks the row moves by one every two ages. It reaches 599, runs back to 100
    // by age 2196 (996 ages, 498 rows), climbs to 599 again by 3196 and stays. With piano
    // behaviour it holds 599 from the first arrival. Ages 0 and -50 read the same row as age 1.
    const Case cases[] = {
        { 1, 128, false, 1 },    { 2, 128, false, 2 },    { 3, 128, false, 2 },    { 1196, 128, false, 599 },
        { 1198, 128, false, 599 }, { 1200, 128, false, 598 }, { 2196, 128, false, 100 }, { 2198, 128, false, 100 },
        { 2200, 128, false, 101 }, { 3196, 128, false, 599 }, { 3198, 128, false, 599 }, { 90000, 128, false, 599 },
        { 1200, 128, true, 599 },  { 2196, 128, true, 599 },  { 5, 256, false, 5 },      { 7, 64, false, 2 },
        { 0, 128, false, 1 },      { -50, 128, false, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " n " << c.n << (c.piano ? " piano" : ""));
        VoiceRig rig(FixtureModel(), c.piano ? "Piano" : "Clarinet");
        // Pressure one half selects bank 1 alone, the bank whose first partial encodes the row.
        rig.Set(BaseMOD::kPressure, 0.5);
        const Voice v = NoteVoice(60, c.age);
        ROAM2Module::ROAMVoice voice(*rig.module, v);
        rig.Render(voice, &v, c.n);
        EXPECT_EQ(voice.GetModelRow(), c.row);
        EXPECT_EQ(voice.GetLayerRow()[1], 100 + c.row / 4) << "the row is the one read";
    }
}

TEST(ROAMVoice, PressureChoosesAndCrossfadesTheLayers)
{
    // At the midpoint between two banks both weigh sin(45 degrees), about 0.707. For banks 0 and 1
    // that is (0.01 + 0.1) x 0.707 = 0.078, or -22.2 dB, which is byte 195.
    const float quarterTurn = std::sin(0.25f * 3.14159265f);
    struct Case
    {
        double pressure;
        bool bank2;
        // Partial 2 is used because partial 1 of bank 1 changes with the row.
        int expected; // the level byte of partial 2
    };
    const Case cases[] = {
        { 0.0, true, 150 },
        { 0.25, true, Byte((Gain(150) + Gain(200)) * quarterTurn) },
        { 0.5, true, 200 }, // banks 1 and 2 at weight 0
        { 0.75, true, Byte((Gain(200) + Gain(240)) * quarterTurn) },
        { 1.0, true, 240 },
        { 0.5, false, 200 }, // bank 1 alone
        { 0.9, false, 200 },
        { 0.25, false, Byte((Gain(150) + Gain(200)) * quarterTurn) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pressure " << c.pressure << (c.bank2 ? "" : " without bank 2"));
        VoiceRig rig(FixtureModel(c.bank2));
        rig.Set(BaseMOD::kPressure, c.pressure);
        const Voice v = NoteVoice(60);
        ROAM2Module::ROAMVoice voice(*rig.module, v);
        rig.Render(voice, &v);
        EXPECT_EQ(voice.GetLayerRow()[2], c.expected);
    }
}

TEST(ROAMVoice, TheNearestStoredNoteWithinFiveSemitonesTheLowerOnATie)
{
    VoiceRig rig;
    struct Case
    {
        int note, nearest;
    };
    // Bank 1 stores notes 60 and 70. Note 65 is five away from both and takes the lower; 54 and 76
    // are six away from the nearest and find none.
    for (const Case c : { Case { 60, 60 }, Case { 55, 60 }, Case { 54, -1 }, Case { 65, 60 }, Case { 66, 70 },
                          Case { 75, 70 }, Case { 76, -1 }, Case { -3, -1 }, Case { 200, -1 } })
        EXPECT_EQ(rig.module->NearestNote(1, c.note), c.nearest) << c.note;

    // Six semitones from every stored note: silence.
    rig.Set(BaseMOD::kPressure, 0.5);
    const Voice v = NoteVoice(77);
    ROAM2Module::ROAMVoice voice(*rig.module, v);
    // Several frames are rendered so that the last one shows the settled output and not just the
    // voice's start.
    for (int frame = 0; frame < 3; ++frame)
        rig.Render(voice, &v);
    for (int i = 0; i < kFrame; ++i)
        ASSERT_EQ(rig.out.left[i], 0.0f);
    const Voice sounding = NoteVoice(66);
    ROAM2Module::ROAMVoice near(*rig.module, sounding);
    for (int frame = 0; frame < 3; ++frame)
        rig.Render(near, &sounding);
    float peak = 0.0f;
    for (int i = 0; i < kFrame; ++i)
        peak = std::max(peak, std::abs(rig.out.left[i]));
    EXPECT_GT(peak, 0.01f) << "four semitones from note 70";
}

TEST(ROAMVoice, BrightnessTiltsTheSpectrumAndOneHalfLeavesIt)
{
    auto levelsAt = [](double brightness) {
        VoiceRig rig;
        // Full pressure selects bank 2, where all forty partials store the same level, so any
        // slope in the result comes from the tilt.
        rig.Set(BaseMOD::kPressure, 1.0);
        rig.Set(BaseMOD::kBrightness, brightness);
        const Voice v = NoteVoice(60);
        ROAM2Module::ROAMVoice voice(*rig.module, v);
        rig.Render(voice, &v);
        // The levels are copied because the pointer leads into a voice that ends with this lambda.
        return std::vector<float>(voice.GetPartialLevels(), voice.GetPartialLevels() + 128);
    };
    const auto flat = levelsAt(0.5), dark = levelsAt(0.0), bright = levelsAt(1.0);
    for (int k = 1; k <= 40; ++k)
        EXPECT_NEAR(flat[size_t(k)], Gain(240), 1e-6f) << k;
    // Partial k against partial 1: k^-0.5 dark, k^0.5 bright.
    for (int k : { 4, 16, 36 })
    {
        EXPECT_NEAR(dark[size_t(k)] / dark[1], 1.0f / std::sqrt(float(k)), 1e-4f) << k;
        EXPECT_NEAR(bright[size_t(k)] / bright[1], std::sqrt(float(k)), 1e-3f) << k;
    }
    auto sum = [](const std::vector<float>& a) {
        float s = 0.0f;
        for (float x : a)
            s += x;
        return s;
    };
    // The balance keeps the overall level within a small factor of the stored one.
    EXPECT_GT(sum(dark) / sum(flat), 0.4f);
    EXPECT_LT(sum(bright) / sum(flat), 2.5f);
}

TEST(ROAMVoice, PartialFrequenciesAboveNinetyNineHundredthsOfTheRateAreClamped)
{
    // At 8 kHz partial 40 of note 60 would lie at 1.31 cycles per sample.
    VoiceRig rig(FixtureModel(), "Clarinet", 8000);
    rig.Set(BaseMOD::kPressure, 1.0);
    const Voice v = NoteVoice(60);
    ROAM2Module::ROAMVoice voice(*rig.module, v);
    rig.Render(voice, &v);
    const float f = float(PitchToHz(60.0) / 8000.0);
    const float wobble = std::exp(0.039220676f * 2.0f); // the frequency noise stays within +-2
    // One cycle of note 60 at 8 kHz is 0.0327 per sample, so partial 30 at 0.981 is the last below
    // the limit and partial 31 at 1.014 the first to be clamped. Partials above the stored 40 have
    // increments too.
    for (int k : { 10, 30, 31, 40, 76 })
        for (int ch = 0; ch < 2; ++ch)
        {
            // Increments are in cycles per sample. The noise factor is applied after the clamp, so
            // a partial may lie up to about 8 percent above 0.99.
            const float q = std::min(0.99f, f * float(k));
            EXPECT_LE(voice.GetIncrement(ch, k), q * wobble) << k;
            EXPECT_GE(voice.GetIncrement(ch, k), q / wobble) << k;
        }
}

TEST(ROAMVoice, AfterTheNoteEachPartialFallsFortyDecibelsInAbout345OfItsCycles)
{
    VoiceRig rig;
    rig.Set(BaseMOD::kPressure, 1.0);
    // The expected cycle count belongs to release 0.1. Asserting the default ties that number to
    // what a user hears without touching the knob.
    ASSERT_FLOAT_EQ(float(rig.module->GetModulations()[BaseMOD::kRelease].Value()), 0.1f);
    rig.Set(BaseMOD::kRelease, 0.1);
    rig.Set(BaseMOD::kBrightness, 0.5); // the stored spectrum throughout
    const Voice v = NoteVoice(60);
    ROAM2Module::ROAMVoice voice(*rig.module, v);
    rig.Render(voice, &v);
    // The levels of the held note are the reference for the fall, so they must be read before the
    // first frame without a voice.
    const float held[3] = { voice.GetPartialLevels()[1], voice.GetPartialLevels()[2], voice.GetPartialLevels()[5] };
    EXPECT_EQ(voice.GetPartialLimit(), 76);

    const double period = kRate / PitchToHz(60.0);
    int fallen[3] = { 0, 0, 0 };
    int lastLimit = voice.GetPartialLimit(), silentFrom = 0;
    // The loop runs until partial 1 has fallen and the limit has reached 0. Partials 2 and 5 go
    // through their cycles faster and so fall earlier.
    for (int frame = 1; frame <= 700 && (fallen[0] == 0 || silentFrom == 0); ++frame)
    {
        rig.Render(voice, nullptr);
        const int partials[3] = { 1, 2, 5 };
        // A hundredth of the held level is 40 dB down; only the first frame to get there is kept.
        for (int i = 0; i < 3; ++i)
            if (fallen[i] == 0 && voice.GetPartialLevels()[partials[i]] <= held[i] * 0.01f)
                fallen[i] = frame;
        ASSERT_LE(voice.GetPartialLimit(), lastLimit) << "the partial limit only falls";
        lastLimit = voice.GetPartialLimit();
        if (lastLimit == 0 && silentFrom == 0)
            silentFrom = frame;
    }
    const int partials[3] = { 1, 2, 5 };
    for (int i = 0; i < 3; ++i)
    {
        // The period is 168.6 samples, so a frame holds 0.76 cycles of partial 1 and 3.8 of
        // partial 5. They need about 455 and 91 frames for the same 345 cycles. The tolerance
        // grows with the partial because a frame does, and comes to about four frames for each.
        const double cycles = fallen[i] * kFrame / period * partials[i];
        EXPECT_NEAR(cycles, 345.5, 3.0 * partials[i]) << "partial " << partials[i];
    }
    ASSERT_GT(silentFrom, 0);
    // Partials from the fourth on are no longer rendered; the first group's three fade on below
    // 0.001 each.
    float peak = 0.0f;
    for (int frame = 0; frame < 4; ++frame)
    {
        rig.Render(voice, nullptr);
        for (int i = 0; i < kFrame; ++i)
            peak = std::max(peak, std::abs(rig.out.left[i]));
    }
    EXPECT_LT(peak, 0.006f);
}

TEST(ROAMVoice, TheNoiseHashAndCounter)
{
    struct Case
    {
        uint32_t m, h;
    };
    // Fixed pairs pin the hash bit for bit. Input 0 does not give 0, while 0x3622ef09 does.
    for (const Case c : { Case { 0u, 0xc6bdbffau }, Case { 1u, 0xd0892577u }, Case { 64u, 0xa42b682cu },
                          Case { 12345u, 0xf6720eceu }, Case { 0x3622ef09u, 0u }, Case { 0xffffffffu, 0x47abdcacu } })
        EXPECT_EQ(ROAM2Module::Hash(c.m), c.h) << c.m;

    // 64 numbers per group update: note 60 renders 76 partials, 20 groups, in 8 steps a frame.
    VoiceRig rig;
    rig.Set(BaseMOD::kPressure, 1.0);
    const Voice v = NoteVoice(60);
    ROAM2Module::ROAMVoice voice(*rig.module, v);
    // The counter is shared by every voice in the process, so only its change over one render
    // means anything.
    const uint32_t before = ROAM2Module::noiseCounter.load();
    rig.Render(voice, &v);
    // Partials 0 to 76 make 77 places, which fill 20 groups of four. Eight steps in 128 samples
    // are one every 16.
    EXPECT_EQ(ROAM2Module::noiseCounter.load() - before, 8u * 20u * 64u);
}

TEST(ROAMVoice, AZeroSampleBlockRendersNothingAndAgesNothing)
{
    VoiceRig rig;
    rig.Set(BaseMOD::kPressure, 1.0);
    const Voice v = NoteVoice(60, 40);
    ROAM2Module::ROAMVoice voice(*rig.module, v);
    rig.Render(voice, &v);
    // Without a frame voice the age goes on from 40 to 41, which reads row 21.
    rig.Render(voice, nullptr);
    const int row = voice.GetModelRow();
    StereoBlock block {};
    // The value 7 is a marker: finding it unchanged shows that the empty block wrote nothing to
    // the output.
    std::fill(std::begin(block.left), std::end(block.left), 7.0f);
    block.count = 0;
    const uint32_t counter = ROAM2Module::noiseCounter.load();
    voice.Render(nullptr, block, block, rig.level, rig.cutoff, 0);
    EXPECT_EQ(block.left[0], 7.0f);
    EXPECT_EQ(ROAM2Module::noiseCounter.load(), counter);
    // Rendering a real block again shows that the empty one did not move the voice on.
    rig.Render(voice, nullptr);
    EXPECT_EQ(row, 21);
    EXPECT_EQ(voice.GetModelRow(), 22) << "age 42, not 43";
}

// A voice reuses what it computed for a frame while the frame's inputs stay: through a walk of
// changing and repeated inputs it must read what a fresh voice reads for the same inputs, and
// a new pitch must reach its partials' increments at once.
TEST(ROAMVoice, AVoiceFollowingChangingAndRepeatedInputsReadsWhatAFreshVoiceReads)
{
    struct Frame
    {
        int age;
        double pressure, brightness;
        int note;
    };
    // Inputs stay for some frames and then change, first one at a time and later two together. For
    // note 72 only bank 1's note 70 is in reach, so moving there and back also changes which banks
    // take part.
    const Frame frames[] = {
        { 1, 0.0, 0.5, 60 }, { 2, 0.0, 0.5, 60 }, { 3, 0.0, 0.5, 60 }, { 4, 1.0, 0.5, 60 }, { 5, 1.0, 0.0, 60 },
        { 6, 1.0, 0.0, 72 }, { 7, 0.25, 1.0, 72 }, { 8, 0.25, 1.0, 60 }, { 9, 0.0, 0.5, 60 }, { 10, 0.0, 0.5, 60 },
    };
    VoiceRig rig;
    // This voice lives through all the frames and carries its stored results along, while the
    // fresh one is built anew for each.
    ROAM2Module::ROAMVoice running(*rig.module, NoteVoice(60));
    for (const Frame& frame : frames)
    {
        SCOPED_TRACE(testing::Message() << "age " << frame.age);
        rig.Set(BaseMOD::kPressure, frame.pressure);
        rig.Set(BaseMOD::kBrightness, frame.brightness);
        const Voice v = NoteVoice(frame.note, frame.age);
        rig.Render(running, &v);
        ROAM2Module::ROAMVoice fresh(*rig.module, v);
        rig.Render(fresh, &v);
        ASSERT_EQ(running.GetModelRow(), fresh.GetModelRow());
        for (int k = 0; k < 128; ++k)
        {
            ASSERT_EQ(running.GetLayerRow()[k], fresh.GetLayerRow()[k]) << k;
            ASSERT_EQ(running.GetPartialLevels()[k], fresh.GetPartialLevels()[k]) << k;
        }
        // Increments carry noise that differs between the two voices, so they are held to the
        // noise range around the exact value instead of being compared for equality.
        const float q = float(PitchToHz(frame.note) / kRate) * 3.0f, wobble = std::exp(0.039220676f * 2.0f);
        EXPECT_LE(running.GetIncrement(0, 3), q * wobble);
        EXPECT_GE(running.GetIncrement(0, 3), q / wobble);
    }
}

struct ModuleRig
{
    SynthHostAPI api;
    std::unique_ptr<ROAM2Module> module;
    FrameSource source;
    StereoBlock out {};

    explicit ModuleRig(const std::string& key = "Clarinet", std::shared_ptr<InstrumentModel> model = FixtureModel())
        : module(std::make_unique<ROAM2Module>(api, key, std::move(model)))
    {
        // The parameters have to be published before the first block, since the audio side reads
        // its own set of descriptors.
        Publish(api);
        module->SetSampleRate(false, kRate, kFrame);
    }
    // One block over an input; the source ages afterwards.
    void Run(int n = kFrame, float input = 0.0f)
    {
        SignalBuffer buffer(n);
        StereoBlock* s = buffer.AsStereo();
        std::fill(std::begin(s->left), std::end(s->left), input);
        std::fill(std::begin(s->right), std::end(s->right), input);
        // The buffer is both input and output: what the module plays comes back in the samples
        // that carried the input.
        module->ProcessAudio(buffer, &source.frame);
        // The buffer ends with this call, so the output is copied into the rig for the tests to
        // read.
        out = *buffer.AsStereo();
        source.Age();
    }
};

TEST(ROAM2Module, KeysSetTheirDefaultsAndThePianoRetriggersAtEverySemitone)
{
    struct Case
    {
        const char* key;
        double spread, release;
        bool piano;
        int bendRange;
    };
    // Keys are matched by case: "piano" gets the general defaults. "E-Piano" has piano behaviour
    // but keeps the bend range of 4 and the general spread and release.
    for (const Case c : { Case { "Clarinet", 0.2, 0.1, false, 4 }, Case { "Piano", 0.1, 0.5, true, 0 },
                          Case { "E-Piano", 0.2, 0.1, true, 4 }, Case { "piano", 0.2, 0.1, false, 4 } })
    {
        SCOPED_TRACE(c.key);
        ModuleRig rig(c.key);
        EXPECT_FLOAT_EQ(rig.api.edit[ROAM2Module::kSpread].scale, float(c.spread));
        EXPECT_FLOAT_EQ(rig.api.edit[BaseMOD::kRelease].scale, float(c.release));
        EXPECT_EQ(rig.module->HasPianoBehaviour(), c.piano);
        EXPECT_EQ(rig.module->GetBendRange(), c.bendRange);
        EXPECT_EQ(rig.api.edit[BaseMOD::kPressure].kind, ModulationDesc::PRESSURE);
    }
    EXPECT_STREQ(ROAM2Module::ModelResourceFor("Cello"), "numastrings.roam");
    EXPECT_STREQ(ROAM2Module::ModelResourceFor("French Horn"), "frenchhornsustain.roam");
    EXPECT_EQ(ROAM2Module::ModelResourceFor("Horn"), nullptr);

    // A slide from 60 to 62.4 on the Piano: a new note at 61 and at 62.
    ModuleRig piano("Piano");
    auto& v = piano.source.Start(1, 60.0f);
    int notes = 0, lastId = 0;
    for (int frame = 0; frame <= 24; ++frame)
    {
        v.SetPitch(60.0f + 0.1f * float(frame));
        piano.Run();
        // A replaced note can stay in the list while it releases, so only entries still held
        // count. A new identifier among them marks a new note.
        for (int i = 0; i < piano.module->NumEntries(); ++i)
            if (!piano.module->EntryAt(i).released && piano.module->EntryAt(i).id != lastId)
            {
                lastId = piano.module->EntryAt(i).id;
                ++notes;
            }
    }
    EXPECT_EQ(notes, 3);
}

TEST(ROAM2Module, FacesPanelAndNoState)
{
    ModuleRig rig;
    ROAM2Module& m = *rig.module;
    using Face = VoderirModule::ParameterFace;
    struct Case
    {
        int index;
        Face::Kind kind;
        const char* caption;
    };
    // Indexes 7, 8 and 12 have no caption, which is how an unused place shows.
    for (const Case c : { Case { 0, Face::powerSwitch, " " }, Case { 3, Face::valueLabel, "PRESSURE" },
                          Case { 4, Face::valueLabel, "BRIGHTNESS" }, Case { 6, Face::valueLabel, "SPREAD" },
                          Case { 9, Face::valueLabel, "RELEASE" }, Case { 7, Face::valueLabel, "" },
                          Case { 8, Face::valueLabel, "" }, Case { 12, Face::valueLabel, "" } })
    {
        const Face face = m.DescribeParameter(c.index, false);
        EXPECT_EQ(face.kind, c.kind) << c.index;
        EXPECT_EQ(face.caption, c.caption) << c.index;
        EXPECT_EQ(face.text, "") << c.index << ": RELEASE shows no value text here";
    }
    EXPECT_EQ(m.DescribeParameter(1, false).kind, Face::syncSwitch);
    EXPECT_EQ(m.DescribeParameter(1, false).caption, "S");
    EXPECT_FLOAT_EQ(m.DescribeParameter(6, false).value, 0.2f);
    ModuleAPI& host = rig.api;
    // Connecting a source to SPREAD changes its face from a plain value to a knob, while the
    // caption stays.
    host.Connect(3, 2, 0, ROAM2Module::kSpread);
    EXPECT_EQ(m.DescribeParameter(6, false).kind, Face::knobLabel);
    EXPECT_EQ(m.DescribeParameter(6, false).caption, "SPREAD");
    EXPECT_EQ(m.Apperance().width, PanelAppearance {}.width);
    ByteBuffer writer;
    // Both calls return false, as the module has no state of its own to write or read.
    EXPECT_FALSE(m.Save(writer, nullptr));
    EXPECT_FALSE(m.Load(LoadData {}));

    // The column: PRESSURE and BRIGHTNESS in the middle places, SPREAD and RELEASE side by side
    // above them, the power switch below.
    const Sprite panel(200, 300);
    MouseState mouse {};
    alignas(64) unsigned char pageStorage[256] = {};
    m.DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
    // On a panel 300 high a place is 58.5 and the column starts at 66, so the rows begin at 66,
    // 124.5, 183 and 241.5.
    const float place = 0.195f * 300.0f, top = 0.22f * 300.0f;
    struct Widget
    {
        int parameter;
        float x, y, w;
    };
    const Widget expected[] = { { 3, 0, top + place, 200 }, { 4, 0, top + 2 * place, 200 }, { 6, 0, top, 100 },
                                { 9, 100, top, 100 },      { 0, 0, top + 3 * place, 200 } };
    ASSERT_EQ(rig.api.widgets.size(), std::size(expected));
    // Widgets are compared in the order they were drawn, so a changed drawing order fails even if
    // every position is right.
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const WidgetRecord& w = rig.api.widgets[i];
        EXPECT_EQ(w.parameter, expected[i].parameter);
        EXPECT_NEAR(w.sprite.xx, expected[i].x, 1e-2f) << w.parameter;
        EXPECT_NEAR(w.sprite.yy, expected[i].y, 1e-2f) << w.parameter;
        EXPECT_NEAR(w.sprite.ww, expected[i].w, 1e-2f) << w.parameter;
        EXPECT_NEAR(w.sprite.hh, place, 1e-2f) << w.parameter;
    }
}

TEST(ROAM2Module, PlaysWithoutAllocatingAfterTheFirstBlock)
{
    ModuleRig rig;
    for (int k = 0; k < 6; ++k)
        rig.source.Start(k + 1, 55.0f + float(k));
    // Anything set up on first use has to be allocated in this block, before the watch begins.
    rig.Run();
    allocation_counter::ScopedAllocationWatch watch;
    for (int frame = 0; frame < 200; ++frame)
    {
        // Ending three notes and later starting one covers release and reuse while the watch is
        // on.
        if (frame == 100)
            for (int k = 0; k < 3; ++k)
                rig.source.End(k + 1);
        if (frame == 120)
            rig.source.Start(50, 61.0f);
        rig.Run();
    }
    EXPECT_EQ(watch.Count(), 0);
    // Locks are checked as well as allocations, since either can hold up the audio thread.
    EXPECT_EQ(watch.Locks(), 0);
    float peak = 0.0f;
    for (int i = 0; i < kFrame; ++i)
        peak = std::max(peak, std::abs(rig.out.left[i]));
    // Silence would pass the counts above, so the last block must still be heard.
    EXPECT_GT(peak, 0.01f);
}

// Frames, blocks and descriptors from elsewhere: whatever they hold, every sample stays finite.
TEST(ROAM2Module, HostileFramesBlocksAndDescriptorsKeepEverySampleFinite)
{
    ModuleRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, inf, -inf, 1e30f, -1e30f, 0.0f, 60.0f, 127.0f, 300.0f, 1e-40f };
    unsigned seed = 777;
    auto next = [&] {
        // Unsigned arithmetic wraps by definition, so the sequence is the same in every run. The
        // low bits of such a generator vary least, so the result is taken from higher ones.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    const float inputs[] = { nan, inf, 1e-40f, 0.0f, 1.0f, -1.0f };
    for (int block = 0; block < 300; ++block)
    {
        // From block 100 the used parameters have NaN scales. Publishing again at block 200 lets
        // the last hundred blocks show that no bad value has stayed in the voices or the module.
        if (block == 100)
            for (int p : { 0, 3, 4, 6, 9 })
                rig.api.process[size_t(p)].scale = nan;
        if (block == 200)
            Publish(rig.api);
        // Voices are cleared in only about a quarter of the blocks, so in between two more are
        // started on top of the old ones.
        if (next() % 4 == 0)
            rig.source.frame.voices.Clear();
        for (int k = 0; k < 2; ++k)
        {
            auto& v = rig.source.Start(block * 10 + k, 40.0f + float(next() % 40));
            v.SetPitch(values[next() % 10]);
            v.SetLevel(values[next() % 10]);
            v.SetBrightness(values[next() % 10]);
            // Notes from -100 to 199 go past both ends of the model's note range.
            v.note = int(next() % 300) - 100;
            v.age = next() % 16 == 0 ? std::numeric_limits<int>::max() : v.age;
        }
        // The audio input can itself be NaN or infinite, so the module must keep it out of its
        // output as well.
        const float input = next() % 2 == 0 ? inputs[next() % 6] : float(int(next() % 2001) - 1000) / 1000.0f;
        rig.Run(int(next() % 257), input);
        // Samples past the block's length are checked too, as the block may be as short as 0.
        for (int i = 0; i < kMaxSignalSamples; ++i)
        {
            ASSERT_TRUE(std::isfinite(rig.out.left[i]) && std::isfinite(rig.out.right[i]))
                << "block " << block << " sample " << i;
            // A finite sample can still be far too loud, so its size is bounded as well.
            ASSERT_LT(std::abs(rig.out.left[i]), 100.0f);
        }
    }
}
} // namespace roam_tests
