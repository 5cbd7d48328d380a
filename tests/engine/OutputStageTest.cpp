/*
 * Runs the output stage one block at a time over probe processors in rack slots, and checks run
 * order, chain lanes, split input, muting, refused blocks, reload requests, spectral audio and
 * flags. A test places probes, builds a layout from the host ids they were given, fills an input
 * block and processes it. Results are then read from the shared log, from what each probe recorded
 * and from the output buffer. Placement has to come before layout, since the layout names host
 * ids. Blocks processed within one test share the same stage and player, so mute and resynthesis
 * state carries over between them.
 */
#include "support/TestRackProcessor.h"

#include "dsp/ResynthesizeHop.h"
#include "engine/AudioNoticeCodes.h"
#include "engine/HalvardAmpWiring.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/TestModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Records what the stage hands it and can answer with a frame of its own, emit a spectral
// block or take spectral input.
class StageProbe : public TestRackProcessor
{
public:
    // The log is held by reference so that all probes of a test write into one list, which gives
    // the call order across slots. Its owner must outlive every call to the probe.
    StageProbe(std::string probeName, std::vector<std::string>& sharedLog) : name(std::move(probeName)), log(sharedLog) {}

    // A set frameAnswer wins over answersNullFrame. By default the same pointer goes back out, so
    // tests can follow a frame along a chain by comparing addresses.
    const VoderirFrame* ProcessFrame(const VoderirFrame* frame) override
    {
        framesIn.push_back(frame);
        if (frameAnswer != nullptr)
            return frameAnswer;
        return answersNullFrame ? nullptr : frame;
    }

    // Samples the audio before the base class applies its gain, so firstSample is what the stage
    // delivered to this slot, not what the slot made of it.
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        log.push_back(name);
        audioFrame = frame;
        voicesSeen = frame != nullptr ? frame->voices.numVoices : -1;
        float mono[kMaxSignalSamples] = {};
        audio.SumToMono(mono);
        firstSample = mono[0];
        const VoderirFrame* result = TestRackProcessor::ProcessAudio(audio, frame);
        if (emitsSpectral)
        {
            // Replaces the audio after the base class has seen the original input. The 0.125 in
            // lane 3 matches no input level used in these tests, so a module that was handed this
            // lane can be told from one that got the input.
            SpectralBlock* s = audio.AsSpectral(0.0);
            s->lanes[0][9] = 1550.4f; // a partial on bin 9
            s->lanes[1][9] = 0.3f;
            s->lanes[2][9] = 0.25f;
            for (int i = 0; i < kMaxSignalSamples; ++i)
                s->lanes[3][i] = 0.125f; // the time-domain lane
        }
        if (flagsToAdd != 0)
        {
            // The copy lives in a member because its address is returned and must stay valid after
            // the call. A missing frame is replaced by a default one, so flags can still be
            // reported. The flags are overwritten rather than merged, leaving exactly the bits in
            // flagsToAdd.
            flagged = frame != nullptr ? *frame : VoderirFrame {};
            flagged.flags = flagsToAdd;
            return &flagged;
        }
        return result;
    }

    bool AcceptsSpectralInput() override { return acceptsSpectral; }

    std::string name;
    std::vector<std::string>& log;
    std::vector<const VoderirFrame*> framesIn;
    const VoderirFrame* frameAnswer = nullptr;
    const VoderirFrame* audioFrame = nullptr;
    bool answersNullFrame = false;
    bool emitsSpectral = false;
    bool acceptsSpectral = false;
    int32_t flagsToAdd = 0;
    // -2 means no audio call yet, -1 a call without a frame, and 0 or more is the voice count of
    // the frame.
    int voicesSeen = -2;
    float firstSample = -99.0f;
    VoderirFrame flagged;
};

struct OutputStageFixture : ::testing::Test
{
    VoderirEngine engine { nullptr };
    // Declaration order matters: the player needs the engine, and the stage needs the api.
    // Destruction runs in reverse, so the api is gone before the player drops whatever its slots
    // still hold.
    VoderirPlayer player { nullptr, &engine };
    FakeModuleAPI api;
    HalvardAmpWiring stage { &api };
    std::vector<std::string> log;
    VoderirFrame frame;
    int nextHostId = 3333;

    OutputStageFixture()
    {
        // One 128-sample block at 48000 Hz: 128 / 48000 is about 2.67 ms. The single voice lets
        // the mute test tell the base frame (1 voice) from the emptied one (0).
        frame.durationInMs = 2.67f;
        frame.voices.AddVoice(VoderirFrame::Voice(1001, 60, 80.0f, 60.0f, false, 0));
    }

    // A probe in a rack slot, placed with a fresh host id.
    std::shared_ptr<StageProbe> Place(int slot, const std::string& name)
    {
        auto p = std::make_shared<StageProbe>(name, log);
        player.GetPluginManager(slot)->Install(p);
        // The first probe gets 3334, the next 3335 and so on. The ids never equal the slot numbers
        // used here, so a layout has to go through HostOf.
        player.GetSlotInfo(slot)->hostId = ++nextHostId;
        return p;
    }
    int HostOf(int slot) { return player.GetSlotInfo(slot)->hostId.load(); }

    // Root children: the tracker position, then the given containers, each listing its slots.
    void Layout(const std::vector<std::vector<int>>& containers)
    {
        // Root child 0 is the leaf, so the container at index n becomes root child n + 1: indexes
        // 0 to 2 are the chains, 3 the output node and 4 the lane sources. An empty list keeps its
        // container, which holds the later ones at their places.
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue(77); // a single position: not a chain
        for (const auto& slots : containers)
        {
            RackLayoutNode& c = root.InsertChild(root.GetNumChildren());
            for (int slot : slots)
                c.InsertChild(c.GetNumChildren()).SetValue(HostOf(slot));
        }
        player.PublishLayout();
    }

    struct Block
    {
        SignalBuffer input, output;
        int32_t flags = 0;
        // Both buffers get the same count, as the stage demands. Tests of refused blocks change
        // the counts afterwards.
        explicit Block(int n) : input(n), output(n) {}
        ~Block()
        {
            input.Clear();
            output.Clear();
        }
    };

    void FillMono(Block& b, float value)
    {
        // Fills the whole sample array, not just the block's count, so samples past the count are
        // non-zero on the input side.
        MonoBlock* m = b.input.AsMono();
        for (float& s : m->samples)
            s = value;
    }

    void Run(Block& b, const ToneSettings* tone = nullptr, bool split = false, int rate = 48000)
    {
        // The flags go in by reference: whatever a test put there beforehand stays, and the
        // modules' bits are added to it.
        stage.Process(player, b.input, b.output, frame, tone, rate, b.flags, split);
    }
};

const StereoBlock& OutputStereo(SignalBuffer& b)
{
    // EXPECT and not ASSERT, because the fatal macros only work in functions returning void. The
    // cast below relies on the kind checked here.
    EXPECT_EQ(b.kind, Stereo);
    return *static_cast<const StereoBlock*>(b.payload);
}
}

TEST_F(OutputStageFixture, ControlSlotsRunFirstThenTheChainsThenTheOutputNode)
{
    Place(33, "control 33");
    Place(35, "control 35");
    // Installed before the chains yet expected last, so the order has to come from the layout and
    // not from the order of installation.
    Place(26, "mixer");
    Place(20, "chain 0");
    Place(21, "chain 1 first");
    Place(22, "chain 1 second");
    Place(23, "chain 2");
    Layout({ { 20 }, { 21, 22 }, { 23 }, { 26 } });

    Block b(128);
    FillMono(b, 0.5f);
    Run(b);
    EXPECT_EQ(log, (std::vector<std::string> { "control 33", "control 35", "chain 0", "chain 1 first",
                                                "chain 1 second", "chain 2", "mixer" }));
}

TEST_F(OutputStageFixture, EachChainFillsItsOwnLaneAndTheOutputNodeGetsTheFourLanes)
{
    auto a = Place(20, "a");
    auto b2 = Place(21, "b");
    auto c = Place(22, "c");
    auto mixer = Place(26, "mixer");
    a->gain = 1.0f;
    b2->gain = 2.0f;
    c->gain = 3.0f;
    Layout({ { 20 }, { 21 }, { 22 }, { 26 } });

    Block b(128);
    FillMono(b, 0.5f);
    Run(b);
    ASSERT_EQ(mixer->seenKind, Lanes);
    // Input 0.5 times the gains 1, 2 and 3 gives 0.5, 1.0 and 1.5. No chain feeds the fourth lane,
    // so it stays silent.
    const float expected[4] = { 0.5f, 1.0f, 1.5f, 0.0f };
    for (int lane = 0; lane < 4; ++lane)
        for (int i : { 0, 127 })
        {
            EXPECT_EQ(mixer->seenLanes.blocks[lane].left[i], expected[lane]) << lane;
            EXPECT_EQ(mixer->seenLanes.blocks[lane].right[i], expected[lane]) << lane;
        }
    EXPECT_EQ(b.output.kind, Lanes); // the output node works on the output in place
}

TEST_F(OutputStageFixture, WithoutAnOutputNodeTheLanesAreSummedIntoStereo)
{
    Place(20, "a")->gain = 1.0f;
    Place(21, "b")->gain = 2.0f;
    Layout({ { 20 }, { 21 } }); // two chains: no output node
    Block b(128);
    FillMono(b, 0.25f);
    Run(b);
    const StereoBlock& out = OutputStereo(b.output);
    // 0.25 × 1 + 0.25 × 2 = 0.75. The third chain is absent from this layout and adds nothing; had
    // it passed the input on, the sum would be 1.0.
    EXPECT_FLOAT_EQ(out.left[0], 0.75f);
    EXPECT_FLOAT_EQ(out.right[127], 0.75f);
    // The first sample past the count: the sum stops at the block's length although the input
    // array was filled beyond it.
    EXPECT_EQ(out.left[128], 0.0f);

    Layout({ {}, {}, {} }); // three empty chains carry the input, still no output node
    Block c(64);
    FillMono(c, 0.25f);
    Run(c);
    // Three chains each pass 0.25 through, so the sum is again 0.75; index 63 is the last sample
    // of this shorter block.
    EXPECT_FLOAT_EQ(OutputStereo(c.output).left[63], 0.75f);
}

TEST_F(OutputStageFixture, EmptyChainsWithAnOutputNodeGiveLanesOfTheInput)
{
    auto mixer = Place(26, "mixer");
    Layout({ {}, {}, {}, { 26 } });
    Block b(128);
    FillMono(b, 0.5f);
    Run(b);
    ASSERT_EQ(mixer->seenKind, Lanes);
    for (int lane = 0; lane < 3; ++lane)
        EXPECT_EQ(mixer->seenLanes.blocks[lane].left[5], 0.5f);
    EXPECT_EQ(mixer->seenLanes.blocks[3].left[5], 0.0f);
}

TEST_F(OutputStageFixture, SplitInputSendsLeftToChainZeroRightToChainOneAndSilenceToChainTwo)
{
    auto a = Place(20, "a");
    auto b2 = Place(21, "b");
    auto c = Place(22, "c");
    Layout({ { 20 }, { 21 }, { 22 } });
    Block b(128);
    // Different levels left and right show which channel a chain was given. The chains get mono
    // audio, so each firstSample is the plain channel value.
    StereoBlock* s = b.input.AsStereo();
    for (int i = 0; i < kMaxSignalSamples; ++i)
    {
        s->left[i] = 0.25f;
        s->right[i] = 0.75f;
    }
    Run(b, nullptr, true);
    EXPECT_EQ(a->seenKind, Mono);
    EXPECT_EQ(a->firstSample, 0.25f);
    EXPECT_EQ(b2->firstSample, 0.75f);
    EXPECT_EQ(c->firstSample, 0.0f);

    FillMono(b, 0.5f); // a mono input leaves every chain silent when split
    Run(b, nullptr, true);
    EXPECT_EQ(a->firstSample, 0.0f);
    EXPECT_EQ(b2->firstSample, 0.0f);
}

TEST_F(OutputStageFixture, MuteCycleFadesOutStaysSilentAndRunsAgain)
{
    auto control = Place(32, "control");
    auto a = Place(20, "a");
    Layout({ { 20 } });
    Block b(128);
    FillMono(b, 0.5f);

    // Only the request is set here; the stage itself moves muted to 1 once it has faded a block
    // out, and back to 0 when it runs again.
    player.muteRequested = 1;
    Run(b);
    EXPECT_EQ(log, (std::vector<std::string> { "control", "a" })); // the first muted block runs whole
    EXPECT_EQ(a->voicesSeen, 0);                                    // ... on a frame without voices
    EXPECT_EQ(control->voicesSeen, 1);
    EXPECT_EQ(player.muted.load(), 1);
    const StereoBlock& faded = OutputStereo(b.output);
    // Even the first sample is already below the input level, and the fade is almost at zero by
    // the end of the block, so the silent block after it brings no jump.
    EXPECT_LT(faded.left[0], 0.5f);
    EXPECT_LT(faded.left[127], 0.01f);
    EXPECT_LT(faded.left[127], faded.left[64]);

    log.clear();
    Block silent(128);
    FillMono(silent, 0.5f);
    SignalBuffer& out = silent.output;
    out.AsStereo()->left[3] = 9.0f; // whatever the output held is cleared
    Run(silent);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(static_cast<const StereoBlock*>(out.payload)->left[3], 0.0f);
    EXPECT_EQ(player.muted.load(), 1);

    player.muteRequested = 0;
    Block after(128);
    FillMono(after, 0.5f);
    Run(after);
    EXPECT_EQ(log, (std::vector<std::string> { "control", "a" }));
    EXPECT_EQ(a->voicesSeen, 1);
    // The stage passes the resumed block at full level at its end. Fading the input back in is the
    // player's part, covered by FadesTheFirstUnmutedBlockInOnlyAfterAMutedOne.
    EXPECT_EQ(OutputStereo(after.output).left[127], 0.5f);
    EXPECT_EQ(player.muted.load(), 0);
}

// The texts of the coded notices the stage raised since the last call.
static std::vector<std::string> DrainNoticeTexts(VoderirEngine& e, std::vector<std::string>& into)
{
    // Texts are appended and the whole list is returned, so the sizes tests compare are running
    // totals, not the number of notices since the last call.
    AudioNotice n;
    while (e.GetNoticeQueue().Pop(n))
        if (n.kind == AudioNotice::Kind::coded)
            into.push_back(AudioNoticeLine(n));
    return into;
}

TEST_F(OutputStageFixture, RefusesTooLongAndMismatchedBlocksWithAMessage)
{
    std::vector<std::string> messages;
    Place(32, "control");
    Place(20, "a");
    Layout({ { 20 } });

    Block tooLong(256);
    FillMono(tooLong, 0.5f);
    // The counts are raised after construction because the constructor limits them; 257 is one
    // above the longest block.
    tooLong.input.count = 257; // a caller's buffer may claim more than a frame holds
    tooLong.output.count = 257;
    Run(tooLong);
    EXPECT_EQ(DrainNoticeTexts(engine, messages), (std::vector<std::string> { "Error: Too high buffersize!" }));
    EXPECT_TRUE(api.messages.empty()); // nothing is shown from the audio thread itself
    EXPECT_EQ(tooLong.output.kind, Empty);
    EXPECT_TRUE(log.empty());

    Block mismatch(128);
    FillMono(mismatch, 0.5f);
    mismatch.output.count = 64;
    Run(mismatch);
    EXPECT_EQ(DrainNoticeTexts(engine, messages).back(), "Error: buffersize mismatch!");
    EXPECT_TRUE(log.empty());

    Run(mismatch); // the same fault again is not reported again
    EXPECT_EQ(DrainNoticeTexts(engine, messages).size(), 2u);

    // ProcessRange checks the length for itself: slot 32 holds a probe and lies in the range, yet
    // nothing is logged.
    EXPECT_EQ(stage.ProcessRange(32, 35, player, &frame, 257, 48000), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(OutputStageFixture, RateOrBlockSizeChangesRaiseOneBuiltInPatchReload)
{
    // Each step is compared with the values stored by the step before, and a difference counts
    // only if old and new are both above 0. The step to 256 therefore passes unnoticed after a
    // stored 0, while the next one, 256 to 128, raises a request. hostKind never reaches Prepare;
    // it only picks the patch name.
    struct Step { double rate; int block; int hostKind; const char* reload; } steps[] = {
        { 44100, 128, 1, nullptr },          // the first call only stores
        { 48000, 128, 1, "INTRODUCTION" },   // standalone
        { 48000, 0, 1, nullptr },
        { 48000, 0, 1, nullptr },
        { 48000, 256, 3, nullptr },          // the stored block size is 0: nothing to compare
        { 48000, 128, 3, "STRANDEL MINI" },  // in a host
        { 44100, 128, 2, "STRANDEL MINI" },
        { std::nan(""), 128, 1, nullptr },   // not above 0
        { 44100, 128, 1, nullptr },          // the stored rate is not above 0
        { 48000, 128, 1, "INTRODUCTION" },
    };
    for (const auto& s : steps)
    {
        api.commands.clear();
        stage.Prepare(s.rate, s.block);
        // Prepare may run on the audio thread: it only raises the request, queues nothing.
        EXPECT_TRUE(api.commands.empty()) << s.rate << " " << s.block;
        const bool requested = stage.TakeReloadRequest();
        EXPECT_EQ(requested, s.reload != nullptr) << s.rate << " " << s.block;
        EXPECT_FALSE(stage.TakeReloadRequest()) << "taken once";
        if (s.reload != nullptr)
        {
            EXPECT_STREQ(HalvardAmpWiring::ReloadPatchName(s.hostKind == 1), s.reload);
        }
    }
}

TEST_F(OutputStageFixture, SpectralChainsNeedAToneRecordToSound)
{
    auto source = Place(20, "spectral source");
    source->emitsSpectral = true;
    Layout({ { 20 } });
    Block b(128);
    FillMono(b, 0.5f);
    Run(b);
    // The source also wrote 0.125 into its time-domain lane, so silence shows that the end of a
    // chain does not fall back to that lane when there is no tone record.
    const StereoBlock& silent = OutputStereo(b.output);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(silent.left[i], 0.0f);

    ToneSettings tone;
    tone.pitchRatio = 1.0f;
    Block c(128);
    FillMono(c, 0.5f);
    Run(c, &tone);
    const StereoBlock& sounding = OutputStereo(c.output);
    float loudest = 0.0f;
    for (int i = 0; i < 128; ++i)
    {
        // Exact equality holds because the resynthesised signal is one channel placed on both
        // sides.
        ASSERT_EQ(sounding.left[i], sounding.right[i]);
        loudest = std::max(loudest, std::fabs(sounding.left[i]));
    }
    EXPECT_GT(loudest, 0.0f);
}

TEST_F(OutputStageFixture, ASpectralChainPlaysEachHopWholeAcrossTheFrames)
{
    auto source = Place(20, "spectral source");
    source->emitsSpectral = true;
    Layout({ { 20 } });
    ToneSettings tone;
    tone.pitchRatio = 1.0f;

    // The source's hop (one partial on bin 9), resynthesised hop after hop.
    SpectralBlock hop {};
    hop.lanes[0][9] = 1550.4f;
    hop.lanes[1][9] = 0.3f;
    hop.lanes[2][9] = 0.25f;
    float state[kResynthesisStateSize] = {};
    std::vector<float> want(2 * kResynthesisHop);
    // The same state array goes through both calls, so the second hop continues the first.
    // Starting it from zeros again would not match what the stage plays across the hop boundary.
    ResynthesizeHop(&hop, 1.0f, state, want.data());
    ResynthesizeHop(&hop, 1.0f, state, want.data() + kResynthesisHop);

    for (int f = 0; f < 4; ++f) // 128-sample frames: two to a hop
    {
        // Buffers are new in every frame, so any continuity has to come from state the stage
        // keeps. The source emits its hop in each frame, but the second frame of a pair must play
        // the rest of the hop already begun.
        Block b(128);
        FillMono(b, 0.5f);
        Run(b, &tone);
        const StereoBlock& out = OutputStereo(b.output);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(out.left[i], want[size_t(f * 128 + i)]) << "frame " << f << " sample " << i;
    }
}

TEST_F(OutputStageFixture, SpectralAudioReachesOnlyModulesOfChainOneThatAcceptIt)
{
    auto source0 = Place(20, "source 0");
    auto next0 = Place(21, "next 0");
    auto source1 = Place(22, "source 1");
    auto accepting = Place(23, "accepting");
    auto resynthesized = Place(24, "resynthesized");
    source0->emitsSpectral = true;
    // Accepting spectral input makes no difference in chain 0, which is why this probe still
    // expects mono audio.
    next0->acceptsSpectral = true;
    source1->emitsSpectral = true;
    accepting->acceptsSpectral = true;
    Layout({ { 20, 21 }, { 22, 23, 24 } });
    Block b(128);
    FillMono(b, 0.5f);
    Run(b);
    EXPECT_EQ(next0->seenKind, Mono); // chains 0 and 2 always hand on the time-domain lane
    EXPECT_EQ(next0->firstSample, 0.125f);
    EXPECT_EQ(accepting->seenKind, Spectral);
    // This probe does not accept spectral input, so the stage has to turn the audio back into mono
    // between two modules of the same chain.
    EXPECT_EQ(resynthesized->seenKind, Mono);
}

TEST_F(OutputStageFixture, LaneSourcesStartTheChainsAndANullStartSkipsItsChain)
{
    auto first = Place(10, "lane source 0");
    auto second = Place(11, "lane source 1");
    auto a = Place(20, "a");
    auto b2 = Place(21, "b");
    auto mixer = Place(26, "mixer");
    VoderirFrame laneFrame;
    // Lane source n answers with the starting frame of chain n. The first one answers null; the
    // second answers a frame of its own, whose address can be recognised further down.
    first->answersNullFrame = true;
    second->frameAnswer = &laneFrame;
    Layout({ { 20 }, { 21 }, {}, { 26 }, { 10, 11 } }); // root child 5 lists the lane sources

    Block b(128);
    FillMono(b, 0.5f);
    Run(b);
    EXPECT_TRUE(a->framesIn.empty()); // chain 0 had no starting frame
    EXPECT_EQ(a->audioCalls.load(), 0);
    ASSERT_EQ(b2->framesIn.size(), 1u);
    EXPECT_EQ(b2->framesIn[0], &laneFrame);
    EXPECT_EQ(b2->audioFrame, &laneFrame);
    // A skipped chain leaves its lane silent instead of passing the input through, unlike an empty
    // chain.
    EXPECT_EQ(mixer->seenLanes.blocks[0].left[0], 0.0f);
    EXPECT_EQ(mixer->seenLanes.blocks[1].left[0], 0.5f);
    EXPECT_EQ(mixer->seenLanes.blocks[2].left[0], 0.5f); // chain 2 starts from the base frame
}

TEST_F(OutputStageFixture, ModuleFlagsAreAddedToTheFlagsWord)
{
    Place(20, "a")->flagsToAdd = 4;
    Place(26, "mixer")->flagsToAdd = 16;
    Layout({ { 20 }, {}, {}, { 26 } });
    Block b(128);
    b.flags = 1;
    FillMono(b, 0.5f);
    Run(b);
    // The bits are distinct, so 21 is reached only if the caller's 1, the chain module's 4 and the
    // output node's 16 all survive.
    EXPECT_EQ(b.flags, 1 | 4 | 16);
}

TEST_F(OutputStageFixture, ModuleProcessorsRunInTheChainsLikeAnyProcessor)
{
    // A hosted module in chain 1, prepared by its slot holder on the first block.
    auto module = std::make_shared<TestModuleProcessor>(api, 21, LoadData {});
    player.GetPluginManager(21)->Install(module);
    player.GetSlotInfo(21)->hostId = ++nextHostId;
    api.GetProcessModulations(21)[TestModule::kGain].SetValue(1.0); // gain 2
    auto mixer = Place(26, "mixer");
    Layout({ {}, { 21 }, {}, { 26 } });

    Block b(128);
    FillMono(b, 0.25f);
    int32_t flags = 0;
    // Called directly because Run defaults to 48000: the 44100 here must be the rate the module
    // was prepared with.
    stage.Process(player, b.input, b.output, frame, nullptr, 44100, flags, false);
    EXPECT_TRUE(module->prepared);
    EXPECT_EQ(module->Module().sampleRate, 44100);
    EXPECT_EQ(module->Module().framesSeen, 1);
    // 0.25 at gain 2 gives 0.5 in lane 1, while the empty chain 0 hands on 0.25 unchanged.
    EXPECT_EQ(mixer->seenLanes.blocks[1].left[0], 0.5f);
    EXPECT_EQ(mixer->seenLanes.blocks[0].left[0], 0.25f);
    EXPECT_EQ(flags & 2, 2); // the module's frame carries its flag
    // The module was built on the api, which the fixture destroys before the player. Releasing it
    // from its slot here keeps it from outliving the api.
    player.GetPluginManager(21)->ReleaseProcessor();
}
