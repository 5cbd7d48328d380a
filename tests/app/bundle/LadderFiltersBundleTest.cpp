// The ladder filters through the built plug-in: a host hands an instance a rack whose chain runs
// the played guitar through the VA Ladder or the ZAVE Filter (knobs as a panel left them), and
// the instance's output is the guitar shaped by the filter's own response.
#include "BundleHost.h"

#include "app/StrandelInterface.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/synths/LadderResponse.h"
#include "modules/synths/WernerMoogModule.h"
#include "support/FluidsynthRender.h"
#include "support/HostedStrandel.h"
#include "support/ThirdOctaveBands.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace hosted_strandel;
using namespace ladder_response;
using namespace third_octave_bands;

// An order of 17 means 2^17 = 131072 samples, about 3 s at this rate, and bins of 0.34 Hz. The
// slot number is also spelled out in the text the test looks for, "host 11 : ", so the two must
// change together.
constexpr int kRate = 44100, kFilterSlot = 11, kFftOrder = 17;

// The patch text of the rack [1, [5, 11]]: the tracker, a chain and the filter, as this program
// saves it.
std::string RackText(const char* filter, const std::string& name)
{
    StrandelInterface itf("Strandel 3", "3.0.50", false, 0, {}, 0, {});
    std::string error;
    for (const auto& [slot, type] : { std::pair<int, const char*> { 1, "Strandel 3" }, { 5, "Chain" }, { kFilterSlot, filter } })
        EXPECT_EQ(itf.CreateModule(error, slot, type, {}, false), "") << type;
    // The VA Ladder keeps the settings it is created with, so the constants in its expected curve
    // below have to agree with those.
    if (std::string(filter) == "ZAVE Filter")
    {
        // The edits are committed before the patch is written further down, and the test looks for
        // them in the instance's saved text as 0.50, 1.00 and 0.00.
        ModulationDesc* edit = itf.GetHostModuleAPI()->GetRenderModulations(kFilterSlot);
        edit[WernerMoogModule::kCutoff].SetValue(0.5);
        edit[WernerMoogModule::kDamping].SetValue(1.0);
        edit[WernerMoogModule::kDrive].SetValue(0.0);
        itf.GetHostModuleAPI()->CommitModulations();
    }
    VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);
    RackLayoutNode root;
    root.InsertChild(0).SetValue(int(player.GetSlotInfo(1)->hostId.load()));
    RackLayoutNode& chain = root.InsertChild(1);
    // Layout nodes hold host ids, not slot numbers. The child count serves as the insert position,
    // so slot 5 lands at 0 and slot 11 after it at 1.
    for (int slot : { 5, kFilterSlot })
        chain.InsertChild(chain.GetNumChildren()).SetValue(int(player.GetSlotInfo(slot)->hostId.load()));
    player.GetLayout().CopyFrom(root);
    ArchiveFileTree tree;
    EXPECT_TRUE(WritePatchToArchive(itf, tree, name, player));
    ByteBuffer text;
    tree.ReadFile(name + ".patch", text);
    return text.ToString();
}
}

TEST(LadderFiltersBundle, AHostedInstanceFiltersThePlayedGuitarAsEachFiltersResponseSays)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";
    auto guitar = RenderWithFluidsynth({ { 0.3, 2.5, 57 }, { 1.0, 2.0, 64 } }, 25, kRate);
    ASSERT_FALSE(guitar.empty());
    guitar.resize(size_t(3.6 * kRate), 0.0f);
    float peak = 0.0f;
    for (float x : guitar)
        peak = std::max(peak, std::abs(x));
    for (float& x : guitar)
        x *= 0.002f / peak; // every saturator stays linear
    // Taken after the scaling, so that output over input shows the filter alone and not the gain
    // of 0.002 / peak.
    const auto input = Power(guitar, kFftOrder);

    juce::VST3PluginFormat format;
    // Counted before the instance exists, so that the load of its own small patch shows up as an
    // increase.
    const int loadsBefore = LogCount(kSmallPatchLine);
    auto instance = Instance(format, STRANDEL_VST3_BUNDLE);
    ASSERT_NE(instance, nullptr);
    PrepareAndSettle(*instance, loadsBefore);

    struct Filter
    {
        const char* type;
        double corner;
        std::function<double(double)> responseDB;
    };
    // Each curve must describe the rack RackText builds: 0.5 here is the cutoff knob set there.
    // Half the corner is the lowest frequency compared, 250 Hz for the VA Ladder.
    const Filter filters[] = {
        { "VA Ladder", 500.0, [](double hz) { return LadderDB(hz, kRate, LadderG(500.0, kRate), 0.388, 7.35); } },
        { "ZAVE Filter", WernerMoogModule::CutoffHz(0.5),
          [](double hz) { return StateSpaceDB(hz, kRate, 1.0, 0.0, WernerMoogModule::CutoffHz(0.5)); } },
    };
    for (const Filter& f : filters)
    {
        SCOPED_TRACE(f.type);
        // Read afresh on each pass, since the new patch is put into the state the instance has
        // now; the second pass starts from the first filter's rack.
        juce::MemoryBlock state;
        instance->getStateInformation(state);
        const auto hand = bundle_host::StateWithPatch(state, "Ladder", RackText(f.type, "Ladder"));
        ASSERT_GT(hand.getSize(), 0u);
        instance->setStateInformation(hand.getData(), int(hand.getSize()));
        const auto settled = bundle_host::SettledState(*instance, &hand);
        ASSERT_NE(bundle_host::PatchOf(settled).second.find(std::string("host 11 : ") + f.type), std::string::npos);

        std::vector<float> left, right;
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        // Whole blocks only: 158760 samples give 1240 blocks, and the last 40 samples are not
        // played.
        for (size_t start = 0; start + 128 <= guitar.size(); start += 128)
        {
            // The buffer still holds the previous block's output, so without the clear the right
            // input would receive it.
            buffer.clear();
            buffer.copyFrom(0, 0, guitar.data() + start, 128); // the guitar on the left input only
            midi.clear();
            instance->processBlock(buffer, midi);
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 128);
            right.insert(right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + 128);
        }
        EXPECT_EQ(left, right);
        const auto bands = Comparable(Bands(Power(left, kFftOrder), input, double(kRate) / (1 << kFftOrder),
                                            f.corner / 2.0, 8000.0, f.responseDB),
                                      80.0);
        // These are powers, hence 10 log10: 1 dB allows a ratio between about 0.79 and 1.26.
        for (const Band& b : bands)
            EXPECT_NEAR(10.0 * std::log10(b.filtered / b.predicted), 0.0, 1.0) << b.low << " to " << b.high << " Hz";
        // An empty list of bands would pass the loop above unnoticed.
        EXPECT_GE(bands.size(), 8u);

        juce::MemoryBlock after;
        instance->getStateInformation(after);
        const std::string text = bundle_host::PatchOf(after).second;
        if (std::string(f.type) == "ZAVE Filter")
        {
            for (const char* line : { "cutoff : 0.50", "damping : 1.00", "drive : 0.00" })
                EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
        }
    }
    instance->releaseResources();
}
