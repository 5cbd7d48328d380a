// An SFZ instrument's group played by the tracked guitar through the real processor: a patch with
// the tracker, a chain and the sampler, saved and loaded back with its layer and strike bound.
#include "SFZSamplerRig.h"

#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/samplers/SFZSamplerProcessor.h"
#include "support/PluckedStrings.h"
#include "support/SignalPitch.h"
#include "tracker/modules/Strandel2Module.h"
#include "tracker/modules/Strandel2Processor.h"

#include <gtest/gtest.h>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace sfz_sampler_end_to_end_test
{
using ::NoteHz;

namespace
{
// The slot number serves both to create the sampler and to find it again after the patch is
// loaded, so both uses have to agree.
constexpr int kRate = 44100, kBlock = 128, kSamplerSlot = 10;

struct Program
{
    // JUCE's AudioProcessor constructor reads this per-thread wrapper type, so it is set just
    // before construction and put back straight after; otherwise later processors on this thread
    // would also come up as standalone.
    Program()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        Interface().SetSetting("threading", "single");
        processor->prepareToPlay(kRate, kBlock);
    }
    StrandelInterface& Interface() { return processor->GetInterface(); }
    VoderirPlayer& Player() { return *Interface().GetEngine().GetPlayer(0); }
    // Gives a borrowed pointer, null when the slot's processor is of another type. It is looked up
    // on each call, so it follows a patch load that replaces the processor.
    template <typename P>
    P* Slot(int slot)
    {
        return dynamic_cast<P*>(Player().GetPluginManager(slot)->GetProcessor().get());
    }
    SFZSamplerModule* Sampler()
    {
        auto* p = Slot<SFZSamplerProcessor>(kSamplerSlot);
        return p != nullptr ? &p->Module() : nullptr;
    }

    // Plays the input; after each block, what the sampler's voices play (their regions' key centres).
    void Play(const std::vector<float>& input)
    {
        // processBlock works in place: the mono input fills both channels and the left one is read
        // back. out therefore lines up with input sample for sample, less a last partial block: 5
        // s are 220500 samples, of which 1722 blocks give 220416.
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (size_t start = 0; start + kBlock <= input.size(); start += kBlock)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input.data() + start, kBlock);
            midi.clear();
            processor->processBlock(buffer, midi);
            // Blocks run back to back here rather than in real time, so the loop waits on the
            // tracker before it feeds the next one.
            if (auto* t = Slot<Strandel2Processor>(1))
                t->Module().WaitUntilSetReady(10000);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
            if (SFZSamplerModule* s = Sampler(); s != nullptr)
                for (int k = 0; k < s->SoundingVoices(); ++k)
                {
                    // regions[0] is read only once regionCount shows that it exists. One pair is
                    // added per held voice and block, so the list is full of repeats.
                    const SamplerVoiceState& v = s->VoiceStateAt(k);
                    if (v.regionCount > 0 && !v.released)
                        centres.push_back({ v.note, v.regions[0]->keyCentre });
                }
        }
    }

    std::unique_ptr<St2AudioProcessor> processor;
    std::vector<float> out;
    std::vector<std::pair<int, int>> centres; // note, key centre
};
} // namespace

TEST(SFZSamplerEndToEnd, TrackedPlucksPlayTheGroupAtTheirPitchesAndThePatchKeepsLayerAndStrike)
{
    // Declared outside the first Program's scope, so the instrument's files still exist when the
    // second one loads the patch.
    sfz_tests::KitFolder kit;
    juce::File patch;
    {
        Program program;
        std::string error;
        program.Interface().CreateModule(error, 1, "Strandel 3", LoadData {}, false);
        program.Interface().CreateModule(error, 5, "Chain", LoadData {}, false);
        program.Interface().CreateModule(error, kSamplerSlot, kit.kit + "/Soft", LoadData {}, false);
        ASSERT_EQ(error, "");
        ASSERT_NE(program.Sampler(), nullptr);
        // The tracker comes first at the root; the sampler sits inside the second child, after the
        // chain's own id. The tree is built locally, then copied and published as a whole.
        RackLayoutNode root;
        root.InsertChild(0).SetValue(program.Player().GetSlotInfo(1)->hostId.load());
        RackLayoutNode& chain = root.InsertChild(1);
        chain.InsertChild(0).SetValue(program.Player().GetSlotInfo(5)->hostId.load());
        chain.InsertChild(1).SetValue(0);
        chain.InsertChild(2).SetValue(program.Player().GetSlotInfo(kSamplerSlot)->hostId.load());
        program.Player().GetLayout().CopyFrom(root);
        program.Player().PublishLayout();
        // Index 3 has to come back from the patch as a lower strike bound of 30.
        program.Sampler()->Layer(0).strikeSelector->DoAction(3);
        patch = program.Interface().GetPatchesFolder().getChildFile("Kit Patch.patch");
        patch.getParentDirectory().createDirectory();
        ASSERT_TRUE(program.Interface().SavePatchFile(patch));
    }

    // A fresh processor, so the layer and its strike bound can only come from the patch file.
    Program program;
    std::string error;
    ASSERT_TRUE(program.Interface().LoadPatch("Kit Patch.patch", error)) << error;
    SFZSamplerModule* sampler = program.Sampler();
    ASSERT_NE(sampler, nullptr);
    ASSERT_NE(sampler->LayerGroup(0), nullptr);
    EXPECT_EQ(sampler->LayerGroup(0)->label, "Soft");
    EXPECT_EQ(sampler->Layer(0).strikeLow.load(), 30);
    sampler->Layer(0).strikeSelector->DoAction(0); // plucks of any strength play

    // Each note lands in a different region whose key centre is a semitone off: 45 in the one
    // centred on 46, 50 on 49 and 57 on 58.
    const int notes[] = { 45, 50, 57 };
    std::vector<Pluck> plucks;
    for (int i = 0; i < 3; ++i)
    {
        Pluck p;
        p.onset = 0.3 + 1.5 * i;
        p.note = notes[i];
        p.duration = 1.2;
        p.amplitude = 0.3;
        plucks.push_back(p);
    }
    const auto input = RenderPlucks(plucks, kRate, 5.0);
    program.Play(input);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(notes[i]);
        // From 0.35 s after the onset, past the attack, to 1.1 s, before the 1.2 s pluck ends. The
        // last window stops near sample 194040, inside the rendered output.
        const size_t from = size_t((plucks[size_t(i)].onset + 0.35) * kRate), to = size_t((plucks[size_t(i)].onset + 1.1) * kRate);
        ASSERT_LT(to, program.out.size());
        const std::vector<float> held(program.out.begin() + long(from), program.out.begin() + long(to));
        const double hz = NoteHz(notes[i]);
        // The band is under four semitones either way, so octaves stay out. A region played
        // without transposing would be 100 cents off and fail the 20 cent limit.
        EXPECT_NEAR(1200.0 * std::log2(FundamentalInBand(held, kRate, hz * 0.8, hz * 1.25) / hz), 0.0, 20.0);
        // The chain's input is replaced: what sounds is the sampler's tone, not the guitar.
        double difference = 0.0;
        for (size_t k = from; k < to; ++k)
            difference = std::max(difference, std::fabs(double(program.out[k]) - double(input[k])));
        EXPECT_GT(difference, 0.05);
        bool playedOtherCentre = false;
        for (const auto& [note, centre] : program.centres)
            playedOtherCentre = playedOtherCentre || (note == notes[i] && centre != note);
        EXPECT_TRUE(playedOtherCentre);
    }
}
} // namespace sfz_sampler_end_to_end_test
