// Both synths made by the module factory in a chain of the rack, played through the player's
// output stage by a fake tracker.
#include "SynthTestRig.h"

#include "modules/effects/EffectTestRig.h"

#include "engine/HalvardAmpWiring.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/ModuleFactory.h"
#include "support/AllocationCounter.h"
#include "support/TestRackProcessor.h"

#include <gtest/gtest.h>

#include <string>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace synth_chain_test
{

using namespace effect_tests;

namespace
{
constexpr int kSynthSlot = 5;
constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr int kSecond = kRate / kBlock; // blocks

using Maker = const char*; // the module's type name in the factory

struct SynthChain
{
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };
    SlotHost host;
    HalvardAmpWiring stage { &host };
    VoderirFrame frame;
    std::shared_ptr<VSTHostProcessor> synth;

    explicit SynthChain(const Maker& make, std::initializer_list<std::pair<int, float>> parameters = {})
    {
        frame.durationInMs = 1000.0f * kBlock / kRate;
        // The tracker's position (slot 1, a stand-in that answers with the frame), then chain A.
        Place(1, std::make_shared<TestRackProcessor>());
        std::string error;
        const LoadData none;
        synth.reset(CreateBuiltInProcessor(host, make, &none, engine, kSynthSlot, error));
        EXPECT_NE(synth, nullptr) << error;
        EXPECT_EQ(synth->GetName(), make);
        Place(kSynthSlot, synth);
        synth->SetSampleRate(kRate, kBlock);
        for (const auto& [i, v] : parameters)
            host.GetRenderModulations(kSynthSlot)[i].SetValue(v);
        host.Commit(kSynthSlot);
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue(1);
        root.InsertChild(1).InsertChild(0).SetValue(kSynthSlot);
        player.PublishLayout();
    }

    void Place(int slot, std::shared_ptr<VSTHostProcessor> p)
    {
        player.GetPluginManager(slot)->Install(std::move(p));
        player.GetSlotInfo(slot)->hostId = slot;
    }

    VoderirFrame::Voice& Play(int id, int note, float strike = 100.0f)
    {
        return *frame.voices.AddVoice(VoderirFrame::Voice(id, note, strike, float(note), false, 0));
    }

    // Runs blocks with an input of constant audio; the frame's voices age by one per block.
    synth_tests::Output Run(int blocks, float input = 0.25f)
    {
        synth_tests::Output o;
        for (int b = 0; b < blocks; ++b)
        {
            SignalBuffer in(kBlock), out(kBlock);
            for (float& s : in.AsMono()->samples)
                s = input;
            int32_t flags = 0;
            stage.Process(player, in, out, frame, nullptr, kRate, flags, false);
            EXPECT_EQ(out.kind, Stereo);
            const StereoBlock* s = out.AsStereo();
            o.left.insert(o.left.end(), s->left, s->left + kBlock);
            o.right.insert(o.right.end(), s->right, s->right + kBlock);
            in.Clear();
            out.Clear();
            frame.voices.IncrementAges();
        }
        return o;
    }
};

Maker Dx() { return "DX10 FM Synth"; }
Maker Jx() { return "JX10 AM Synth"; }
// One plain oscillator: no second oscillator, no modulation, no noise.
const std::initializer_list<std::pair<int, float>> kPlainJX10 = { { 0, 0.0f }, { 20, 0.5f }, { 21, 0.0f } };
// The carrier alone: no modulator depth, no modulator mixed in, no vibrato.
const std::initializer_list<std::pair<int, float>> kPlainDX10 = { { 5, 0.0f }, { 7, 0.0f }, { 10, 0.0f }, { 14, 0.0f } };

double Fundamental(const synth_tests::Output& o)
{
    return synth_tests::PeakFrequency(o.left, kRate, 300.0, 700.0);
}
}

TEST(SynthChain, Note69SoundsAt440HzInStereo)
{
    struct Case
    {
        const char* what;
        Maker make;
        std::initializer_list<std::pair<int, float>> parameters;
        double tolerance;
    };
    // Program 0's modulator runs at 2.0068 times the carrier, so its spectrum is a cluster of
    // components 3 Hz apart around 440 Hz (the folded lower sideband at 443, the shaped
    // harmonics' sidebands at 437 and 446): the peak of that cluster lies within 3 Hz. The
    // carrier alone is measured to 1 Hz.
    for (const Case& c : { Case { "DX10 program 0", Dx(), {}, 3.0 }, Case { "DX10 carrier", Dx(), kPlainDX10, 1.0 },
                           Case { "JX10 one oscillator", Jx(), kPlainJX10, 1.0 } })
    {
        SynthChain chain(c.make, c.parameters);
        chain.Play(1, 69);
        const synth_tests::Output o = chain.Run(kSecond);
        EXPECT_GT(o.Rms(), 1e-3) << c.what;
        EXPECT_EQ(o.left, o.right) << c.what;
        EXPECT_NEAR(Fundamental(o), 440.0, c.tolerance) << c.what;
    }
}

TEST(SynthChain, ABendMovesTheSubtractiveSynthOnlyAfterTheStart)
{
    SynthChain jx(Jx(), kPlainJX10);
    SynthChain dx(Dx(), kPlainDX10);
    for (SynthChain* c : { &jx, &dx })
    {
        c->Play(1, 69);
        c->Run(4);
        c->frame.voices.voices[0].pitchHistory.Push(73.0f);
    }
    EXPECT_NEAR(Fundamental(jx.Run(kSecond)), 554.37, 1.0);
    EXPECT_NEAR(Fundamental(dx.Run(kSecond)), 440.0, 1.0);
}

TEST(SynthChain, EmptyFramesGiveExactZerosBeforeAndAfterANote)
{
    for (int which = 0; which < 2; ++which)
    {
        SynthChain chain(which == 0 ? Dx() : Jx());
        EXPECT_TRUE(chain.Run(3, 0.5f).Silent()) << which; // the input is replaced
        chain.Play(1, 60);
        EXPECT_FALSE(chain.Run(kSecond / 2, 0.5f).Silent()) << which;
        chain.frame.voices.Clear();
        chain.Run(2 * kSecond, 0.5f);
        EXPECT_TRUE(chain.Run(3, 0.5f).Silent()) << which;
    }
}

TEST(SynthChain, TheNinthVoiceIsSilent)
{
    for (int which = 0; which < 2; ++which)
    {
        SynthChain eight(which == 0 ? Dx() : Jx()), nine(which == 0 ? Dx() : Jx());
        for (int v = 0; v < 8; ++v)
        {
            eight.Play(10 + v, 48 + 2 * v);
            nine.Play(10 + v, 48 + 2 * v);
        }
        nine.Play(30, 90);
        EXPECT_EQ(eight.Run(20).left, nine.Run(20).left) << which;
    }
}

TEST(SynthChain, NoAllocationAfterTheFirstBlock)
{
    for (int which = 0; which < 2; ++which)
    {
        SynthChain chain(which == 0 ? Dx() : Jx());
        for (int v = 0; v < VoderirFrame::maxVoices; ++v)
            chain.Play(10 + v, 40 + 2 * v);
        SignalBuffer in(kBlock), out(kBlock);
        in.AsMono();
        int32_t flags = 0;
        chain.stage.Process(chain.player, in, out, chain.frame, nullptr, kRate, flags, false);
        long count = 0;
        for (int b = 0; b < 40; ++b)
        {
            chain.frame.voices.IncrementAges();
            if (b == 20)
                chain.frame.voices.RemoveVoice(12);
            allocation_counter::ScopedAllocationWatch watch;
            chain.stage.Process(chain.player, in, out, chain.frame, nullptr, kRate, flags, false);
            count += watch.Count();
        }
        in.Clear();
        out.Clear();
        EXPECT_EQ(count, 0) << which;
    }
}
} // namespace synth_chain_test
