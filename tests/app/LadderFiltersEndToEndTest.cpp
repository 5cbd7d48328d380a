// The ladder filters in a saved and reopened patch, through the real processor: a tracked guitar
// note plays the Test Synth, quietly (so that every saturator stays linear) through the Gain and
// then each filter in turn; the filtered spectrum is the unfiltered run's shaped by the filter's
// own response.
#include "StandaloneProgram.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/effects/GainModule.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/synths/LadderFilterProcessors.h"
#include "modules/synths/LadderResponse.h"
#include "modules/synths/WernerMoogModule.h"
#include "support/ThirdOctaveBands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace ladder_filters_end_to_end_test
{

namespace
{
using namespace standalone_program;
using namespace ladder_response;
using namespace third_octave_bands;

constexpr int kRate = 44100, kFilterSlot = 11;
constexpr int kFftOrder = 17; // 2.97 s

// Builds "Strandel 3" in 1, "Chain" in 5, "Test Synth" in 9, "Gain" in 10 and the filter (if
// any) in 11 as [1, [5, 9, 10, 11]], set as a panel sets them, and saves it.
juce::File SavePatch(const char* filter, const char* name)
{
    StandaloneProgram builder(kRate, 128);
    StrandelInterface& itf = builder.Interface();
    std::vector<std::pair<int, const char*>> modules = { { 1, "Strandel 3" }, { 5, "Chain" }, { 9, "Test Synth" }, { 10, "Gain" } };
    if (filter != nullptr)
        modules.push_back({ kFilterSlot, filter });
    std::string error;
    for (const auto& [slot, type] : modules)
        EXPECT_EQ(itf.CreateModule(error, slot, type, LoadData(), false), "") << type;
    builder.Set(10, GainModule::kGain, 0.02);
    if (filter != nullptr && std::string(filter) == "ZAVE Filter")
    {
        builder.Set(kFilterSlot, WernerMoogModule::kCutoff, 0.5);
        builder.Set(kFilterSlot, WernerMoogModule::kDamping, 1.0);
        builder.Set(kFilterSlot, WernerMoogModule::kDrive, 0.0);
    }
    {
        const juce::ScopedLock held(builder.Player().GetPlayerLock());
        RackLayoutNode& root = builder.Player().GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue(int(builder.Player().GetSlotInfo(1)->hostId.load()));
        RackLayoutNode& chain = root.InsertChild(1);
        for (const auto& [slot, type] : modules)
            if (slot != 1)
                chain.InsertChild(chain.GetNumChildren()).SetValue(int(builder.Player().GetSlotInfo(slot)->hostId.load()));
        builder.Player().PublishLayout();
    }
    const juce::File file = itf.GetPatchesFolder().getChildFile(name);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE(itf.SavePatchFile(file));
    return file;
}

// The patch opened in a fresh program, the guitar played through it.
std::unique_ptr<StandaloneProgram> PlayPatch(const juce::File& file, const std::vector<float>& guitar)
{
    auto program = std::make_unique<StandaloneProgram>(kRate, 128);
    std::srand(1234);
    std::string error;
    EXPECT_TRUE(program->Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
    program->Play(guitar);
    return program;
}
}

TEST(LadderFiltersEndToEnd, AReopenedPatchFiltersTheSynthAsEachFiltersResponseSays)
{
    if (!FluidsynthAvailable())
        GTEST_SKIP() << "fluidsynth or its General MIDI soundfont is not installed";
    const auto guitar = Guitar({ { 0.7, 2.5, 57 } }, kRate, 3.9);
    ASSERT_FALSE(guitar.empty());

    const auto reference = PlayPatch(SavePatch(nullptr, "Unfiltered.patch"), guitar);
    ASSERT_GT(Peak(reference->left.data(), reference->left.size()), 1e-5);
    ASSERT_LT(std::abs(Cents(reference->PitchOf(1.0, 2.0, 220.0), 220.0)), 20.0) << "the synth plays the tracked A3";
    const auto referencePower = Power(reference->left, kFftOrder);

    struct Filter
    {
        const char* type;
        double corner;
        std::function<double(double)> responseDB;
    };
    const Filter filters[] = {
        { "VA Ladder", 500.0, [](double hz) { return LadderDB(hz, kRate, LadderG(500.0, kRate), 0.388, 7.35); } },
        { "ZAVE Filter", WernerMoogModule::CutoffHz(0.5),
          [](double hz) { return StateSpaceDB(hz, kRate, 1.0, 0.0, WernerMoogModule::CutoffHz(0.5)); } },
    };
    for (const Filter& f : filters)
    {
        SCOPED_TRACE(f.type);
        const auto program = PlayPatch(SavePatch(f.type, (std::string(f.type) + ".patch").c_str()), guitar);
        ASSERT_NE(program->Slot<ModuleHostProcessor>(kFilterSlot), nullptr);
        EXPECT_EQ(program->Player().GetSlotInfo(kFilterSlot)->name, f.type);
        EXPECT_EQ(program->left, program->right) << "the left lane into both";

        const auto bands = Comparable(Bands(Power(program->left, kFftOrder), referencePower,
                                            double(kRate) / (1 << kFftOrder), f.corner / 2.0, 8000.0, f.responseDB),
                                      80.0);
        for (const Band& b : bands)
            EXPECT_NEAR(10.0 * std::log10(b.filtered / b.predicted), 0.0, 1.0) << b.low << " to " << b.high << " Hz";
        const size_t compared = bands.size();
        EXPECT_GE(compared, 6u);

        if (std::string(f.type) == "ZAVE Filter")
        {
            ModulationDesc* edit = program->Slot<ModuleHostProcessor>(kFilterSlot)->GetModuleAPI().GetRenderModulations(kFilterSlot);
            EXPECT_EQ(edit[WernerMoogModule::kCutoff].Value(), 0.5);
            EXPECT_EQ(edit[WernerMoogModule::kDamping].Value(), 1.0);
            EXPECT_EQ(edit[WernerMoogModule::kDrive].Value(), 0.0);
        }
    }
}
} // namespace ladder_filters_end_to_end_test
