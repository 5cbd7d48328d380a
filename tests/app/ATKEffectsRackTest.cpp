// Delay, Flanger and Chorus made by the factory and played alone in chain B of the program's
// processor (Mixer in 26, no reverb in 31): the Delay's echo of an impulse half a second later at
// a quarter of the first copy, the same after a saved patch is reopened with a new delay time,
// and finite stereo from the Flanger and the Chorus on a plucked string, the Chorus's sides apart.
#include "ProcessorRack.h"

#include "app/SlotLayout.h"
#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/effects/atk/ATKDelayModule.h"
#include "modules/effects/atk/ChorusProcessor.h"
#include "modules/effects/atk/DelayProcessor.h"
#include "modules/effects/atk/FlangerProcessor.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/PluckedStrings.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kBlock = 128, kEffectSlot = 14;

struct Sides
{
    std::vector<float> left, right;
};

// A rack for one effect. A test calls Build, or loads a patch and calls Place, and then Play.
struct EffectRack : ProcessorRack
{
    // Returns the error text; empty means success, which Build and the tests' ASSERT_EQ rely on.
    std::string Create(int slot, const std::string& type)
    {
        std::string error;
        Interface().CreateModule(error, slot, type, LoadData(), true);
        return error;
    }
    // The default rack with the effect alone in chain B and no reverb.
    std::string Build(const std::string& type)
    {
        // The default patch comes first, since the slots changed below are part of it. The first
        // error returns before the layout is set.
        Interface().BuildDefaultPatch("");
        for (const auto& [slot, name] : { std::pair { 31, std::string() }, { 15, std::string() }, { kEffectSlot, type } })
            if (std::string error = Create(slot, name); !error.empty())
                return error;
        Place();
        return {};
    }
    // Kept apart from Build because the reopened patch needs the same layout without its modules
    // being created anew.
    void Place()
    {
        SetSlotLayout(Player(), { 1 }, { { 5 }, { 12, kEffectSlot }, { 19 }, { 26, 27 } });
        Player().CommitModulations();
    }
    std::shared_ptr<VSTHostProcessor> At(int slot) { return Player().GetPluginManager(slot)->GetProcessor(); }

    // Feeds input(t) with t counting samples from 0 in each call. The one buffer is refilled
    // completely before every block, as processBlock overwrites it with the output.
    template <typename Input>
    Sides Play(int blocks, Input input)
    {
        Sides out;
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // Both channels get the same sample, so a difference between the output sides comes
            // from the rack.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample(c, i, input(long(b) * kBlock + i));
            processor->processBlock(buffer, midi);
            out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
            out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kBlock);
        }
        return out;
    }
};

// 20 * 128 + 17 = 2577, which lies inside a block and not on its edge.
constexpr long kImpulseAt = 20 * kBlock + 17; // after the rack's fade-in

float Impulse(long t)
{
    return t == kImpulseAt ? 0.8f : 0.0f;
}

// The echo of the impulse `delay` samples after it, relative to the first copy; the rest quiet.
void ExpectEcho(const Sides& out, long delay)
{
    for (const std::vector<float>* side : { &out.left, &out.right })
    {
        const std::vector<float>& x = *side;
        // Levels are measured against this sample, so the rack's overall gain does not matter. The
        // assertion after it also keeps the division from using a value near zero.
        const float first = x[size_t(kImpulseAt)];
        ASSERT_GT(std::abs(first), 0.1f) << "the impulse comes through at once";
        EXPECT_NEAR(x[size_t(kImpulseAt + delay)] / first, 0.25f, 1e-4f);
        float elsewhere = 0.0f;
        // The place of a second echo, 2 * delay, is left out of the quiet check as well.
        for (size_t t = 0; t < x.size(); ++t)
            if (long(t) != kImpulseAt && long(t) != kImpulseAt + delay && long(t) != kImpulseAt + 2 * delay)
                elsewhere = std::max(elsewhere, std::abs(x[t]));
        EXPECT_LT(elsewhere, 1e-4f * std::abs(first)) << "nothing but the impulse and its echoes";
    }
}

Sides PlayString(EffectRack& rack)
{
    // Rendered once and shared by later calls. The integer division below drops an incomplete last
    // block, so the index stays inside the vector.
    static const std::vector<float> string = RenderPlucks({ Pluck { 0.05, 52, 0.8, 0.0, 0.4 } }, 44100, 1.2);
    return rack.Play(int(string.size()) / kBlock, [](long t) { return string[size_t(t)]; });
}

void ExpectFiniteSound(const Sides& out)
{
    float peak = 0.0f;
    for (size_t t = 0; t < out.left.size(); ++t)
    {
        // Tested sample by sample because std::max can pass over a NaN, and the peak would then
        // look normal.
        ASSERT_TRUE(std::isfinite(out.left[t]) && std::isfinite(out.right[t])) << t;
        peak = std::max({ peak, std::abs(out.left[t]), std::abs(out.right[t]) });
    }
    EXPECT_GT(peak, 0.05f);
}
}

TEST(ATKEffectsRack, TheDelayAloneInChainBEchoesAnImpulseHalfASecondLaterAtAQuarter)
{
    EffectRack rack;
    ASSERT_EQ(rack.Build("Delay"), "");
    ASSERT_NE(dynamic_cast<DelayProcessor*>(rack.At(kEffectSlot).get()), nullptr);
    // 22050 samples are half a second at 44,100 Hz. The run has 26627 / 128 = 208 whole blocks, or
    // 26624 samples: the echo at 24627 is inside, a second one at 46677 is not.
    ExpectEcho(rack.Play(int((kImpulseAt + 22050 + 2000) / kBlock), Impulse), 22050);
}

TEST(ATKEffectsRack, ASavedDelayReopensWithItsTimeAndPlaysIt)
{
    const juce::File folder = UniqueTempFolder("atk-delay-patch");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("Echo Rack.patch");
    {
        // The inner scope destroys this rack before the patch is opened, so the new delay time can
        // reach the second rack only through the file.
        EffectRack rack;
        ASSERT_EQ(rack.Build("Delay"), "");
        auto* delay = dynamic_cast<DelayProcessor*>(rack.At(kEffectSlot).get());
        ASSERT_NE(delay, nullptr);
        delay->Module().SetParameter(ATKDelayModule::kDelayTime, 0.25); // as the panel's knob does
        ASSERT_TRUE(rack.Interface().SavePatchFile(file));
    }
    EffectRack reopened;
    std::string error;
    ASSERT_TRUE(reopened.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
    ASSERT_NE(dynamic_cast<DelayProcessor*>(reopened.At(kEffectSlot).get()), nullptr);
    reopened.Place();
    // 0.25 s at 44,100 Hz is 11025 samples. Had the time been lost, an echo at 22050 would leave
    // this position quiet and fail the ratio of 0.25.
    ExpectEcho(reopened.Play(int((kImpulseAt + 11025 + 2000) / kBlock), Impulse), 11025);
    folder.deleteRecursively();
}

TEST(ATKEffectsRack, FlangerAndChorusInItsPlaceGiveFiniteStereoOnAPluckedString)
{
    {
        EffectRack rack;
        ASSERT_EQ(rack.Build("Flanger"), "");
        ASSERT_NE(dynamic_cast<FlangerProcessor*>(rack.At(kEffectSlot).get()), nullptr);
        ExpectFiniteSound(PlayString(rack));
    }
    EffectRack rack;
    ASSERT_EQ(rack.Build("Chorus"), "");
    ASSERT_NE(dynamic_cast<ChorusProcessor*>(rack.At(kEffectSlot).get()), nullptr);
    const Sides out = PlayString(rack);
    ExpectFiniteSound(out);
    // Sums over the whole run, so the test compares the average difference with the average level
    // of the left side. Equal sides would give 0 and fail.
    double difference = 0.0, level = 0.0;
    for (size_t t = 0; t < out.left.size(); ++t)
    {
        difference += std::abs(out.left[t] - out.right[t]);
        level += std::abs(out.left[t]);
    }
    EXPECT_GT(difference, 0.05 * level) << "the chorus's voices set the two sides apart";
}
