// A tracker is built on a loading thread while the audio thread owns the slot's processing table:
// each tracker's constructor writes its defaults into the edit table alone, and they reach the
// processing table only through the commit.
#include "modules/framework/FakeModuleAPI.h"
#include "tracker/modules/BaseTrackerModule.h"
#include "tracker/modules/HexGuitarModule.h"
#include "tracker/modules/Strandel2Module.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// A commit is only counted here: the test brings the edit table over itself, as a block would.
struct CommitWaitingAPI : FakeModuleAPI
{
    bool CommitModulations() override { return ++commits > 0; }
    int commits = 0;
};

constexpr double kAudioSidesValue = 0.375; // a float holds it exactly
constexpr int kRows = 12;

TEST(TrackerTables, EachTrackerLeavesTheProcessingTableToTheCommit)
{
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<VoderirModule>(ModuleAPI&)> make;
    } trackers[] = {
        { "guitar", [](ModuleAPI& a) { return std::make_unique<Strandel2Module>(a, 10, false); } },
        { "bass", [](ModuleAPI& a) { return std::make_unique<Grumbel2Module>(a); } },
        { "violin", [](ModuleAPI& a) { return std::make_unique<Fiorel1Module>(a); } },
        { "hexaphonic", [](ModuleAPI& a) { return std::make_unique<HexGuitarModule>(a); } },
    };
    for (const auto& t : trackers)
    {
        CommitWaitingAPI api;
        ModulationDesc* process = api.GetProcessModulations(0);
        for (int r = 0; r < kRows; ++r)
            process[r].SetValue(kAudioSidesValue);
        const std::unique_ptr<VoderirModule> tracker = t.make(api);
        EXPECT_GE(api.commits, 1) << t.name << ": the defaults are committed";
        for (int r = 0; r < kRows; ++r)
            EXPECT_EQ(process[r].Value(), kAudioSidesValue) << t.name << ": row " << r << " of the processing table written while it was built";
        int defaults = 0;
        for (int r = 0; r < kRows; ++r)
            defaults += api.GetRenderModulations(0)[r].Value() != 0.0 ? 1 : 0;
        EXPECT_GE(defaults, 1) << t.name << ": its defaults are in the edit table";

        api.FakeModuleAPI::CommitModulations();
        for (int r = 0; r < kRows; ++r)
            EXPECT_EQ(process[r].Value(), api.GetRenderModulations(0)[r].Value()) << t.name << " row " << r;
    }
}
} // namespace
