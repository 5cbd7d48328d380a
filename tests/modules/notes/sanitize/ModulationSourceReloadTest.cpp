// A "Modulators" wobble cabled into a Delay's dry/wet, which the Delay evaluates every block,
// while the patch is reloaded 200 times with the audio thread running and the housekeeping
// freeing the replaced modules. The modulation evaluation is built under AddressSanitizer here,
// so a block that reads a freed module's wobble table through a table row that still points into
// it fails the program. Every other load is made while a commit holds the controls lock, so the
// audio thread's refresh finds it busy for the whole load, as it can when the render thread is
// descheduled inside its commit.
#include "app/SlotLayout.h"
#include "app/St2AudioProcessor.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/effects/atk/ATKDelayModule.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/MotherModuleAPI.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace modulation_source_reload_test
{
constexpr int kBlock = 128, kDelaySlot = 14, kModulatorsSlot = 20, kWobble = 3;
constexpr int kLoads = 200;

struct Rack
{
    std::unique_ptr<St2AudioProcessor> processor;

    Rack()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        Interface().SetSetting("threading", "single");
        processor->prepareToPlay(44100, kBlock);
    }
    StrandelInterface& Interface() { return processor->GetInterface(); }
    VoderirEngine& Engine() { return Interface().GetEngine(); }
    VoderirPlayer& Player() { return *Engine().GetPlayer(0); }
    std::string Create(int slot, const std::string& type)
    {
        std::string error;
        Interface().CreateModule(error, slot, type, LoadData(), true);
        return error;
    }
    // The default rack's chains with the Modulators in chain A, the Delay in chain B, no reverb.
    void Place()
    {
        SetSlotLayout(Player(), { 1 }, { { 5, kModulatorsSlot }, { 12, kDelaySlot }, { 19 }, { 26, 27 } });
        Player().CommitModulations();
    }
    const ModulationDesc& Cable(const ModulationDesc* table) const
    {
        return table[kDelaySlot * VoderirPlayer::kNumParameters + ATKDelayModule::kDryWet];
    }
};

// Blocks of a quiet sine on a thread of their own, as the device's callback plays them.
struct AudioThread
{
    explicit AudioThread(St2AudioProcessor& p) : processor(p), thread([this] { Run(); }) {}
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }
    void Run()
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (long b = 0; !stop.load(); ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample(c, i, 0.2f * std::sin(float(b * kBlock + i) * 0.05f));
            midi.clear();
            processor.processBlock(buffer, midi);
            ++blocks;
        }
    }
    // Waits until n more blocks have run (at most about 20 s).
    bool AwaitBlocks(int n)
    {
        const long until = blocks.load() + n;
        for (int i = 0; i < 20000 && blocks.load() < until; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return blocks.load() >= until;
    }

    St2AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread thread;
};

TEST(ModulationSourceReload, ACabledWobbleIsNeverReadFromAFreedModuleAcrossTwoHundredReloads)
{
    const juce::File folder = UniqueTempFolder("modulation-reload");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("Wobble Delay.patch");
    Rack rack;
    rack.Interface().BuildDefaultPatch("");
    for (const auto& [slot, type] : { std::pair { 31, "" }, { 15, "" }, { kDelaySlot, "Delay" },
                                      { kModulatorsSlot, "Modulators" } })
        ASSERT_EQ(rack.Create(slot, type), "") << type;
    ASSERT_TRUE(rack.Interface().GetModuleAPI().Connect(kModulatorsSlot, kWobble, kDelaySlot, ATKDelayModule::kDryWet));
    rack.Place();
    ASSERT_TRUE(rack.Interface().SavePatchFile(file));

    AudioThread audio(*rack.processor);
    std::atomic<bool> loadsDone { false };
    std::atomic<int> failedLoads { 0 }, stuckLoads { 0 }, unwiredLoads { 0 };
    std::thread loader([&] {
        const std::string path = file.getFullPathName().toStdString();
        for (int load = 1; load <= kLoads; ++load)
        {
            {
                auto& controls = rack.Player().GetControlsLock();
                const bool busy = load % 2 == 1;
                if (busy)
                    controls.enter();
                std::string error;
                failedLoads += rack.Interface().LoadPatch(path, error) ? 0 : 1;
                rack.Place();
                // The replaced modules go while blocks still run on the tables as they were.
                bool freed = false;
                for (int i = 0; i < 20000 && !freed; ++i)
                {
                    freed = rack.Engine().NumRetired() == 0;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                stuckLoads += freed && audio.AwaitBlocks(3) ? 0 : 1;
                if (busy)
                    controls.exit();
            }
            audio.AwaitBlocks(2);
            const auto source = rack.Interface().GetModuleAPI().FindCableSource(rack.Cable(rack.Player().GetEditTable()));
            const ModulationDesc& cable = rack.Cable(rack.Player().GetProcessTable());
            const bool wired = source.host == kModulatorsSlot && source.parameter == kWobble && cable.kind == ModulationDesc::CABLE
                               && cable.cableSource != nullptr && cable.cableSource->kind == ModulationDesc::WOBBLE
                               && cable.cableSource->wobbleTable != nullptr;
            if (!wired && unwiredLoads.load() == 0)
                ADD_FAILURE() << "load " << load << ": source " << source.host << "/" << source.parameter << ", kind "
                              << cable.kind << ", source kind "
                              << (cable.cableSource != nullptr ? cable.cableSource->kind : -1);
            unwiredLoads += wired ? 0 : 1;
        }
        loadsDone = true;
    });
    // The message thread's housekeeping, which frees what the slots let go of.
    while (!loadsDone.load())
    {
        rack.Engine().Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loader.join();
    EXPECT_EQ(failedLoads.load(), 0);
    EXPECT_EQ(stuckLoads.load(), 0) << "replaced modules were kept, or the audio thread stopped";
    EXPECT_EQ(unwiredLoads.load(), 0) << "each load wires the Delay to the wobble again";
    folder.deleteRecursively();
}
} // namespace modulation_source_reload_test
