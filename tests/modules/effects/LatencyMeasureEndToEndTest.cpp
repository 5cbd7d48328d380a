// "Latency Measure" in the program: the start-up rack "STRANDEL MINI" as a host runs it, with the
// module added to its chain after the Dynamics, fed synthesised plucks. The module's voice curve
// rises as many frames after its audio curve as the rack's note-on comes after the pluck.
#include "modules/effects/LatencyMeasureModule.h"
#include "modules/effects/LatencyMeasureProcessor.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "support/PluckedStrings.h"
#include "support/StartupRack.h"

#include <gtest/gtest.h>

#include <vector>

namespace latency_end_to_end
{
constexpr int kRate = 44100, kBlock = 128, kChainSlot = 5, kLatencySlot = 7;
constexpr int kHistory = LatencyMeasureModule::kHistory;

// The first history entry from `from` on that lies above level; kHistory when none does.
template <typename Read>
int FirstAbove(Read read, int from, float level)
{
    for (int k = std::max(from, 0); k < kHistory; ++k)
        if (read(k) > level)
            return k;
    return kHistory;
}

TEST(LatencyMeasureEndToEnd, TheVoiceCurveRisesAsLateAsTheRacksNoteOn)
{
    startup_rack::Rack rack = startup_rack::Make(1.0f, kRate, kBlock);
    ASSERT_NE(rack.processor, nullptr) << "the start-up rack came up";
    StrandelInterface& itf = rack.processor->GetInterface();
    VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);
    std::string error;
    ASSERT_EQ(itf.CreateModule(error, kLatencySlot, "Latency Measure", LoadData(), false), "") << error;
    auto holder = std::dynamic_pointer_cast<LatencyMeasureProcessor>(player.GetPluginManager(kLatencySlot)->GetProcessor());
    ASSERT_NE(holder, nullptr);
    const int chainHost = player.GetSlotInfo(kChainSlot)->hostId.load();
    const int latencyHost = player.GetSlotInfo(kLatencySlot)->hostId.load();
    bool placed = false;
    player.ChangeLayout([&](RackLayoutNode& root) {
        for (int c = 0; c < root.GetNumChildren(); ++c)
        {
            RackLayoutNode& chain = *root.GetChild(c);
            if (chain.GetNumChildren() >= 2 && chain.GetChild(0)->GetValue() == chainHost)
            {
                chain.InsertChild(2).SetValue(latencyHost);
                placed = true;
            }
        }
    });
    ASSERT_TRUE(placed);
    const LatencyMeasureModule& module = holder->Module();

    // Each pluck is played from a silence until the histories hold its first 200 frames.
    const struct
    {
        const char* name;
        int note;
    } plucks[] = { { "E2", 40 }, { "A3", 57 } };
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    for (const auto& p : plucks)
    {
        SCOPED_TRACE(p.name);
        constexpr int kSilentBlocks = 60, kPluckBlocks = 200;
        // The pluck starts at the first sample of block kSilentBlocks.
        const double onset = double(kSilentBlocks * kBlock) / kRate;
        const std::vector<float> audio = RenderPlucks({ Pluck { onset, p.note, 0.9, 0.0, 0.3 } }, kRate,
                                                      double((kSilentBlocks + kPluckBlocks) * kBlock) / kRate);
        int noteOnBlock = -1;
        for (int block = 0; block < kSilentBlocks + kPluckBlocks; ++block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, audio.data() + size_t(block * kBlock), kBlock);
            midi.clear();
            rack.processor->processBlock(buffer, midi);
            for (const auto meta : midi)
                if (meta.getMessage().isNoteOn() && noteOnBlock < 0 && block >= kSilentBlocks)
                    noteOnBlock = block;
        }
        ASSERT_GE(noteOnBlock, kSilentBlocks) << "the rack played the pluck";
        const int rackLatency = noteOnBlock - kSilentBlocks;

        // In the histories the pluck's frame lies kPluckBlocks frames before the newest.
        const int pluckEntry = kHistory - kPluckBlocks;
        const auto peak = [&](int k) { return module.AudioPeak(k); };
        const auto level = [&](int k) { return module.VoiceLevel(k); };
        EXPECT_EQ(FirstAbove(level, 0, 0.0f), FirstAbove(level, pluckEntry, 0.0f)) << "no voice in the silence";
        const int audioRise = FirstAbove(peak, pluckEntry - 5, 0.02f);
        const int voiceRise = FirstAbove(level, audioRise, 0.0f);
        ASSERT_LT(voiceRise, kHistory);
        EXPECT_NEAR(audioRise, pluckEntry, 1);
        EXPECT_NEAR(voiceRise - audioRise, rackLatency, 1) << "the rack's note-on came " << rackLatency
                                                           << " frames after the pluck";
        EXPECT_GT(rackLatency, 0);

        // The string dies away before the next pluck.
        const std::vector<float> silence(size_t(kRate), 0.0f);
        for (size_t at = 0; at + kBlock <= silence.size(); at += kBlock)
        {
            buffer.clear();
            midi.clear();
            rack.processor->processBlock(buffer, midi);
        }
    }
    rack.processor->releaseResources();
}
} // namespace latency_end_to_end
