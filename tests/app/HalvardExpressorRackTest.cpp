// The Halvard Expressor made by the factory and played after the tracker in chain B of the
// program's processor: a plucked note holds its level at Sustain 1 and dies sooner at 0, and a
// saved patch reopens with the Expressor's values and plays the same.
#include "StandaloneProgram.h"

#include "app/SlotLayout.h"
#include "modules/effects/halvard/HalvardExpressorModule.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/PluckedStrings.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace halvard_expressor_rack_test
{
// Plays one synthetic plucked note through a whole program processor and measures the left output.
// A fixture is readied either by Build or by loading a patch and then calling Place; only then can
// Play run, because it asks the Expressor for its renderer count after each block. Each run has
// its own fixture, so the only thing the runs share is the input note.
constexpr int kRate = 44100, kBlock = 128, kSlot = 14;

struct ExpressorRack : standalone_program::StandaloneProgram
{
    ExpressorRack() : StandaloneProgram(kRate, kBlock) {}
    std::string Build()
    {
        Interface().BuildDefaultPatch("");
        for (const auto& [slot, name] : { std::pair { 31, std::string() }, { 15, std::string() }, { kSlot, std::string("Halvard Expressor") } })
        {
            std::string error;
            // An empty error string means success; the first failure ends Build and becomes its
            // result, which is why the tests compare that result with "".
            Interface().CreateModule(error, slot, name, LoadData(), true);
            if (!error.empty())
                return error;
        }
        Place();
        return {};
    }
    // The tracker, then chain B: the chain module and the Expressor.
    void Place()
    {
        // Used after Build and again after a patch load, so the saved and the reopened rack are
        // played through the same layout.
        SetSlotLayout(Player(), { 1 }, { { 5 }, { 12, kSlot }, { 19 }, { 26, 27 } });
        Player().CommitModulations();
    }
    HalvardExpressorProcessor* Expressor() { return Slot<HalvardExpressorProcessor>(kSlot); }
    // The left output; the most renderers the Expressor held at any block's end.
    std::vector<float> Play(const std::vector<float>& input, int& mostRenderers)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        mostRenderers = 0;
        // Only whole blocks are played: an input of 70560 samples gives 551 blocks, or 70528
        // output samples, and the last 32 are dropped.
        for (size_t start = 0; start + kBlock <= input.size(); start += kBlock)
        {
            // The buffer is refilled for every block because processBlock writes its output over
            // the input.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample(c, i, input[start + size_t(i)]);
            processor->processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
            // Renderers can be gone by the end of the note, so the count is sampled after each
            // block and the highest is kept.
            mostRenderers = std::max(mostRenderers, Expressor()->Module().GetNumRenderers());
        }
        return out;
    }
};

const std::vector<float>& PluckedNote()
{
    static const std::vector<float> note = RenderPlucks({ Pluck { 0.1, 52, 2.0, 0.0, 0.5 } }, kRate, 1.6);
    return note;
}

double Rms(const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    // Needs toSeconds above fromSeconds, or the mean divides by zero, and x must reach toSeconds.
    // The window 0.15 to 0.35 s covers about 8820 samples.
    double sum = 0.0;
    const size_t from = size_t(fromSeconds * kRate), to = size_t(toSeconds * kRate);
    for (size_t i = from; i < to; ++i)
    {
        EXPECT_TRUE(std::isfinite(x[i])) << i;
        sum += double(x[i]) * double(x[i]);
    }
    return std::sqrt(sum / double(to - from));
}

TEST(HalvardExpressorRack, APluckedNoteIsLouderAfterOneSecondAtSustainOneThanAtZero)
{
    // The index is also the Sustain value: entry 0 was played at Sustain 0, entry 1 at Sustain 1.
    double late[2] = {}, early[2] = {};
    for (int s = 0; s < 2; ++s)
    {
        ExpressorRack rack;
        ASSERT_EQ(rack.Build(), "") << "the factory makes the Expressor";
        ASSERT_NE(rack.Expressor(), nullptr);
        rack.Expressor()->Module().SetParameterValue(HalvardExpressorScript::kSustain, double(s));
        int renderers = 0;
        const std::vector<float> out = rack.Play(PluckedNote(), renderers);
        EXPECT_GE(renderers, 1) << "the tracker's voices reach the Expressor";
        early[s] = Rms(out, 0.15, 0.35);
        late[s] = Rms(out, 1.1, 1.4);
    }
    // Both notes must sound early on; otherwise a rack silent at Sustain 0 would pass the late
    // comparison.
    EXPECT_GT(early[0], 1e-3);
    EXPECT_GT(early[1], 1e-3);
    EXPECT_GT(late[1], 2.0 * late[0]) << "late " << late[0] << " / " << late[1];
}

TEST(HalvardExpressorRack, ASavedExpressorReopensWithItsValuesAndSoundsTheSame)
{
    const juce::File folder = UniqueTempFolder("halvard-expressor-patch");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("Expressed.patch");
    // Kept outside the block so that the first rack is gone before the second is made.
    std::vector<float> first;
    {
        ExpressorRack rack;
        ASSERT_EQ(rack.Build(), "");
        HalvardExpressorModule& m = rack.Expressor()->Module();
        // The program is selected before Sustain is set, so that 0.9 is the value that stands when
        // the patch is saved.
        m.SelectProgram(15);
        m.SetParameterValue(HalvardExpressorScript::kSustain, 0.9);
        ASSERT_TRUE(rack.Interface().SavePatchFile(file));
        int renderers = 0;
        first = rack.Play(PluckedNote(), renderers);
    }
    // Build is not called here, so the Expressor can only come from the patch file.
    ExpressorRack reopened;
    std::string error;
    ASSERT_TRUE(reopened.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
    ASSERT_NE(reopened.Expressor(), nullptr);
    reopened.Place();
    HalvardExpressorModule& m = reopened.Expressor()->Module();
    EXPECT_NEAR(m.GetParameterValue(HalvardExpressorScript::kSustain), 0.9, 0.005);
    EXPECT_NEAR(m.GetParameterValue(HalvardExpressorScript::kEdge), 0.15, 0.005);
    EXPECT_NEAR(m.GetParameterValue(6), 0.5, 0.005);
    int renderers = 0;
    const std::vector<float> again = reopened.Play(PluckedNote(), renderers);
    ASSERT_EQ(again.size(), first.size());
    // The largest difference is judged against the peak: at a peak of 0.5 it must stay below
    // 0.00005.
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        worst = std::max(worst, std::abs(double(again[i]) - double(first[i])));
        peak = std::max(peak, std::abs(double(first[i])));
    }
    EXPECT_GT(peak, 0.01);
    EXPECT_LT(worst, 1e-4 * peak);
    folder.deleteRecursively();
}
}
