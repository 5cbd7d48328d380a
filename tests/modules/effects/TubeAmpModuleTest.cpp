// The tube pre-amp module: its gain stages, what it leaves alone, its state text and record, the
// two factory names, channel separation, rate changes, tone-stack changes from the panel side and
// a snapshot of its sound.
#include "EffectTestRig.h"

#include "engine/VoderirEngine.h"
#include "modules/effects/atk/PreAmpModule.h"
#include "modules/effects/atk/TubeAmpProcessor.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace effect_tests;

namespace
{
constexpr int kSlot = 9, kBlock = 128;
constexpr double kPi = 3.14159265358979323846;

// Owns a host and one tube amp processor on slot kSlot, ready to play. The module pointer is
// borrowed from the processor and must not outlive it. The host is declared first, so it is
// destroyed after the processor built on it.
struct TubeRig
{
    SlotHost host;
    std::unique_ptr<ModuleHostProcessor> processor;
    PreAmpModule* module = nullptr;
    VoderirFrame frame;

    explicit TubeRig(const LoadData& data = LoadData {}, int rate = 44100)
    {
        auto* tube = new TubeAmpProcessor(host, kSlot, data);
        module = &tube->Module();
        processor.reset(tube);
        host.Commit(kSlot);
        processor->SetSampleRate(rate, kBlock);
    }
    ModulationDesc* Edit() { return host.GetRenderModulations(kSlot); }
    void SetDrive(double d)
    {
        Edit()[PreAmpModule::kDrive].SetValue(d);
        host.Commit(kSlot);
    }

    // Blocks of a mono or stereo signal through the module; the left (or mono) output and the right.
    std::pair<std::vector<float>, std::vector<float>> Run(int blocks, const std::function<float(long)>& left,
                                                          const std::function<float(long)>& right = nullptr)
    {
        // The module works in place, so the output is read from the buffer that carried the input.
        // t counts samples across the blocks and starts from 0 at each call. Without a right
        // function the blocks are mono and the second vector comes back empty.
        std::vector<float> l, r;
        long t = 0;
        for (int b = 0; b < blocks; ++b)
        {
            SignalBuffer audio(kBlock);
            if (right == nullptr)
            {
                MonoBlock* m = audio.AsMono();
                for (int k = 0; k < kBlock; ++k)
                    m->samples[k] = left(t + k);
            }
            else
            {
                StereoBlock* s = audio.AsStereo();
                for (int k = 0; k < kBlock; ++k)
                {
                    s->left[k] = left(t + k);
                    s->right[k] = right(t + k);
                }
            }
            module->ProcessAudio(audio, &frame);
            if (right == nullptr)
                l.insert(l.end(), audio.AsMono()->samples, audio.AsMono()->samples + kBlock);
            else
            {
                l.insert(l.end(), audio.AsStereo()->left, audio.AsStereo()->left + kBlock);
                r.insert(r.end(), audio.AsStereo()->right, audio.AsStereo()->right + kBlock);
            }
            audio.Clear();
            t += kBlock;
        }
        return { l, r };
    }
};

// The rate is fixed at 44100, whatever rate a rig runs at, so at 48000 the pitch would come out
// higher than hz.
float Sine(long t, double hz, double amplitude = 0.3)
{
    return float(amplitude * std::sin(2.0 * kPi * hz * double(t) / 44100.0));
}

std::vector<uint8_t> Floats(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size()); // the test machine is little-endian
    return bytes;
}
}

TEST(TubeAmp, DriveSetsThePreGainAndTheMakeUpGain)
{
    struct Case
    {
        float drive, pre, makeUp, overallDB;
    };
    // The pre-gains fit 1 + 100 * drive^3: a drive of 0.5 gives 1 + 12.5 = 13.5. The make-up gain
    // falls as the pre-gain rises, yet their product still grows: 13.5 * 0.004862 = 0.0656, which
    // is -23.7 dB.
    for (const Case c : { Case { 0.0f, 1.0f, 0.04264f, -27.4f }, Case { 0.5f, 13.5f, 0.004862f, -23.7f },
                          Case { 1.0f, 101.0f, 0.004250f, -7.3f } })
    {
        const float g = PreAmpModule::PreGain(c.drive), m = PreAmpModule::MakeUpGain(g);
        EXPECT_NEAR(g, c.pre, 1e-4f * c.pre) << c.drive;
        EXPECT_NEAR(m, c.makeUp, 5e-4f * c.makeUp) << c.drive;
        EXPECT_NEAR(20.0f * std::log10(g * m), c.overallDB, 0.05f) << c.drive;

        // Lane blocks pass no pipeline: only the two gains act on them.
        TubeRig rig;
        rig.SetDrive(c.drive);
        SignalBuffer lanes(kBlock);
        FillLanes(lanes, kBlock, [](int lane, int k) { return 0.01f * float(lane + 1) * float(k % 7 - 3); },
                  [](int, int k) { return 0.02f * float(k % 5); });
        rig.module->ProcessAudio(lanes, &rig.frame);
        const LaneBlock* l = lanes.AsLanes();
        // Lane 2 at sample 1 was filled with 0.01 * 3 * (1 - 3) = -0.06, and the right side at
        // sample 4 with 0.02 * 4 = 0.08, so the output must be these times both gains.
        EXPECT_FLOAT_EQ(l->blocks[2].left[1], 0.03f * -2.0f * g * m) << c.drive;
        EXPECT_FLOAT_EQ(l->blocks[0].right[4], 0.08f * g * m) << c.drive;
        EXPECT_EQ(rig.frame.flags & 1, 1);
        lanes.Clear();
    }
}

TEST(TubeAmp, BlocksOverTheLimitPassUntouchedWithTheFlagSet)
{
    TubeRig rig;
    SignalBuffer audio(kBlock);
    MonoBlock* m = audio.AsMono();
    for (int k = 0; k < kBlock; ++k)
        m->samples[k] = 0.25f;
    // Only the counts go over the limit; the buffer was made for kBlock samples, and those are the
    // ones checked. The flags are zeroed next so that bit 0 can only come from this call.
    audio.count = m->count = PreAmpModule::kMaxBlock + 1;
    rig.frame.flags = 0;
    rig.module->ProcessAudio(audio, &rig.frame);
    EXPECT_EQ(rig.frame.flags & 1, 1);
    for (int k = 0; k < kBlock; ++k)
        ASSERT_EQ(audio.AsMono()->samples[k], 0.25f) << k;
    audio.Clear();
}

TEST(TubeAmp, StateTextAndBinaryRecord)
{
    TubeRig rig;
    ByteBuffer writer;
    ASSERT_TRUE(rig.module->Save(writer, nullptr));
    EXPECT_EQ(Text(writer), "drive : 0.50\nbass : 0.50\nmid : 0.50\ntreble : 0.50\n");

    struct Case
    {
        const char* body;
        float drive, bass, mid, treble;
    };
    // Values are limited to 0..1, so 2.00 becomes 1 and -1 becomes 0. A word in place of a number
    // reads as 0 and does not stop the lines after it. An unknown name is skipped, and a knob that
    // is not mentioned keeps its 0.5.
    const Case cases[] = {
        { "bass : 2.00\n", 0.5f, 1.0f, 0.5f, 0.5f },
        { "mid : warm\ndrive : 0.25\n", 0.25f, 0.5f, 0.0f, 0.5f },
        { "treble : -1\nvolume : 0.1\n", 0.5f, 0.5f, 0.5f, 0.0f },
        { "", 0.5f, 0.5f, 0.5f, 0.5f },
    };
    for (const Case& c : cases)
    {
        const StateText state(c.body);
        TubeRig loaded(state.Data());
        const float expected[4] = { c.drive, c.bass, c.mid, c.treble };
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(float(loaded.Edit()[i].Value()), expected[i]) << c.body << i;
        // The tone stacks receive the stored values when the pipelines are built.
        EXPECT_FLOAT_EQ(float(loaded.module->GetPipelines()->right.Tone().Middle()), c.mid) << c.body;
    }

    // The record is four floats in the order drive, bass, mid, treble, 16 bytes in all, and is
    // limited like the text: 7 becomes 1 and -1 becomes 0.
    const std::vector<uint8_t> record = Floats({ 0.1f, 0.2f, 7.0f, -1.0f });
    EXPECT_TRUE(rig.module->LoadBinary(record.data(), 16));
    const float restored[4] = { 0.1f, 0.2f, 1.0f, 0.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(float(rig.Edit()[i].Value()), restored[i]) << i;
    const std::vector<uint8_t> other = Floats({ 0.9f, 0.9f, 0.9f, 0.9f, 0.9f });
    // The source holds 20 bytes, so each size stays within it. A refused record must change
    // nothing, which is why drive still reads 0.1 afterwards and not 0.9.
    for (const int size : { 0, 12, 15, 17, 20 })
        EXPECT_FALSE(rig.module->LoadBinary(other.data(), size)) << size;
    EXPECT_FLOAT_EQ(float(rig.Edit()[0].Value()), 0.1f);
}

TEST(TubeAmp, BothFactoryNamesGiveTheSameModule)
{
    VoderirEngine engine { nullptr };
    std::vector<std::vector<float>> outputs;
    for (const char* name : { "Tube Amp", "Tube Amp (HQ)" })
    {
        // Each name gets its own host and processor, so no filter history passes from one to the
        // other and the 1024 output samples can be compared exactly.
        SlotHost host;
        std::string error;
        const LoadData state;
        std::unique_ptr<VSTHostProcessor> p(CreateBuiltInProcessor(host, name, &state, engine, kSlot, error));
        ASSERT_NE(p, nullptr) << name << error;
        EXPECT_EQ(juce::String(p->GetName()), "Tube Amp");
        auto* tube = dynamic_cast<TubeAmpProcessor*>(p.get());
        ASSERT_NE(tube, nullptr);
        EXPECT_EQ(tube->Module().GetAmpType(), 1);
        host.Commit(kSlot);
        p->SetSampleRate(44100, kBlock);
        std::vector<float> out;
        VoderirFrame frame;
        for (int b = 0; b < 8; ++b)
        {
            SignalBuffer audio(kBlock);
            for (int k = 0; k < kBlock; ++k)
                audio.AsMono()->samples[k] = Sine(b * kBlock + k, 220.0);
            tube->Module().ProcessAudio(audio, &frame);
            out.insert(out.end(), audio.AsMono()->samples, audio.AsMono()->samples + kBlock);
            audio.Clear();
        }
        outputs.push_back(out);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(TubeAmp, ChannelsRunApartAndANewRateClearsTheHistoryButKeepsTheValues)
{
    TubeRig rig, silent;
    const auto loud = rig.Run(20, [](long t) { return Sine(t, 440.0, 0.8); }, [](long) { return 0.0f; });
    const auto quiet = silent.Run(20, [](long) { return 0.0f; }, [](long) { return 0.0f; });
    // The right channel is compared with a run of pure silence rather than with zeros, so the test
    // does not assume that the amp turns silence into exact zeros.
    EXPECT_EQ(loud.second, quiet.second); // nothing of the left reaches the right
    double energy = 0.0;
    for (float x : loud.first)
        energy += double(x) * x;
    EXPECT_GT(energy, 1.0);

    rig.module->SetParameter(PreAmpModule::kTreble, 0.8);
    rig.module->SetParameter(PreAmpModule::kDrive, 0.7);
    rig.host.Commit(kSlot);
    // Kept only for its address, to show that the rate change builds new pipelines; it is not
    // dereferenced.
    const PreAmpModule::Pipelines* before = rig.module->GetPipelines().get();
    rig.processor->SetSampleRate(48000, kBlock);
    const auto after = rig.module->GetPipelines();
    EXPECT_NE(before, after.get());
    EXPECT_EQ(rig.module->GetSampleRate(), 48000);
    // No block has run since the treble was set, so the new pipeline must have taken the value
    // while it was being built.
    EXPECT_FLOAT_EQ(float(after->left.Tone().High()), 0.8f);
    EXPECT_FLOAT_EQ(float(rig.Edit()[PreAmpModule::kDrive].Value()), 0.7f);
    // From scratch: silence in gives what a fresh module at that rate gives.
    TubeRig fresh(LoadData {}, 48000);
    fresh.module->SetParameter(PreAmpModule::kTreble, 0.8);
    fresh.SetDrive(0.7);
    // The loud run left history in the old pipelines. If any of it survived the rate change, these
    // four silent blocks would differ from those of the fresh rig.
    const auto a = rig.Run(4, [](long) { return 0.0f; });
    const auto b = fresh.Run(4, [](long) { return 0.0f; });
    EXPECT_EQ(a.first, b.first);
}

TEST(TubeAmp, ToneKnobsReachBothPipelinesAtTheNextBlockClamped)
{
    TubeRig rig;
    // Taken before the knobs move and read again after the block, so the test also shows that tone
    // changes are made in these same pipelines and not in new ones.
    const auto p = rig.module->GetPipelines();
    rig.module->SetParameter(PreAmpModule::kBass, 0.2);
    rig.module->SetParameter(PreAmpModule::kMid, 7.0);
    rig.module->SetParameter(PreAmpModule::kTreble, std::nan(""));
    EXPECT_EQ(p->left.Tone().Low(), 0.5); // not while a block may run
    // One mono block is enough to update both sides, although it carries a single channel. The
    // limits turn 7 into 1 and NaN into 0.
    rig.Run(1, [](long) { return 0.0f; });
    for (const AmpSetup* amp : { &p->left, &p->right })
    {
        EXPECT_FLOAT_EQ(float(amp->Tone().Low()), 0.2f);
        EXPECT_EQ(amp->Tone().Middle(), 1.0);
        EXPECT_EQ(amp->Tone().High(), 0.0);
    }
    EXPECT_EQ(rig.Edit()[PreAmpModule::kMid].Value(), 1.0);
}

TEST(TubeAmp, GoldenSnapshotOfASine)
{
    TubeRig rig;
    const auto out = rig.Run(12, [](long t) { return Sine(t, 196.0, 0.5); }).first;
    std::vector<float> picks;
    // 12 blocks give 1536 samples, and steps of 151 from index 151 up to 1510 pick ten of them, as
    // many as the expected list holds.
    for (size_t i = 151; i < out.size(); i += 151)
        picks.push_back(out[i]);
    const char* golden = std::getenv("STRANDEL_GOLDEN");
    // With STRANDEL_GOLDEN set to print, the test writes out the current values and returns
    // without comparing them. Nine significant digits are enough to restore a float exactly.
    if (golden != nullptr && std::string(golden) == "print")
    {
        std::printf("Tube Amp:");
        for (float v : picks)
            std::printf(" %.9gf,", double(v));
        std::printf("\n");
        return;
    }
    const std::vector<float> expected = { 0.277215511f, -0.212048605f, -0.0721394271f, 0.212836981f, -0.23348254f,
                                          -0.0927939638f, 0.218446717f, -0.231639966f, -0.1079842f, 0.227770954f };
    ASSERT_EQ(picks.size(), expected.size());
    // The tolerance is relative, about 2.8e-6 for 0.277, and the floor of 1e-3 keeps it from
    // dropping below 1e-8 for values near zero.
    for (size_t i = 0; i < picks.size(); ++i)
        EXPECT_NEAR(picks[i], expected[i], 1e-5f * std::max(1e-3f, std::fabs(expected[i]))) << i;
}
