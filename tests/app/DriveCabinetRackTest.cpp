// Clean Drive and a seeded Cabinet in chain B of the default rack, heard through the program's
// processor: each output side is the Mixer's centre share of the same two units run offline on
// what the chain carries. A cabinet file dropped by name plays the file's response.
#include "app/SlotLayout.h"
#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/effects/EffectTestRig.h"
#include "modules/effects/OverdriveModule.h"
#include "modules/effects/OverdriveProcessor.h"
#include "modules/effects/convolution/ConvolverModule.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "modules/framework/VoderirFrame.h"
#include "support/TestRackProcessor.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace drive_cabinet_rack_test
{

namespace
{
// Slots 13 to 15 sit side by side in chain B, so the probe hears what the drive is about to
// receive. A run is 200 * 128 = 25600 samples a side, about 0.58 s at 44100 Hz.
constexpr int kBlock = 128, kBlocks = 200, kProbeSlot = 13, kDriveSlot = 14, kCabinetSlot = 15;
// 1/√2, the equal-power gain of a centred source: two sides at this gain carry together the power
// of one at full gain.
constexpr float kCentre = 0.70710678f;

struct Sides
{
    std::vector<float> left, right;
};

// The sample index t counts from the start of the run, not of the block, so the sines run on
// without a jump at block edges. The channel number shifts the 587 Hz part by one radian on the
// right, which makes swapped or merged sides show up. The sum stays within 0.85.
float Input(int channel, long t)
{
    const double x = double(t) / 44100.0;
    return float(0.6 * std::sin(2.0 * M_PI * 196.0 * x) + 0.25 * std::sin(2.0 * M_PI * 587.0 * x + channel));
}

struct DefaultRack
{
    std::unique_ptr<St2AudioProcessor> processor;

    // JUCE hands the wrapper type to the next processor constructed through a static setting. It
    // is set just before the construction and put back right after it, so that a processor made
    // later does not inherit the standalone type.
    DefaultRack()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        Interface().BuildDefaultPatch("");
        processor->prepareToPlay(44100, kBlock);
    }
    StrandelInterface& Interface() { return processor->GetInterface(); }
    // Hands back the error text instead of failing itself, so each test can assert on an empty
    // string at its own line.
    std::string Create(int slot, const std::string& type)
    {
        std::string error;
        Interface().CreateModule(error, slot, type, LoadData(), true);
        return error;
    }
    // Tests keep only a raw pointer from the returned shared pointer, so that pointer is good only
    // while the slot still holds the module.
    std::shared_ptr<VSTHostProcessor> At(int slot)
    {
        return Interface().GetEngine().GetPlayer(0)->GetPluginManager(slot)->GetProcessor();
    }
    // Time starts at zero on each call, but the rack keeps its state and the probe keeps adding to
    // its record. A comparison with Offline, which starts from fresh modules, therefore needs a
    // single Play after the probe is placed.
    Sides Play()
    {
        Sides out;
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < kBlocks; ++b)
        {
            // The buffer is filled anew for each block because processBlock leaves its output in
            // the same samples.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample(c, i, Input(c, long(b) * kBlock + i));
            processor->processBlock(buffer, midi);
            out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
            out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kBlock);
        }
        return out;
    }
};

// Records what reaches the next position of its chain, unchanged.
class ChainProbe : public TestRackProcessor
{
public:
    // Copies the block before the next position can change it. A mono block is recorded on both
    // sides, so Offline can treat the record as stereo whichever of the two kinds the chain
    // carries.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        const int n = audio.count;
        if (audio.kind == Mono)
        {
            const auto* m = static_cast<const MonoBlock*>(audio.payload);
            heard.left.insert(heard.left.end(), m->samples, m->samples + n);
            heard.right.insert(heard.right.end(), m->samples, m->samples + n);
        }
        else if (audio.kind == Stereo)
        {
            const auto* st = static_cast<const StereoBlock*>(audio.payload);
            heard.left.insert(heard.left.end(), st->left, st->left + n);
            heard.right.insert(heard.right.end(), st->right, st->right + n);
        }
        else
            kinds.push_back(audio.kind);
        return frame;
    }
    // Grows by one block per call and is not cleared, so sample i here lines up with sample i of
    // what Play returns when the rack is played once.
    Sides heard;
    std::vector<int> kinds;
};

// The default rack with the probe in the free position of chain B and no reverb.
std::shared_ptr<ChainProbe> PlaceProbe(DefaultRack& rack)
{
    VoderirPlayer& player = *rack.Interface().GetEngine().GetPlayer(0);
    // Shared between the slot and the test: the audio run fills it through the slot, and the test
    // reads the record afterwards.
    auto probe = std::make_shared<ChainProbe>();
    player.GetPluginManager(kProbeSlot)->Install(probe);
    // The probe goes in through Install and not through CreateModule, so the slot's id is written
    // by hand.
    player.GetSlotInfo(kProbeSlot)->hostId = kProbeSlot;
    // The order within the second group is the order of processing: the probe stands before the
    // drive, and the drive before the cabinet. Moving the probe behind either would make Offline
    // apply that module twice.
    SetSlotLayout(player, { 1 }, { { 5 }, { 12, kProbeSlot, kDriveSlot, kCabinetSlot }, { 19 }, { 26, 27 } });
    // The panels' tables reach the audio side (the chains' switches among them) with a commit, as
    // the editor makes one every frame.
    player.CommitModulations();
    return probe;
}

// The drive at its defaults, then the cabinet, on the chain's signal block by block.
template <typename MakeCabinet>
Sides Offline(const Sides& in, MakeCabinet makeCabinet)
{
    // The input must hold at least kBlocks * kBlock samples a side, since the loop reads that many
    // without looking at its length. The drive and cabinet are new here, so their state starts
    // empty as in a freshly built rack.
    effect_tests::SlotHost host;
    OverdriveProcessor drive(host, kDriveSlot);
    host.Commit(kDriveSlot);
    // The caller's function builds the cabinet on this host, so each test can choose a seed, a
    // file or a ready response. It runs before the sample rate is set, which means a response
    // installed inside it is already there by then.
    std::unique_ptr<CabinetProcessor> cabinet = makeCabinet(host);
    drive.SetSampleRate(44100, kBlock);
    cabinet->SetSampleRate(44100, kBlock);
    VoderirFrame frame;
    Sides out;
    for (int b = 0; b < kBlocks; ++b)
    {
        // Both modules work in place: s is filled from the record, passed through the drive and
        // then the cabinet, and read again as the result. Block 3, for example, takes samples 384
        // to 511.
        SignalBuffer buffer(kBlock);
        StereoBlock* s = buffer.AsStereo();
        std::copy_n(in.left.begin() + b * kBlock, kBlock, s->left);
        std::copy_n(in.right.begin() + b * kBlock, kBlock, s->right);
        drive.ProcessAudio(buffer, &frame);
        cabinet->ProcessAudio(buffer, &frame);
        for (int i = 0; i < kBlock; ++i)
        {
            // The Mixer's share is applied last. Put on the input instead, it would change how
            // hard the signal drives the overdrive, and the result would no longer be a scaled
            // copy.
            out.left.push_back(kCentre * s->left[i]);
            out.right.push_back(kCentre * s->right[i]);
        }
        buffer.Clear();
    }
    return out;
}

void ExpectSame(const Sides& heard, const Sides& expected)
{
    // A failed ASSERT leaves only this helper, not the test that called it; here it keeps the loop
    // below from indexing past the shorter run.
    ASSERT_EQ(heard.left.size(), expected.left.size()) << "the probe heard every block";
    float peak = 0.0f, worst = 0.0f;
    // The rack's first block fades in after the patch was built.
    for (size_t i = kBlock; i < heard.left.size(); ++i)
    {
        peak = std::max(peak, std::abs(expected.left[i]));
        // Both sides count towards the worst error, while the peak is taken from the expected left
        // side alone.
        worst = std::max({ worst, std::abs(heard.left[i] - expected.left[i]), std::abs(heard.right[i] - expected.right[i]) });
    }
    // Two silent runs would match perfectly, so the comparison means something only if there is a
    // signal.
    EXPECT_GT(peak, 0.05f) << "the chain carries sound";
    // The tolerance is absolute up to a peak of 1 and relative above it: a peak of 0.5 allows
    // 1e-5, a peak of 2 allows 2e-5.
    EXPECT_LT(worst, 1e-5f * std::max(peak, 1.0f)) << "peak " << peak;
}
}

TEST(DriveCabinetRack, TheDefaultRackPlaysTheDriveThenTheSeededCabinet)
{
    DefaultRack rack;
    ASSERT_EQ(rack.Create(31, ""), "");
    ASSERT_EQ(rack.Create(kDriveSlot, "Clean Drive"), "");
    // The number after the underscore is the seed, which is checked below as 5.
    ASSERT_EQ(rack.Create(kCabinetSlot, "Cabinet (1_5)"), "");
    const auto probe = PlaceProbe(rack);
    ASSERT_NE(dynamic_cast<OverdriveProcessor*>(rack.At(kDriveSlot).get()), nullptr);
    auto* cabinet = dynamic_cast<CabinetProcessor*>(rack.At(kCabinetSlot).get());
    ASSERT_NE(cabinet, nullptr);
    EXPECT_EQ(cabinet->Module().GetSeed(), 5);
    // The rack has to play first, because Offline works on what the probe recorded during this
    // run.
    const Sides heard = rack.Play();
    ExpectSame(heard, Offline(probe->heard, [](ModuleAPI& host) { return std::make_unique<CabinetProcessor>(host, kCabinetSlot, int64_t(5)); }));
}

TEST(DriveCabinetRack, ACabinetFileByNameGivesTheFilesCabinet)
{
    const juce::File folder = UniqueTempFolder("drive-cabinet");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("box.wav");
    {
        juce::AudioBuffer<float> ir(1, 600);
        // A decaying cosine that starts at 0.8 and has fallen by a factor of e^10, about 22000, by
        // its end, so cutting it at 600 samples leaves no audible step.
        for (int i = 0; i < 600; ++i)
            ir.setSample(0, i, 0.8f * std::exp(-float(i) / 60.0f) * std::cos(0.3f * float(i)));
        juce::WavAudioFormat wav;
        // The writer takes over the stream and finishes the WAV file when it is destroyed. The
        // enclosing braces make that happen before the rack opens the file.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100, 1, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(ir, 0, 600));
    }
    DefaultRack rack;
    ASSERT_EQ(rack.Create(31, ""), "");
    ASSERT_EQ(rack.Create(kDriveSlot, "Clean Drive"), "");
    // After the colon comes the full path, in the place where a seeded name has its numbers.
    ASSERT_EQ(rack.Create(kCabinetSlot, "Cabinet:" + file.getFullPathName().toStdString()), "");
    const auto probe = PlaceProbe(rack);
    auto* cabinet = dynamic_cast<CabinetProcessor*>(rack.At(kCabinetSlot).get());
    ASSERT_NE(cabinet, nullptr);
    EXPECT_EQ(cabinet->Module().GetResponseFile(), file);
    // A cabinet read from a file has no seed, and zero stands for that.
    EXPECT_EQ(cabinet->Module().GetSeed(), 0);
    EXPECT_EQ(cabinet->Module().CopyResponse().getNumSamples(), 600);
    const Sides heard = rack.Play();
    // The offline cabinet reads the same file, so the 24-bit rounding is alike on both sides. The
    // folder can go only after this call.
    ExpectSame(heard, Offline(probe->heard, [&](ModuleAPI& host) { return std::make_unique<CabinetProcessor>(host, kCabinetSlot, file); }));
    folder.deleteRecursively();
}

TEST(DriveCabinetRack, ASavedRackReopensWithTheCabinetItPlayed)
{
    const juce::File folder = UniqueTempFolder("drive-cabinet-patch");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("Cab Rack.patch");
    int64_t seed = 0;
    {
        DefaultRack rack;
        ASSERT_EQ(rack.Create(31, ""), "");
        ASSERT_EQ(rack.Create(kDriveSlot, "Clean Drive"), "");
        ASSERT_EQ(rack.Create(kCabinetSlot, "Cabinet (1_5)"), "");
        auto* cabinet = dynamic_cast<CabinetProcessor*>(rack.At(kCabinetSlot).get());
        ASSERT_NE(cabinet, nullptr);
        // Replaces the cabinet that the name "(1_5)" asked for, so the patch has to carry the new
        // seed and not just the name it was created with.
        cabinet->Module().PressRandom();
        PlaceProbe(rack);
        rack.Play(); // the audio step takes the new cabinet over
        seed = cabinet->Module().GetSeed();
        // With an unchanged seed, a reload that merely followed the original name would pass as
        // well.
        ASSERT_NE(seed, 5);
        ASSERT_TRUE(rack.Interface().SavePatchFile(file));
    }
    // A host restores its patch before any plug-in list is built: the cabinet comes back by name.
    DefaultRack reopened;
    std::string error;
    ASSERT_TRUE(reopened.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
    ASSERT_NE(dynamic_cast<OverdriveProcessor*>(reopened.At(kDriveSlot).get()), nullptr);
    auto* cabinet = dynamic_cast<CabinetProcessor*>(reopened.At(kCabinetSlot).get());
    ASSERT_NE(cabinet, nullptr);
    EXPECT_EQ(cabinet->Module().GetSeed(), seed);
    // The new rack needs its own probe, whose record starts empty.
    const auto probe = PlaceProbe(reopened);
    const Sides heard = reopened.Play();
    ExpectSame(heard, Offline(probe->heard, [&](ModuleAPI& host) {
        // The seed 0 given here is only a starting point; the response installed below takes its
        // place.
        auto p = std::make_unique<CabinetProcessor>(host, kCabinetSlot, int64_t(0));
        // The module's own RANDOM cabinet is 512 samples long; the seed alone makes it again.
        juce::AudioBuffer<float> response(1, 512);
        // The buffer's length sets how many samples are made, so the same seed needs the same 512
        // samples to give the same cabinet.
        SynthesizeImpulseResponse(seed, response);
        p->Module().InstallResponse(std::move(response), 44100, seed);
        return p;
    }));
    folder.deleteRecursively();
}
} // namespace drive_cabinet_rack_test
