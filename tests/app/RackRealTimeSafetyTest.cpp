#include "app/St2AudioProcessor.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/FakeModuleAPI.h"
#include "support/AllocationCounter.h"
#include "support/TestRackProcessor.h"
#include "support/UniqueTempFolder.h"
#include "tracker/frontend/DFTModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace rack_real_time_safety_test
{

// With a rack of modules in chains (one of them owning a spectral front end) and while the rack
// is edited between blocks, the audio thread neither allocates nor frees, nor waits for a lock
// that another thread holds, from prepareToPlay on.
namespace
{
// A rack module that owns a front end and runs it on its audio, as trackers do.
class SpectralRackProcessor : public TestRackProcessor
{
public:
    void SetSampleRate(double rate, int blockSize) override
    {
        TestRackProcessor::SetSampleRate(rate, blockSize);
        dft.SetSampleRate(int(rate), 256);
    }
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        dft.ProcessAudio(audio, frame);
        return TestRackProcessor::ProcessAudio(audio, frame);
    }
    FakeModuleAPI api;
    DFTModule dft { api };
};

struct Rack
{
    VoderirPlayer& player;
    int nextHost = 9000;

    int Put(int slot, std::shared_ptr<VSTHostProcessor> p)
    {
        player.GetPluginManager(slot)->Install(std::move(p));
        player.GetSlotInfo(slot)->hostId = ++nextHost;
        return nextHost;
    }
    // Three chains of modules; the first chain starts with the spectral one.
    void Build(float gain)
    {
        const juce::ScopedLock sl(player.GetPlayerLock());
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        for (int chain = 0; chain < 3; ++chain)
        {
            RackLayoutNode& column = root.InsertChild(root.GetNumChildren());
            for (int i = 0; i < 3; ++i)
            {
                const int slot = 5 + chain * 3 + i;
                std::shared_ptr<VSTHostProcessor> p;
                if (chain == 0 && i == 0)
                    p = std::make_shared<SpectralRackProcessor>();
                else
                {
                    auto t = std::make_shared<TestRackProcessor>();
                    t->gain = gain;
                    p = t;
                }
                column.InsertChild(column.GetNumChildren()).SetValue(Put(slot, p));
            }
        }
        player.PublishLayout();
    }
};

void WriteSine(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), 48000, 2, 24, {}, 0));
    juce::AudioBuffer<float> b(2, 48000);
    for (int i = 0; i < 48000; ++i)
        b.setSample(0, i, 0.3f * std::sin(0.05f * float(i)));
    b.copyFrom(1, 0, b, 0, 0, 48000);
    writer->writeFromAudioSampleBuffer(b, 0, 48000);
}
}

TEST(RackRealTimeSafety, EditedRackRunsWithoutAllocatingFreeingOrWaiting)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    St2AudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    auto& engine = processor.GetInterface().GetEngine();
    VoderirPlayer& player = *engine.GetPlayer(0);
    Rack rack { player };
    rack.Build(0.5f);

    const auto folder = UniqueTempFolder("strandel-rack-safety");
    folder.createDirectory();
    const auto take = folder.getChildFile("take.wav");
    WriteSine(take);

    processor.prepareToPlay(48000, 480);

    // Another thread holds the player lock throughout: a block that waited for it would hang.
    std::atomic<bool> locked { false }, release { false };
    std::thread holder([&] {
        const juce::ScopedLock sl(player.GetPlayerLock());
        locked = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!locked)
        std::this_thread::yield();

    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    midi.ensureSize(8 * 1024);
    long allocations = 0, frees = 0, nonFinite = 0;
    const auto runBlocks = [&](int count) {
        for (int b = 0; b < count; ++b)
        {
            const int n = b % 2 == 0 ? 480 : 32;
            buffer.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample(0, i, 0.2f * std::sin(0.01f * float(b * 480 + i)));
                buffer.setSample(1, i, 0.0f);
            }
            midi.clear();
            allocation_counter::ScopedAllocationWatch watch;
            processor.processBlock(buffer, midi);
            allocations += watch.Count();
            frees += watch.Frees();
            for (int i = 0; i < n; ++i)
                nonFinite += std::isfinite(buffer.getSample(0, i)) ? 0 : 1;
        }
    };

    runBlocks(200);
    release = true; // the edits below take the lock themselves
    holder.join();

    // An install into a free slot of the first chain, placed with a move.
    const int added = rack.Put(30, std::make_shared<TestRackProcessor>());
    runBlocks(50);
    {
        auto& column = *player.GetLayout().GetChild(0);
        ASSERT_TRUE(player.MovePlugin(added, &column.InsertChild(column.GetNumChildren())));
    }
    runBlocks(50);
    // A slot move within the rack.
    ASSERT_TRUE(player.MovePlugin(player.GetSlotInfo(6)->hostId.load(), player.GetLayout().GetChild(2)->GetChild(0)));
    runBlocks(50);
    // A patch-like reload: every slot replaced and the layout rebuilt.
    rack.Build(0.25f);
    runBlocks(50);
    // The recording played as input.
    ASSERT_TRUE(processor.GetInterface().GetAudioSystem().SetInputFile(take.getFullPathName().toStdString()));
    runBlocks(200);
    processor.GetInterface().GetAudioSystem().SetInputFile({});
    runBlocks(20);

    // The rack really ran: the front end analysed audio and every chain module was called.
    const auto spectral = std::dynamic_pointer_cast<SpectralRackProcessor>(player.GetPluginManager(5)->GetProcessor());
    ASSERT_NE(spectral, nullptr);
    EXPECT_GT(spectral->dft.PeakLevelDB(), -90.0f);
    for (int slot = 6; slot < 14; ++slot)
        if (const auto t = std::dynamic_pointer_cast<TestRackProcessor>(player.GetPluginManager(slot)->GetProcessor()))
        {
            EXPECT_GT(t->audioCalls.load(), 0) << "slot " << slot;
        }

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(nonFinite, 0);
    EXPECT_EQ(engine.GetPreparedWhilePlaying(), 0); // every module was prepared off the audio thread
    EXPECT_GT(engine.NumRetired(), 0u);             // replaced modules wait for the message thread
    engine.Update();
    folder.deleteRecursively();
}
} // namespace rack_real_time_safety_test
