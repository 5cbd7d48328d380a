// What a patch load replaces is freed by the interface's timer tick: the modules, their memory
// and the trackers' threads.
#include "app/InterfaceCommand.h"
#include "app/St2AudioProcessor.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "engine/SlotInfo.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModuleAPI.h"
#include "tracker/modules/Strandel2Module.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * int64_t(getpagesize());
}

int ThreadCount()
{
    int n = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* e = readdir(tasks))
            n += e->d_name[0] != '.';
        closedir(tasks);
    }
    return n;
}

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A standalone-type processor with threaded tracking, fed a little audio between loads so the
// tracker being replaced holds a partial hop.
struct StandaloneProgram
{
    StandaloneProgram()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        Interface().SetSetting("threading", "multithreading");
        processor->prepareToPlay(44100, 100);
    }
    StrandelInterface& Interface() { return processor->GetInterface(); }

    void Feed(int blocks)
    {
        juce::AudioBuffer<float> buffer(2, 100);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 100; ++i)
                buffer.setSample(0, i, 0.3f * std::sin(float(b * 100 + i) * 0.0627f));
            buffer.copyFrom(1, 0, buffer, 0, 0, 100);
            processor->processBlock(buffer, midi);
        }
    }

    // Through the real queue; ticks until the load has run and every retired module is gone.
    bool Reload(const std::string& patch)
    {
        Interface().PushCommand(StrandelInterface::Queue::B, new LoadPatchCommand(patch));
        auto& engine = Interface().GetEngine();
        for (int i = 0; i < 3000; ++i)
        {
            Interface().RunTimerTick();
            if (Interface().IsCommandQueueIdle() && engine.NumRetired() == 0)
                return true;
            juce::Thread::sleep(5);
        }
        return false;
    }

    std::unique_ptr<St2AudioProcessor> processor;
};
} // namespace

TEST(RetiredModules, TwentyIntroductionReloadsKeepMemoryAndThreadCount)
{
    StandaloneProgram program;
    int64_t residentAfterSecond = 0;
    int threadsAfterSecond = 0;
    for (int load = 1; load <= 20; ++load)
    {
        ASSERT_TRUE(program.Reload("INTRODUCTION")) << "load " << load << " left retired modules";
        program.Feed(7); // 700 samples: the tracker's FIFO ends on a partial hop
        if (load == 2)
        {
            residentAfterSecond = ResidentBytes();
            threadsAfterSecond = ThreadCount();
        }
    }
    EXPECT_LT(ResidentBytes() - residentAfterSecond, int64_t(32) << 20);
    EXPECT_EQ(ThreadCount(), threadsAfterSecond);
}

// A threaded tracker whose input stops on a partial hop (as when it leaves its slot) sleeps
// instead of spinning on a core until it is destroyed.
TEST(RetiredModules, ThreadedTrackerWithAPartialHopDoesNotSpinWhenItsInputStops)
{
    StandaloneProgram program;
    ASSERT_TRUE(program.Reload("INTRODUCTION"));
    auto tracker = program.Interface().GetSlotProcessor(1);
    ASSERT_NE(tracker, nullptr);
    program.Feed(7);
    program.processor->releaseResources();
    // The processor keeps the module; the rack does not feed it any more.
    const double before = ProcessCpuSeconds();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::Thread::sleep(400);
    const double wall = (juce::Time::getMillisecondCounterHiRes() - start) * 1e-3;
    const double used = ProcessCpuSeconds() - before;
    EXPECT_LT(used, 0.25 * wall) << "a thread kept spinning for " << used << " s of " << wall << " s";
}

// A patch naming a slot twice replaces its module in place: the first module's rows, which may
// point into it (a wobble into its table), and the cables that read them go with it.
TEST(RetiredModules, AModuleReplacedInItsSlotLeavesNoRowsBehind)
{
    constexpr int kSlot = 20, kConsumer = 21, kWobble = 3, kCabled = 2;
    constexpr int kRow = VoderirPlayer::kNumParameters;
    St2AudioProcessor processor;
    auto& itf = processor.GetInterface();
    auto& player = *itf.GetEngine().GetPlayer(0);
    std::string error;
    ASSERT_EQ(itf.CreateModule(error, kSlot, "Sustain", LoadData(), false), "") << error;
    const std::vector<double> table(ModulationDesc::wobbleTableLength, 0.25);
    ASSERT_TRUE(player.SetModulation(kSlot, kWobble, ModulationDesc(ModulationDesc::WOBBLE, table.data())));
    ModulationDesc cable(ModulationDesc::CABLE);
    cable.cableSource = &player.GetEditTable()[kSlot * kRow + kWobble];
    cable.sourceHost = kSlot;
    cable.sourceParameter = kWobble;
    ASSERT_TRUE(player.SetModulation(kConsumer, kCabled, cable));
    const int firstId = player.GetSlotInfo(kSlot)->hostId.load();

    ASSERT_EQ(itf.CreateModule(error, kSlot, "Sustain", LoadData(), false), "") << error;
    EXPECT_NE(player.GetSlotInfo(kSlot)->hostId.load(), firstId);
    EXPECT_NE(player.GetEditTable()[kSlot * kRow + kWobble].wobbleTable, table.data());
    EXPECT_NE(player.GetEditTable()[kConsumer * kRow + kCabled].kind, ModulationDesc::CABLE);
}
