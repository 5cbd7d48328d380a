// The tube pre-amp and the DoridArav strip in the program: the factory's module alone in chain B
// of the default rack's layout, the Mixer in 26 and no reverb, played through the processor.
#include "ChainBLayout.h"
#include "EffectTestRig.h"

#include "app/St2AudioProcessor.h"
#include "app/StrandelInterface.h"
#include "engine/VoderirEngine.h"
#include "engine/RackLayoutNode.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/PluckedStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace amp_strip_end_to_end_test
{

using namespace effect_tests;

namespace
{
constexpr int kRate = 44100, kBlock = 128, kChainSlot = 14;

// Owns one complete processor. Its state carries over from one Play to the next, so a test that
// compares settings uses a Program for each.
struct Program
{
    std::unique_ptr<St2AudioProcessor> processor;

    // type with its state text, alone in chain B.
    Program(const char* type, const std::string& state)
    {
        // JUCE reads this type while an AudioProcessor is being constructed, so it must be set
        // before make_unique. It is put back afterwards so that processors made later don't
        // inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        StrandelInterface& itf = processor->GetInterface();
        itf.SetSetting("threading", "single");
        processor->prepareToPlay(kRate, kBlock);
        itf.BuildDefaultPatch("");
        std::string error;
        const StateText text(state);
        // The checks in here are EXPECT and not ASSERT, because ASSERT returns from the function
        // and cannot be used in a constructor.
        EXPECT_EQ(itf.CreateModule(error, kChainSlot, type, text.Data(), false), "") << error;
        VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);
        // The default patch was built first, so the slots that would add to the sound are emptied
        // before the chain is laid out. The two checks below confirm that 31 is empty and 26 is
        // still filled.
        player.ClearSlot(15, false);
        player.ClearSlot(31, false);
        EXPECT_EQ(player.GetProcessor(31), nullptr);
        EXPECT_NE(player.GetProcessor(26), nullptr);
        LayOutChainB(player, { kChainSlot });
        player.CommitModulations();
    }

    // Sends the input to both channels and returns the left one. Only whole blocks are played, so
    // the output can be up to 127 samples shorter: 44100 samples make 344 blocks, and the last 68
    // are dropped.
    std::vector<float> Play(const std::vector<float>& input)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (size_t start = 0; start + kBlock <= input.size(); start += kBlock)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < kBlock; ++k)
                    buffer.setSample(c, k, input[start + size_t(k)]);
            processor->processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
        }
        return out;
    }
};

std::vector<float> SineWave(double hz, double seconds, double amplitude)
{
    std::vector<float> x(size_t(seconds * kRate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / kRate));
    return x;
}

// Energy of harmonics 2 to 10 over that of the fundamental, over the last half second.
double HarmonicShare(const std::vector<float>& y, double hz)
{
    // The signal must hold at least half a second, or this subtraction wraps around. At 220 Hz the
    // 22050 samples hold exactly 110 periods, so the fundamental does not leak into the harmonics'
    // sums.
    const size_t from = y.size() - size_t(kRate / 2);
    double fundamental = 0.0, harmonics = 0.0;
    for (int k = 1; k <= 10; ++k)
    {
        // Correlates the signal with a complex tone at k times the frequency. The squared
        // magnitude of the sum is the energy there, whatever the phase.
        std::complex<double> sum = 0.0;
        for (size_t i = from; i < y.size(); ++i)
            sum += double(y[i]) * std::polar(1.0, -2.0 * M_PI * hz * k * double(i) / kRate);
        (k == 1 ? fundamental : harmonics) += std::norm(sum);
    }
    return harmonics / fundamental;
}

// An empty signal counts as finite, so callers also check a level.
bool AllFinite(const std::vector<float>& y)
{
    return std::all_of(y.begin(), y.end(), [](float v) { return std::isfinite(v); });
}
}

TEST(AmpStripEndToEnd, TheTubeAmpPlaysAStringAndDistortsMoreAtFullDrive)
{
    const std::vector<float> string = RenderPlucks({ Pluck { 0.05, 45, 0.8 } }, kRate, 1.0);
    Program clean("Tube Amp", "drive : 0.00\n"), driven("Tube Amp", "drive : 1.00\n");
    const std::vector<float> plucked = clean.Play(string);
    ASSERT_TRUE(AllFinite(plucked));
    EXPECT_GT(*std::max_element(plucked.begin(), plucked.end()), 1e-3f);

    const std::vector<float> sine = SineWave(220.0, 1.5, 0.3);
    // The amp with its drive at 0 has already played the string. The share is taken from the last
    // half second of 1.5, so each amp gets about a second of sine to settle first.
    const double low = HarmonicShare(clean.Play(sine), 220.0), high = HarmonicShare(driven.Play(sine), 220.0);
    EXPECT_GT(high, 4.0 * low) << low << " " << high;
    // The ratio alone could pass with two tiny shares. This floor asks for harmonics of at least
    // 1% of the fundamental's energy, about a tenth of its amplitude.
    EXPECT_GT(high, 0.01);
}

TEST(AmpStripEndToEnd, TheStripGatesTheNoiseFloorAfterANoteStopsDead)
{
    Program strip("DoridArav", "");
    std::vector<float> input = RenderPlucks({ Pluck { 0.05, 52, 0.6, 0.0, 0.4 } }, kRate, 0.6, -200.0);
    const size_t stop = input.size();
    // Cut dead, then a noise floor peaking 70 dB down.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    input.resize(stop + size_t(kRate), 0.0f);
    // The factor is 10^-3.5, about 0.000316, and the fixed seed gives the same noise on every run.
    for (size_t i = stop; i < input.size(); ++i)
        input[i] = std::pow(10.0f, -70.0f / 20.0f) * noise(random);
    const std::vector<float> out = strip.Play(input);
    ASSERT_TRUE(AllFinite(out));
    float during = 0.0f, after = 0.0f;
    for (size_t i = 0; i < stop; ++i)
        during = std::max(during, std::abs(out[i]));
    // The first 0.2 s after the cut, 8820 samples, are left out to give the gate time to close.
    // The bound is the output's own size, which may be shorter than the input's.
    for (size_t i = stop + size_t(0.2 * kRate); i < out.size(); ++i)
        after = std::max(after, std::abs(out[i]));
    EXPECT_GT(20.0f * std::log10(during), -40.0f);
    // The noise enters at -70 dB, so passing -100 dB needs at least 30 dB of reduction. The small
    // addend keeps the logarithm finite: exact silence reads as -600 dB.
    EXPECT_LT(20.0f * std::log10(after + 1e-30f), -100.0f);
}
} // namespace amp_strip_end_to_end_test
