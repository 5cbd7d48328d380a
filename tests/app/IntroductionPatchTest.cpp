#include "StandaloneProgram.h"

#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/effects/PolyTunerModule.h"
#include "modules/effects/PolyTunerProcessor.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/notes/SustainModule.h"
#include "modules/notes/SustainProcessor.h"
#include "modules/notes/TransposeModule.h"
#include "render/MouseState.h"
#include "render/Texture.h"
#include "support/FluidsynthRender.h"
#include "support/PluckedStrings.h"
#include "support/SignalPitch.h"
#include "tracker/modules/Strandel2Module.h"
#include "tracker/modules/Strandel2Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace introduction_patch_test
{
using standalone_program::Pump;

// The standalone program's first patch, through the real processor: the tracked guitar through
// Transpose and Sustain into the Test Synth, shown by the Poly Tuner.
namespace
{
using namespace standalone_program;

constexpr int kTransposeSlot = 7, kSustainSlot = 8, kTunerSlot = 11, kGainSlot = 12;
constexpr double kA3 = 220.0; // note 57

// A standalone-type processor that has loaded "INTRODUCTION" and plays host blocks of one size.
struct IntroductionProgram : StandaloneProgram
{
    IntroductionProgram(int sampleRate, int blockSize) : StandaloneProgram(sampleRate, blockSize)
    {
        std::string error;
        loaded = Interface().LoadPatch("INTRODUCTION", error);
        EXPECT_TRUE(loaded) << error;
    }

    SustainModule& Sustain() { return Slot<SustainProcessor>(kSustainSlot)->Module(); }
    void Transpose(bool on, int octaves, int semitones)
    {
        Set(kTransposeSlot, TransposeModule::kOctaves, (octaves + 2) / 4.0);
        Set(kTransposeSlot, TransposeModule::kSemitones, (semitones + 12) / 24.0);
        Set(kTransposeSlot, TransposeModule::kSwitch, on ? 1.0 : 0.0);
    }

    bool loaded = false;
};

// The player's palm on the strings from one time to another: the ringing dies within 60 ms and
// the input stays silent until then.
void Damp(std::vector<float>& samples, int rate, double from, double to)
{
    const size_t start = size_t(from * rate), fade = size_t(0.06 * rate);
    for (size_t i = start; i < std::min(samples.size(), size_t(to * rate)); ++i)
        samples[i] *= i - start < fade ? float(1.0 - double(i - start) / double(fade)) : 0.0f;
}

#define SKIP_WITHOUT_FLUIDSYNTH()                                                                                    \
    if (!FluidsynthAvailable())                                                                                      \
    GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed"

// The time at which the tracker's frame, having held a note, is empty again: the note's end.
struct TrackedEnd
{
    explicit TrackedEnd(IntroductionProgram& p) : program(p) {}
    void operator()(double t)
    {
        const bool sounding = program.Tracker().OutputFrame().voices.LiveCount() > 0;
        if (sounding && began < 0.0)
            began = t;
        if (!sounding && began >= 0.0 && ended < 0.0)
            ended = t;
    }
    IntroductionProgram& program;
    double began = -1.0, ended = -1.0;
};
} // namespace

TEST(IntroductionPatch, TheStandaloneProgramPlaysATrackedNoteOnItsTestSynth)
{
    IntroductionProgram program(44100, 128);
    ASSERT_TRUE(program.loaded);
    EXPECT_EQ(program.Interface().currentPatch.currentPatchPath, "INTRODUCTION");

    VoderirPlayer& player = program.Player();
    const std::pair<int, const char*> expected[] = { { 1, "Strandel 3" }, { 5, "Chain" },      { 7, "Transpose" },
                                                     { 8, "Sustain" },    { 10, "Test Synth" }, { 11, "Poly Tuner" },
                                                     { kGainSlot, "Gain" } };
    for (const auto& [slot, name] : expected)
        EXPECT_NE(player.GetSlotInfo(slot)->hostId.load(), 0) << name;
    const RackLayoutNode& root = player.GetLayout();
    ASSERT_EQ(root.GetNumChildren(), 2);
    // The chain and six members, as many as its panel has buttons: the Gain at the end has one.
    ASSERT_EQ(root.GetChild(1)->GetNumChildren(), 7);
    const int row[] = { 5, 7, 8, 0, 10, 11, kGainSlot };
    for (int i = 0; i < 7; ++i)
    {
        const int host = root.GetChild(1)->GetChild(i)->GetValue();
        EXPECT_EQ(host == 0 ? 0 : player.FindSlotOfHost(host), row[i]) << i;
    }
    ASSERT_NE(program.Slot<Strandel2Processor>(1), nullptr);

    // The sustain panel's kind selector, drawn on the module's own API, shows the current kind.
    {
        auto* sustain = program.Slot<SustainProcessor>(kSustainSlot);
        ModuleAPI& api = sustain->GetModuleAPI();
        api.ClearDrawList();
        MouseState mouse;
        alignas(64) unsigned char page[64] = {};
        sustain->Module().DrawControls(Sprite(200, 300), mouse, *reinterpret_cast<RenderComponent*>(page));
        bool shown = false;
        for (const Sprite& s : api.GetDrawList())
            shown = shown || (s.texture != nullptr && s.texture->ContainsText("INFINITE SUSTAIN"));
        EXPECT_TRUE(shown);
    }

    // A plucked A3 (220 Hz) held for a second and a half.
    program.Play(RenderPlucks({ { 0.3, 57, 1.5, 0.0, 0.3 } }, program.rate, 2.2));
    // While the note sounds (0.8 s to 1.6 s) the rack's output is the synth playing it.
    const auto held = program.Left(0.8, 1.6);
    EXPECT_GT(Peak(held.data(), held.size()), 1e-3);
    const double hz = program.PitchOf(0.8, 1.6, kA3);
    EXPECT_LT(std::abs(Cents(hz, kA3)), 20.0) << hz;
}

// Six strings strummed hard (velocity 127), played in so loud that the tracker reads a level of
// about 127, and at full scale: the Test Synth's six voices alone sum to 1.0 and more; after the
// patch's output gain the peak stays below -1 dBFS.
TEST(IntroductionPatch, AHardSixStringStrumStaysBelowMinusOneDecibelFullScale)
{
    SKIP_WITHOUT_FLUIDSYNTH();
    std::vector<MidiNote> strum;
    const int strings[] = { 40, 45, 50, 55, 59, 64 };
    for (int i = 0; i < 6; ++i)
        strum.push_back({ 0.5 + 0.03 * i, 2.5, strings[i], 127 });
    const auto played = Guitar(strum, 44100, 3.5);
    ASSERT_FALSE(played.empty());
    const double playedPeak = Peak(played.data(), played.size());
    for (const double inputPeak : { 0.45, 0.99 })
    {
        SCOPED_TRACE(inputPeak);
        IntroductionProgram program(44100, 128);
        ASSERT_TRUE(program.loaded);
        std::vector<float> guitar = played;
        for (float& x : guitar)
            x = float(double(x) * inputPeak / playedPeak);
        int mostVoices = 0;
        float level = 0.0f;
        program.Play(guitar, [&](double) {
            const VoderirFrame& f = program.Tracker().OutputFrame();
            mostVoices = std::max(mostVoices, f.voices.LiveCount());
            for (int i = 0; i < f.voices.LiveCount(); ++i)
                level = std::max(level, f.voices.voices[i].Level());
        });
        EXPECT_GE(mostVoices, 4) << "the strum is tracked as a chord";
        EXPECT_GE(level, 120.0f);
        const double peak = std::max(Peak(program.left.data(), program.left.size()),
                                     Peak(program.right.data(), program.right.size()));
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(peak, std::pow(10.0, -1.0 / 20.0)) << 20.0 * std::log10(peak) << " dBFS";
    }
}

// Three plucks of A3: as played, with the switch on (its default octave down) and a fifth up;
// while the last one sounds the tuner draws its line.
TEST(IntroductionPatch, AGuitarNoteSoundsInTuneTransposeShiftsItAndTheTunerShowsIt)
{
    SKIP_WITHOUT_FLUIDSYNTH();
    IntroductionProgram program(44100, 128);
    ASSERT_TRUE(program.loaded);
    const auto guitar = Guitar({ { 0.3, 1.2, 57 }, { 1.9, 1.2, 57 }, { 3.5, 1.2, 57 } }, program.rate, 4.6);
    ASSERT_FALSE(guitar.empty());

    struct Phase
    {
        double from, to, hz;
    };
    const Phase phases[] = { { 0.6, 1.4, kA3 }, { 2.2, 3.0, kA3 / 2.0 }, { 3.8, 4.6, kA3 * std::pow(2.0, 7.0 / 12.0) } };
    float tunerPitch = 0.0f;
    int voicesShown = 0;
    std::vector<float> lineHeights;
    bool drawn = false, noticeDrawn = false;
    int changes = 0;
    program.Play(guitar, [&](double t) {
        // Each change is made between two plucks, as a player would.
        if (changes == 0 && t >= 1.75)
            program.Transpose(true, -1, 0), ++changes;
        if (changes == 1 && t >= 3.35)
            program.Transpose(true, 0, 7), ++changes;
        if (drawn || t < 4.2)
            return;
        drawn = true;
        // The panel of the tuner as the render thread draws it, on its own module API.
        auto* tuner = program.Slot<PolyTunerProcessor>(kTunerSlot);
        ModuleAPI& api = tuner->GetModuleAPI();
        const VoderirFrame& shown = program.Sustain().SustainFrame(); // what the tuner was handed
        voicesShown = shown.voices.LiveCount();
        if (voicesShown > 0)
            tunerPitch = shown.voices.voices[0].Pitch();
        api.ClearDrawList();
        MouseState mouse;
        alignas(64) unsigned char page[64] = {};
        tuner->Module().DrawControls(Sprite(200, 300), mouse, *reinterpret_cast<RenderComponent*>(page));
        for (const Sprite& s : api.GetDrawList())
            if (s.kind == Sprite::line && s.LineCount() == 2)
                lineHeights.push_back(s.LinePoints()[1]);
        const Sprite& notice = api.GetDrawList().back();
        noticeDrawn = notice.texture != nullptr && notice.texture->ContainsText(PolyTunerModule::kNotice)
                      && notice.color == Color(PolyTunerModule::kNoticeColour);
    });

    for (const Phase& p : phases)
    {
        const auto sound = program.Left(p.from, p.to);
        EXPECT_GT(Peak(sound.data(), sound.size()), 1e-3) << p.hz;
        EXPECT_GT(Peak(program.right.data() + program.At(p.from), program.At(p.to) - program.At(p.from)), 1e-3);
        const double hz = program.PitchOf(p.from, p.to, p.hz);
        EXPECT_LT(std::abs(Cents(hz, p.hz)), 20.0) << hz << " for " << p.hz;
    }

    ASSERT_TRUE(drawn);
    ASSERT_EQ(voicesShown, 1);
    EXPECT_NEAR(tunerPitch, 64.0f, 0.3f); // A3 a fifth up
    const float lowest = float(program.Interface().GetModuleAPI().GetTrackingRange().lowestPitch);
    ASSERT_EQ(lineHeights.size(), 1u);
    EXPECT_NEAR(lineHeights[0], 0.7f - 0.7f * (tunerPitch - lowest) / 64.0f, 1e-5f);
    EXPECT_TRUE(noticeDrawn) << "\"UNDER CONSTRUCTION!\" in the notice colour";
}

// One pluck, then silence until a second note. Switched on, the sustain holds the note at its
// pitch for a second after the tracker ends it, until the next note; off, the synth falls silent.
TEST(IntroductionPatch, SustainHoldsAReleasedGuitarNoteUntilTheNextAndOffItEndsInSilence)
{
    SKIP_WITHOUT_FLUIDSYNTH();
    constexpr double kNext = 4.5; // onset of the next note, C#4 (note 61)
    const double nextHz = kA3 * std::pow(2.0, 4.0 / 12.0);
    for (const bool on : { true, false })
    {
        SCOPED_TRACE(on ? "sustain on" : "sustain off");
        IntroductionProgram program(44100, 128);
        ASSERT_TRUE(program.loaded);
        auto guitar = Guitar({ { 0.3, 0.8, 57 }, { kNext, 1.0, 61 } }, program.rate, kNext + 1.2);
        ASSERT_FALSE(guitar.empty());
        Damp(guitar, program.rate, 1.2, kNext);
        if (on)
            program.Set(kSustainSlot, SustainModule::kSwitch, 1.0);

        TrackedEnd first(program);
        bool heldNoteEndedWithTheNext = false, nextSeen = false;
        program.Play(guitar, [&](double t) {
            first(t);
            if (t < kNext || nextSeen || program.Tracker().OutputFrame().voices.LiveCount() == 0)
                return;
            // The frame in which the next note begins: the held note is gone from it.
            nextSeen = true;
            const VoderirFrame& out = program.Sustain().SustainFrame();
            heldNoteEndedWithTheNext = out.voices.LiveCount() > 0;
            for (int i = 0; i < out.voices.LiveCount(); ++i)
                heldNoteEndedWithTheNext = heldNoteEndedWithTheNext && out.voices.voices[i].note != 57;
        });
        ASSERT_GT(first.began, 0.0);
        ASSERT_GT(first.ended, first.began) << "the tracker never ended the first note";
        ASSERT_LT(first.ended + 1.0, kNext) << "the tracker held the first note too long for this test";
        ASSERT_TRUE(nextSeen);

        if (on)
        {
            for (double t = first.ended; t < first.ended + 1.0; t += 0.1)
                EXPECT_GT(Peak(program.left.data() + program.At(t), program.At(t + 0.1) - program.At(t)), 1e-5)
                    << "silent at " << t;
            const double hz = program.PitchOf(first.ended, first.ended + 1.0, kA3);
            EXPECT_LT(std::abs(Cents(hz, kA3)), 20.0) << hz;
            EXPECT_TRUE(heldNoteEndedWithTheNext);
        }
        else
        {
            const auto rest = program.Left(first.ended + 0.2, kNext);
            EXPECT_EQ(Peak(rest.data(), rest.size()), 0.0) << "exact zeros once the note has ended";
        }
        const double hz = program.PitchOf(kNext + 0.3, kNext + 1.1, nextHz);
        EXPECT_LT(std::abs(Cents(hz, nextHz)), 20.0) << hz;
    }
}

// Another rate and host block size: the output stage asks for the patch again, the timer loads
// it, and the note is still played in tune.
TEST(IntroductionPatch, AtFortyEightKilohertzInOddBlocksThePatchReloadsAndThePitchHolds)
{
    SKIP_WITHOUT_FLUIDSYNTH();
    IntroductionProgram program(44100, 128);
    ASSERT_TRUE(program.loaded);
    program.Play(std::vector<float>(size_t(program.rate / 10), 0.0f));
    const int serial = program.Interface().currentPatch.patchSerial;

    program.rate = 48000;
    program.block = 441;
    program.processor->prepareToPlay(program.rate, program.block);
    juce::AudioBuffer<float> quiet(2, program.block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 400 && program.Interface().currentPatch.patchSerial == serial; ++i)
    {
        quiet.clear();
        program.processor->processBlock(quiet, midi);
        Pump(50);
    }
    ASSERT_NE(program.Interface().currentPatch.patchSerial, serial) << "the patch was not loaded again";
    EXPECT_EQ(program.Interface().currentPatch.currentPatchPath, "INTRODUCTION");
    {
        // The serial changes while the loader holds the player lock for the build: taking the lock
        // waits until the build and its mute cycle have ended.
        const juce::ScopedLock built(program.Player().GetPlayerLock());
    }

    program.left.clear();
    program.right.clear();
    const auto guitar = Guitar({ { 0.3, 1.2, 57 } }, program.rate, 1.6);
    ASSERT_FALSE(guitar.empty());
    program.Play(guitar);
    const auto sound = program.Left(0.6, 1.4);
    EXPECT_GT(Peak(sound.data(), sound.size()), 1e-3);
    const double hz = program.PitchOf(0.6, 1.4, kA3);
    EXPECT_LT(std::abs(Cents(hz, kA3)), 20.0) << hz;
}
// A clean electric guitar's scale over its middle strings, one note after another: the rack plays
// at least nine notes in ten at the played pitch (the upper ones once vanished in the expressive
// stage's fit, which rated only the lower harmonics of a voice).
TEST(IntroductionPatch, ACleanGuitarScalePlaysAtThePlayedPitch)
{
    SKIP_WITHOUT_FLUIDSYNTH();
    IntroductionProgram program(44100, 256); // the JACK period the window tests run
    ASSERT_TRUE(program.loaded);
    const int scale[] = { 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72 };
    constexpr double kSpacing = 0.6;
    std::vector<MidiNote> notes;
    for (int i = 0; i < int(std::size(scale)); ++i)
        notes.push_back({ 0.3 + i * kSpacing, 0.5, scale[i] });
    auto guitar = RenderWithFluidsynth(notes, 27, program.rate);
    ASSERT_FALSE(guitar.empty());
    guitar.resize(size_t((0.6 + std::size(scale) * kSpacing) * program.rate), 0.0f);
    program.Play(guitar);

    int atPitch = 0;
    std::string missed;
    for (int i = 0; i < int(std::size(scale)); ++i)
    {
        const double from = 0.3 + i * kSpacing + 0.15, to = from + 0.3;
        const double hz = 440.0 * std::pow(2.0, (scale[i] - 69) / 12.0);
        const auto sound = program.Left(from, to);
        if (Peak(sound.data(), sound.size()) > 1e-3 && std::abs(Cents(program.PitchOf(from, to, hz), hz)) < 30.0)
            ++atPitch;
        else
            missed += " " + std::to_string(scale[i]);
    }
    EXPECT_GE(atPitch * 10, 9 * int(std::size(scale))) << "not at the played pitch:" << missed;
    RecordProperty("notes_at_the_played_pitch", atPitch);
}
} // namespace introduction_patch_test
