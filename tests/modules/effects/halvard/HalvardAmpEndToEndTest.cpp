// The amp line in the program: the "HALVARD AMP" patch loads its modules from the factory, Bow
// MOD's values reach the output stage, the amp splits the rack's frames into the tonal chain, a
// spectral chain is resynthesised whole hop after hop and Whammy transposes it, and a saved rack
// comes back the same.
#include "app/StandaloneProgram.h"
#include "app/StrandelInterface.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/effects/halvard/HalvardAmp2Module.h"
#include "modules/effects/halvard/HalvardAmpProcessor.h"
#include "modules/effects/halvard/HalvardToneModules.h"
#include "modules/effects/halvard/HalvardToneProcessors.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/PluckedStrings.h"
#include "support/TestRackProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace halvard_end_to_end_test
{
constexpr int kRate = 44100, kBlock = 128;
constexpr int kSourceSlot = 15, kSourceHost = 987654;
constexpr float kPartialHz = 1550.4f; // bin 9 of a 256-sample hop at 44.1 kHz

// Keeps what reaches it: its chain's input, frame after frame.
struct ChainProbe : TestRackProcessor
{
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        float mono[kMaxSignalSamples] = {};
        audio.SumToMono(mono);
        heard.insert(heard.end(), mono, mono + audio.count);
        return frame;
    }
    std::vector<float> heard;
};

// Replaces its chain's audio with a spectral hop holding one steady partial on bin 9.
struct SpectralSource : TestRackProcessor
{
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        SpectralBlock* s = audio.AsSpectral(0.0);
        s->lanes[0][9] = kPartialHz;
        s->lanes[1][9] = 0.3f; // the same phase every hop: 9 whole turns per hop
        s->lanes[2][9] = 0.25f;
        return frame;
    }
};

struct Program : standalone_program::StandaloneProgram
{
    Program() : StandaloneProgram(kRate, kBlock) {}

    void Create(int slot, const char* type)
    {
        std::string error;
        Interface().CreateModule(error, slot, type, LoadData {}, false);
        EXPECT_EQ(error, "") << type;
    }

    // Puts host at position index of chain B (the chain led by slot 12), as the rack page does.
    void PlaceInChainB(int host, int index)
    {
        const int chainB = Player().GetSlotInfo(12)->hostId.load();
        RackLayoutNode& root = Player().GetLayout();
        for (int c = 0; c < root.GetNumChildren(); ++c)
        {
            RackLayoutNode& chain = *root.GetChild(c);
            if (chain.GetNumChildren() == 0 || chain.GetChild(0)->GetValue() != chainB)
                continue;
            while (chain.GetNumChildren() <= index)
                chain.InsertChild(chain.GetNumChildren()).SetValue(0);
            chain.GetChild(index)->SetValue(host);
        }
        Player().PublishLayout();
    }
    // Puts a test processor in a free slot at position 3 of chain B, after Bow MOD.
    void InstallInChainB(const std::shared_ptr<TestRackProcessor>& processor)
    {
        Player().GetPluginManager(kSourceSlot)->Install(processor);
        Player().GetSlotInfo(kSourceSlot)->hostId = kSourceHost;
        PlaceInChainB(kSourceHost, 3);
    }
    // The amp patch with the spectral source in chain B and no reverb tail over its partial.
    void LoadSpectralRack()
    {
        std::string error;
        EXPECT_TRUE(Interface().LoadPatch("HALVARD AMP", error)) << error;
        Player().ClearSlot(31, false);
        InstallInChainB(std::make_shared<SpectralSource>());
    }
    void CreateInChainB(int slot, const char* type, int index)
    {
        Create(slot, type);
        PlaceInChainB(Player().GetSlotInfo(slot)->hostId.load(), index);
    }

    // What the left output channel holds for input.
    std::vector<float> Out(const std::vector<float>& input)
    {
        const size_t from = left.size();
        Play(input);
        return { left.begin() + long(from), left.end() };
    }
};

// The power of the signal between two frequencies, in 5 Hz steps.
double BandPower(const std::vector<float>& x, double lowHz, double highHz)
{
    double total = 0.0;
    for (double hz = lowHz; hz <= highHz; hz += 5.0)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * M_PI * hz / kRate;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(x.size()));
            re += window * x[i] * std::cos(w * double(i));
            im += window * x[i] * std::sin(w * double(i));
        }
        total += re * re + im * im;
    }
    return total;
}

// How much more power lies an octave under the partial than around it.
double OctaveDownShare(const std::vector<float>& x)
{
    return BandPower(x, 0.4 * kPartialHz, 0.6 * kPartialHz) / BandPower(x, 0.8 * kPartialHz, 1.2 * kPartialHz);
}

// The least-squares sine at hz in x: its amplitude, and the power of what is left over against
// the sine's.
struct SineFit
{
    double amplitude = 0.0, restDB = 0.0;
};
SineFit FitSine(const std::vector<float>& x, double hz)
{
    double cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double c = std::cos(2.0 * M_PI * hz * double(i) / kRate), s = std::sin(2.0 * M_PI * hz * double(i) / kRate);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[i] * c;
        xs += x[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    double rest = 0.0, sine = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double y = a * std::cos(2.0 * M_PI * hz * double(i) / kRate) + b * std::sin(2.0 * M_PI * hz * double(i) / kRate);
        rest += (x[i] - y) * (x[i] - y);
        sine += y * y;
    }
    return { std::hypot(a, b), 10.0 * std::log10(rest / sine) };
}

bool AllFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}


TEST(HalvardAmpEndToEnd, TheAmpPatchLoadsItsModulesAndBowModReachesTheOutputStage)
{
    Program program;
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch("HALVARD AMP", error)) << error;
    auto* amp = program.Slot<HalvardAmpProcessor>(3);
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->GetName(), "Halvard AMP");
    EXPECT_EQ(amp->GetCategory(), 0);
    auto* bow = program.Slot<HalvardRoamProcessor>(14);
    ASSERT_NE(bow, nullptr);
    EXPECT_EQ(bow->GetName(), "Bow MOD");
    EXPECT_FALSE(program.Interface().GetLog().Contains("isn't available yet"));

    const auto input = RenderPlucks({ Pluck { 0.1, 45, 0.8 }, Pluck { 0.9, 52, 0.6 }, Pluck { 1.0, 57, 0.6 } },
                                    kRate, 2.0);
    const auto out = program.Out(input);
    EXPECT_TRUE(AllFinite(out));
    double energy = 0.0;
    for (float v : out)
        energy += double(v) * v;
    EXPECT_GT(energy, 0.0);
    const ToneSettings& tone = program.Player().GetFrame().toneSettings;
    EXPECT_FLOAT_EQ(tone.roamA, 1350.0f);
    EXPECT_FLOAT_EQ(tone.roamB, 1.0f);
    EXPECT_FLOAT_EQ(tone.roamC, 2510.0f);
    EXPECT_EQ(tone.source, &bow->GetToneModule().Table(0));

    // The amp extension's plug-in identifier makes the same processor.
    program.Create(4, HalvardAmpProcessor::kPluginIdentifier);
    auto* byIdentifier = program.Slot<HalvardAmpProcessor>(4);
    ASSERT_NE(byIdentifier, nullptr);
    EXPECT_EQ(byIdentifier->GetName(), "Halvard AMP");
}

TEST(HalvardAmpEndToEnd, TheAmpSplitsTheRacksFramesAndSendsANotesHarmonicsDownTheTonalChain)
{
    Program program;
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch("HALVARD AMP", error)) << error;
    auto* amp = program.Slot<HalvardAmpProcessor>(3);
    ASSERT_NE(amp, nullptr);
    auto probe = std::make_shared<ChainProbe>();
    program.InstallInChainB(probe);

    // A2 (110 Hz) struck at 0.2 s and left to ring.
    const auto input = RenderPlucks({ Pluck { 0.2, 45, 0.8 } }, kRate, 1.2);
    int mostBefore = 0, fewestWhileSounding = 1000;
    program.Play(input, [&](double t) {
        const int live = amp->Module().LiveRenderers();
        if (t < 0.15)
            mostBefore = std::max(mostBefore, live);
        else if (t > 0.4 && t < 1.1)
            fewestWhileSounding = std::min(fewestWhileSounding, live);
    });
    EXPECT_EQ(mostBefore, 0);
    EXPECT_GE(fewestWhileSounding, 1) << "a renderer follows the sounding note";

    // The tonal chain carries the note's harmonics, and little between them.
    ASSERT_GE(probe->heard.size(), size_t(kRate));
    const std::vector<float> tonal(probe->heard.begin() + long(0.5 * kRate), probe->heard.begin() + long(kRate));
    const double between = FitSine(tonal, 165.0).amplitude + FitSine(tonal, 275.0).amplitude;
    for (const int h : { 1, 2, 3 })
    {
        const double harmonic = FitSine(tonal, 110.0 * h).amplitude;
        EXPECT_GT(harmonic, 1e-3) << "harmonic " << h;
        EXPECT_GT(harmonic, 10.0 * between) << "harmonic " << h;
    }
}

TEST(HalvardAmpEndToEnd, ASteadySpectralPartialThroughChainBComesOutAsOneSine)
{
    Program program;
    program.LoadSpectralRack();

    const auto out = program.Out(std::vector<float>(size_t(kRate / 2), 0.0f));
    // Hop after hop the partial advances 9 whole turns: 9 cycles per 256 samples.
    const SineFit fit = FitSine(std::vector<float>(out.begin() + kRate / 4, out.end()), 9.0 * kRate / 256.0);
    EXPECT_GT(fit.amplitude, 0.01);
    EXPECT_LT(fit.restDB, -60.0) << "everything but the sine";
}

TEST(HalvardAmpEndToEnd, WhammyAtZeroPutsTheSpectralChainAnOctaveDownAndTheLaterSlotWins)
{
    Program program;
    program.LoadSpectralRack();
    VoderirPlayer& player = program.Player();

    const std::vector<float> silence(size_t(kRate / 2), 0.0f);
    const auto share = [&] {
        const auto out = program.Out(silence);
        EXPECT_TRUE(AllFinite(out));
        return OctaveDownShare(std::vector<float>(out.begin() + kRate / 4, out.end()));
    };
    EXPECT_LT(share(), 0.1) << "the partial as it is";

    program.CreateInChainB(13, "Whammy", 1);
    ASSERT_NE(program.Slot<HalvardWhammyProcessor>(13), nullptr);
    player.GetRenderModulations(13)[HalvardWhammyModule::kPitch].SetValue(0.0);
    player.CommitModulations();
    EXPECT_GT(share(), 10.0) << "an octave lower";
    EXPECT_FLOAT_EQ(player.GetFrame().toneSettings.pitchRatio, 0.5f);

    // A second Whammy further on, at its default, overrules the first.
    program.Create(16, "Whammy");
    player.CommitModulations();
    EXPECT_LT(share(), 0.1);
    EXPECT_FLOAT_EQ(player.GetFrame().toneSettings.pitchRatio, 1.0f);

    // Without the amp in slot 3 the player gathers no tone record: the spectral chain falls silent.
    player.ClearSlot(3, false);
    const auto out = program.Out(std::vector<float>(size_t(kRate / 4), 0.0f));
    double loudest = 0.0;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        loudest = std::max(loudest, double(std::fabs(out[i])));
    EXPECT_EQ(loudest, 0.0);
}

TEST(HalvardAmpEndToEnd, ASavedAmpRackReopensWithTheSameModulesAndSound)
{
    const auto input = RenderPlucks({ Pluck { 0.1, 50, 0.7 }, Pluck { 0.5, 57, 0.5 } }, kRate, 1.2);
    juce::File patch;
    std::vector<float> first;
    {
        Program program;
        std::string error;
        ASSERT_TRUE(program.Interface().LoadPatch("HALVARD AMP", error)) << error;
        program.CreateInChainB(13, "Whammy", 1);
        program.CreateInChainB(15, "Harmonics", 3);
        program.Player().GetRenderModulations(15)[1].SetValue(0.9); // not kept: the module saves nothing
        patch = program.Interface().GetPatchesFolder().getChildFile("Amp Rack.patch");
        patch.getParentDirectory().createDirectory();
        ASSERT_TRUE(program.Interface().SavePatchFile(patch));
        program.Player().GetRenderModulations(15)[1].SetValue(0.5);
        program.Player().CommitModulations();
        first = program.Out(input);
    }
    Program program;
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch("Amp Rack.patch", error)) << error;
    EXPECT_NE(program.Slot<HalvardAmpProcessor>(3), nullptr);
    EXPECT_NE(program.Slot<HalvardWhammyProcessor>(13), nullptr);
    EXPECT_NE(program.Slot<HalvardRoamProcessor>(14), nullptr);
    EXPECT_NE(program.Slot<HalvardHarmonicsProcessor>(15), nullptr);
    EXPECT_FLOAT_EQ(float(program.Player().GetRenderModulations(15)[1].Value()), 0.5f);
    const auto second = program.Out(input);
    ASSERT_EQ(first.size(), second.size());
    double difference = 0.0, energy = 0.0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        difference = std::max(difference, double(std::fabs(first[i] - second[i])));
        energy += double(first[i]) * first[i];
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_LT(difference, 1e-6);
}
} // namespace halvard_end_to_end_test
