// One thread runs host blocks through the processor nonstop while another moves, inserts,
// clears and reloads rack slots. Every block must return finite audio; under the thread
// sanitizer (tests/engine/tsan) no race may be reported.
#include "app/St2AudioProcessor.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "support/TestRackProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
constexpr int kFirstSlot = 5, kLastSlot = 24; // the rack's module slots

// The writer's side: builds and edits the live tree under the player lock, then publishes it.
class RackEditor
{
public:
    explicit RackEditor(VoderirPlayer& p) : player(p) {}

    void Reload()
    {
        const juce::ScopedLock sl(player.GetPlayerLock());
        auto& root = player.GetLayout();
        root.ClearChildren();
        for (int chain = 0; chain < 3; ++chain)
            root.InsertChild(root.GetNumChildren());
        for (int slot = kFirstSlot; slot <= kLastSlot; slot += 2)
            Place(slot, *root.GetChild(slot % 3));
        player.PublishLayout();
    }

    void Step(std::mt19937& rng)
    {
        const int slot = kFirstSlot + int(rng() % (kLastSlot - kFirstSlot + 1));
        auto& root = player.GetLayout();
        switch (rng() % 4)
        {
        case 0: // move a module to the end of a random chain
        {
            const int host = player.GetSlotInfo(slot)->hostId.load();
            RackLayoutNode* target = nullptr;
            {
                const juce::ScopedLock sl(player.GetPlayerLock());
                auto& column = *root.GetChild(int(rng() % 3));
                target = &column.InsertChild(column.GetNumChildren());
            }
            player.MovePlugin(host, target);
            break;
        }
        case 1: // insert a new module into a chain
        {
            const juce::ScopedLock sl(player.GetPlayerLock());
            Place(slot, *root.GetChild(int(rng() % 3)));
            player.PublishLayout();
            break;
        }
        case 2: // clear a slot
        {
            const juce::ScopedLock sl(player.GetPlayerLock());
            player.ClearSlot(slot, false);
            player.PublishLayout();
            break;
        }
        default: Reload(); break;
        }
    }

private:
    void Place(int slot, RackLayoutNode& column)
    {
        auto p = std::make_shared<TestRackProcessor>();
        p->gain = 0.9f;
        player.GetSlotInfo(slot)->hostId = ++nextHost;
        player.GetPluginManager(slot)->Install(p);
        // A column keeps at most a few entries so the tree's size stays bounded.
        if (column.GetNumChildren() >= 6)
            column.ClearChildren();
        column.InsertChild(column.GetNumChildren()).SetValue(nextHost);
    }

    VoderirPlayer& player;
    int nextHost = 20000;
};
}

TEST(RackEditConcurrency, BlocksStayFiniteWhileTheRackIsEdited)
{
    constexpr int kOperations = 3000;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    St2AudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    auto& engine = processor.GetInterface().GetEngine();
    RackEditor editor(*engine.GetPlayer(0));
    editor.Reload();
    processor.prepareToPlay(48000, 512);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, nonFinite { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        for (long b = 0; !stop.load() || b < 200; ++b)
        {
            const int n = b % 3 == 0 ? 512 : b % 3 == 1 ? 37 : 300;
            buffer.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample(0, i, 0.5f * std::sin(0.02f * float(b * 512 + i)));
                buffer.setSample(1, i, 0.0f);
            }
            midi.clear();
            processor.processBlock(buffer, midi);
            for (int i = 0; i < n; ++i)
                nonFinite += std::isfinite(buffer.getSample(0, i)) && std::isfinite(buffer.getSample(1, i)) ? 0 : 1;
            ++blocks;
        }
    });

    std::mt19937 rng(5);
    for (int op = 0; op < kOperations; ++op)
    {
        editor.Step(rng);
        if (op % 50 == 0)
            engine.Update(); // the message thread's housekeeping frees what the audio thread left
    }
    stop = true;
    audio.join();
    engine.Update();

    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GE(blocks.load(), 200);
}
