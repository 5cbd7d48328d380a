// Groups loaded and layers cleared on another thread while the audio step runs: the voices keep
// reading sample data that stays alive, and every block comes out finite. Also built under
// ThreadSanitizer (label sanitize).
#include "SFZSamplerRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace sfz_tests;

TEST(SFZSamplerConcurrency, GroupLoadsAndLayerClearsWhileBlocksRun)
{
    KitFolder kit;
    SamplerRig rig;
    SFZSamplerModule& m = rig.Make(kit.kit);
    for (int i = 0; i < 8; ++i)
        rig.Start(3001 + i, 45.0f + 3.0f * float(i));

    std::atomic<int> edits { 0 };
    std::atomic<bool> finite { true };
    std::thread panel([&] {
        for (int k = 0; k < 24; ++k)
        {
            const int layer = k % 3;
            if (k % 4 == 3)
                m.ClearLayer(layer);
            else
                m.LoadGroup(layer, k % 2, 44100);
            m.Layer(layer).strikeSelector->DoAction(k % 10);
            ByteBuffer writer;
            m.Save(writer, nullptr);
            (void) m.GetVoiceMeter(k % 4);
            edits = k + 1;
        }
    });
    // Blocks until the edits are done (and at least a few hundred), the frame changing as it goes.
    for (int block = 0; block < 300 || edits.load() < 24; ++block)
    {
        if (block % 50 == 25)
            rig.End(3001 + (block / 50) % 8);
        if (block % 50 == 0)
            rig.Start(4000 + block, 50.0f + float(block % 12));
        StereoBlock* s = rig.audio.AsStereo();
        s->count = 128;
        m.ProcessAudio(rig.audio, &rig.frame);
        for (int i = 0; i < 128; ++i)
            if (!std::isfinite(s->left[i]) || !std::isfinite(s->right[i]))
                finite = false;
        for (int i = 0; i < rig.frame.voices.LiveCount(); ++i)
            ++rig.frame.voices.voices[i].age;
        if (block > 200000)
            break; // a bound, never reached while the edits progress
    }
    panel.join();
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(edits.load(), 24);
    for (int k = 0; k < 400; ++k)
    {
        rig.frame.voices.Clear();
        rig.Run(1);
    }
    EXPECT_EQ(m.SoundingVoices(), 0);
}

// The panel reads every layer's group each frame and a host saves while a note is held: no block
// of the note comes out silent (the audio step's try-lock never meets a reader).
TEST(SFZSamplerConcurrency, PanelReadsAndSavesNeverSilenceABlock)
{
    KitFolder kit;
    SamplerRig rig;
    SFZSamplerModule& m = rig.Make(kit.kit);
    ASSERT_TRUE(m.LoadGroup(0, 0, 44100));
    rig.Start(5001, 57.0f);
    rig.Run(4); // the note is under way

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    std::thread panel([&] {
        while (!stop.load())
        {
            for (int layer = 0; layer < SFZSamplerModule::kLayers; ++layer)
                (void) m.LayerGroup(layer);
            if (reads.fetch_add(1) % 8 == 0)
            {
                ByteBuffer writer;
                m.Save(writer, nullptr);
            }
        }
    });
    int silent = 0, blocks = 0;
    for (; blocks < 4000 || reads.load() < 2000; ++blocks)
    {
        StereoBlock* s = rig.audio.AsStereo();
        s->count = 128;
        m.ProcessAudio(rig.audio, &rig.frame);
        float peak = 0.0f;
        for (int i = 0; i < 128; ++i)
            peak = std::max(peak, std::fabs(s->left[i]));
        silent += peak == 0.0f ? 1 : 0;
        ++rig.frame.voices.voices[0].age;
        if (blocks > 400000)
            break;
    }
    stop = true;
    panel.join();
    EXPECT_EQ(silent, 0) << "of " << blocks << " blocks";
}
