// A "Modulators" wobble cabled into a Delay's dry/wet, which the Delay evaluates every block,
// while the patch is reloaded 200 times with the audio thread running and the housekeeping
// freeing the replaced modules. The modulation evaluation is built under AddressSanitizer here,
// so a block that reads a freed module's wobble table through a table row that still points into
// it fails the program. Every other load is made while a commit holds the controls lock, so the
// audio thread's refresh finds it busy for the whole load, as it can when the render thread is
// descheduled inside its commit. And the same for an XY Pad's trail cabled into a Vibrato.
#include "app/SlotLayout.h"
#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/effects/atk/ATKDelayModule.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/MotherModuleAPI.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/notes/ModulationSourceProcessors.h"
#include "modules/notes/VibratoModule.h"
#include "modules/notes/XYPadModule.h"
#include "render/MouseState.h"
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
    // pulsed: the sine sounds 80 ms of every 116 ms, so that notes keep starting.
    explicit AudioThread(St2AudioProcessor& p, bool pulsed = false)
        : processor(p), pulses(pulsed), thread([this] { Run(); })
    {
    }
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
            const float level = pulses && b % 40 >= 28 ? 0.0f : 0.2f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample(c, i, level * std::sin(float(b * kBlock + i) * 0.05f));
            midi.clear();
            processor.processBlock(buffer, midi);
            if (auto* player = processor.GetInterface().GetEngine().GetPlayer(0);
                player != nullptr && player->GetFrame().voices.LiveCount() > 0)
                ++voicedBlocks;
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
    const bool pulses;
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, voicedBlocks { 0 };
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

// The XY Pad's trail cabled into a Vibrato's amount, which the Vibrato evaluates per voice of the
// tracked sine every block: after each of 200 reloads a fresh pad gets a trail drawn on it, as a
// drag on its panel does, so the tables point into that pad's trail; a block that reads a replaced
// pad's trail through a row still pointing into it fails the program. Every other load is made
// while a commit holds the controls lock, as for the wobble.
constexpr int kVibratoSlot = 14, kPadSlot = 20;

// A drag across the pad of a 200 x 300 panel (the pad is x 10..190, y 30..210), drawn as the
// panel draws it: under the hosting processor's lock.
void DrawTrail(XYPadProcessor& pad)
{
    const Sprite panel { 200, 300 };
    alignas(64) unsigned char pageStorage[64] = {};
    auto& page = *reinterpret_cast<RenderComponent*>(pageStorage); // the pad opens no page
    const auto at = [](float fx, float fy, bool pressed, bool justPressed) {
        MouseState m;
        m.mx = int(10.0f + fx * 180.0f);
        m.my = int(30.0f + (1.0f - fy) * 180.0f);
        m.pressed = pressed ? 1 : 0;
        m.justPressed = justPressed ? 1 : 0;
        return m;
    };
    const juce::ScopedLock drawing(pad.GetLock());
    for (auto mouse : { at(0.1f, 0.2f, true, true), at(0.5f, 0.4f, true, false), at(0.9f, 0.6f, true, false),
                        at(0.9f, 0.6f, false, false) })
        pad.Module().DrawControls(panel, mouse, page);
}

TEST(ModulationSourceReload, ACabledXYPadTrailIsNeverReadFromAFreedPadAcrossTwoHundredReloads)
{
    const juce::File folder = UniqueTempFolder("xy-pad-reload");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("Pad Vibrato.patch");
    Rack rack;
    rack.Interface().BuildDefaultPatch("");
    for (const auto& [slot, type] : { std::pair { 31, "" }, { 15, "" }, { kVibratoSlot, "Vibrato" }, { kPadSlot, "XY Pad" } })
        ASSERT_EQ(rack.Create(slot, type), "") << type;
    ASSERT_TRUE(rack.Interface().GetModuleAPI().Connect(kPadSlot, XYPadModule::kX, kVibratoSlot, VibratoModule::kAmount));
    const auto place = [&] {
        SetSlotLayout(rack.Player(), { 1 }, { { 5, kPadSlot }, { 12, kVibratoSlot }, { 19 }, { 26, 27 } });
        rack.Player().CommitModulations();
    };
    place();
    ASSERT_TRUE(rack.Interface().SavePatchFile(file));
    const auto padOf = [&]() -> XYPadProcessor* {
        return dynamic_cast<XYPadProcessor*>(rack.Player().GetPluginManager(kPadSlot)->GetProcessor().get());
    };
    const auto amount = [&](const ModulationDesc* table) -> const ModulationDesc& {
        return table[kVibratoSlot * VoderirPlayer::kNumParameters + VibratoModule::kAmount];
    };

    // The Vibrato takes a voice in at its first frame: notes must keep starting.
    AudioThread audio(*rack.processor, true);
    std::atomic<bool> loadsDone { false };
    std::atomic<int> failedLoads { 0 }, stuckLoads { 0 }, unwiredLoads { 0 };
    std::thread loader([&] {
        const std::string path = file.getFullPathName().toStdString();
        for (int load = 1; load <= kLoads; ++load)
        {
            bool freed = false;
            {
                // As for the wobble: every other load while a commit holds the controls lock.
                auto& controls = rack.Player().GetControlsLock();
                const bool busy = load % 2 == 1;
                if (busy)
                    controls.enter();
                std::string error;
                failedLoads += rack.Interface().LoadPatch(path, error) ? 0 : 1;
                place();
                for (int i = 0; i < 20000 && !freed; ++i)
                {
                    freed = rack.Engine().NumRetired() == 0;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                freed = freed && audio.AwaitBlocks(3);
                if (busy)
                    controls.exit();
            }
            XYPadProcessor* pad = padOf();
            if (pad == nullptr)
            {
                ++unwiredLoads;
                continue;
            }
            DrawTrail(*pad);
            // The pad's descriptors reach the edit table after a block, then the commit.
            stuckLoads += freed && audio.AwaitBlocks(2) ? 0 : 1;
            rack.Player().CommitModulations();
            audio.AwaitBlocks(3);
            const ModulationDesc& cable = amount(rack.Player().GetProcessTable());
            const bool wired = cable.kind == ModulationDesc::CABLE && cable.cableSource != nullptr
                               && cable.cableSource->kind == ModulationDesc::VOICE_TABLE_FIRST
                               && cable.cableSource->table == &pad->Module().Pad().trail[0][0];
            if (!wired && unwiredLoads.load() == 0)
                ADD_FAILURE() << "load " << load << ": kind " << cable.kind << ", source kind "
                              << (cable.cableSource != nullptr ? cable.cableSource->kind : -1);
            unwiredLoads += wired ? 0 : 1;
        }
        loadsDone = true;
    });
    while (!loadsDone.load())
    {
        rack.Engine().Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loader.join();
    EXPECT_EQ(failedLoads.load(), 0);
    EXPECT_EQ(stuckLoads.load(), 0) << "replaced modules were kept, or the audio thread stopped";
    EXPECT_EQ(unwiredLoads.load(), 0) << "each load wires the Vibrato to a trail of the new pad";
    EXPECT_GT(audio.voicedBlocks.load(), 0) << "no voice to evaluate the trail for";
    folder.deleteRecursively();
}
} // namespace modulation_source_reload_test
