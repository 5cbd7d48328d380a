// The first patch's rack played through the player: a tracker's note through Transpose and
// Sustain into the Test synth, shown by the Poly Tuner, laid out as [1, [5, -, 7, 8, -, 10, 11]].
// Every module but the tracker comes from the factory by its patch name.
#include "modules/synths/RecordingGeneratorVoice.h"
#include "modules/synths/SynthHostAPI.h"

#include "engine/HalvardAmpWiring.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "modules/effects/PolyTunerModule.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/effects/PolyTunerProcessor.h"
#include "modules/notes/SustainModule.h"
#include "modules/notes/SustainProcessor.h"
#include "modules/notes/TransposeModule.h"
#include "modules/notes/TransposeProcessor.h"
#include "modules/synths/StringsProcessor.h"
#include "render/MouseState.h"
#include "support/SignalPitch.h"
#include "support/TestRackProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Slot numbers as they stand in the layout; they also index the player's plugin managers and the
// render modulations of the host.
constexpr int kChainSlot = 5, kTransposeSlot = 7, kSustainSlot = 8, kSynthSlot = 10, kTunerSlot = 11;

// A tracker in slot 1 that plays the voices of its script, one frame older per block.
class ScriptedTracker : public TestRackProcessor
{
public:
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        TestRackProcessor::ProcessAudio(audio, frame);
        // The frame is copied before the source ages, so the modules behind the tracker read this
        // block's voices from a member that stays put after the return.
        emitted = source.frame;
        source.Age();
        return &emitted;
    }
    FrameSource source;
};

// The synth's host with the tracking range the tuner draws against.
struct IntroductionHost : SynthHostAPI
{
    // Both ends count, so 40 to 103 spans 64 pitches, the divisor in the tuner check below.
    TrackingRange GetTrackingRange() override { return { 40, 103 }; }
};

// Builds the patch and plays it block by block. The modules are loaded by the member initialisers,
// so the constructor body finds them in their slots and has just the tracker, the layout and the
// output left to set up.
struct IntroductionRack
{
    explicit IntroductionRack(int sampleRate) : rate(sampleRate)
    {
        Publish(api);
        Install(VoderirPlayer::kTrackerSlot, tracker);
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue(VoderirPlayer::kTrackerSlot);
        RackLayoutNode& entries = root.InsertChild(1);
        // A zero stands for an empty place in the chain. Inserting at the current number of
        // children appends, which keeps the order of the list.
        for (int slot : { kChainSlot, 0, kTransposeSlot, kSustainSlot, 0, kSynthSlot, kTunerSlot })
            entries.InsertChild(entries.GetNumChildren()).SetValue(slot);
        // The layout is published once the tree is complete, and processing is enabled last, when
        // slots, layout and output are in place.
        player.PublishLayout();
        player.SetOutputProcessing(new HalvardAmpWiring(&api));
        player.SetProcessingEnabled(true);
    }
    ~IntroductionRack()
    {
        // Members are destroyed in reverse order, so api goes before player. Emptying the slots
        // here keeps the player from holding modules built on a host that no longer exists.
        for (int slot : { kTunerSlot, kSynthSlot, kSustainSlot, kTransposeSlot, kChainSlot, VoderirPlayer::kTrackerSlot })
            player.GetPluginManager(slot)->ReleaseProcessor();
    }
    void Install(int slot, const std::shared_ptr<VSTHostProcessor>& processor)
    {
        player.GetPluginManager(slot)->Install(processor);
        player.GetSlotInfo(slot)->hostId = slot;
    }
    // The factory's processor for a patch's module name, installed in its slot.
    template <typename P>
    P& Load(const char* name, int slot)
    {
        std::string error;
        const LoadData none;
        // The slot shares ownership of the processor, so the reference returned below stays good
        // until the slot is released.
        std::shared_ptr<VSTHostProcessor> p(CreateBuiltInProcessor(api, name, &none, engine, slot, error));
        EXPECT_TRUE(error.empty()) << error;
        Install(slot, p);
        auto* typed = dynamic_cast<P*>(p.get());
        EXPECT_NE(typed, nullptr) << name;
        return *typed;
    }

    void Set(int slot, int parameter, double v)
    {
        // The value is a share of the parameter's range from 0 to 1, and it is followed by Publish
        // each time, as in the constructor.
        api.GetRenderModulations(slot)[parameter].SetValue(v);
        Publish(api);
    }

    // Plays n blocks; returns the left and right output one after the other.
    std::vector<float> Play(int blocks, std::vector<float>* right = nullptr)
    {
        // The returned vector holds the left channel alone, 128 samples for each block. The right
        // channel is appended to the caller's vector, which is not cleared first.
        std::vector<float> left;
        for (int b = 0; b < blocks; ++b)
        {
            SignalBuffer signal(128);
            MonoBlock* m = signal.AsMono();
            // The input is silent, so whatever comes out was made by the rack.
            for (int i = 0; i < 128; ++i)
                m->samples[i] = 0.0f;
            StereoBlock output {};
            output.count = 128;
            FrameArguments a;
            a.signal = &signal;
            a.output = &output;
            a.controllers = &controllers;
            // The sample rate reaches the player here, with each block, and nowhere else in this
            // fixture.
            a.sampleRate = rate;
            player.ProcessBlock(a);
            signal.Clear();
            left.insert(left.end(), output.left, output.left + 128);
            if (right != nullptr)
                right->insert(right->end(), output.right, output.right + 128);
        }
        return left;
    }
    // Rounds down to whole blocks: 0.1 s at 44100 Hz is 34.45 blocks, so 34 are played.
    int Blocks(double seconds) const { return int(seconds * rate / 128.0); }
    // Searches from a fifth below the expected frequency to a quarter above it, 176 to 275 Hz for
    // 220. A tone an octave off lies outside that band.
    double PitchOf(const std::vector<float>& s, double hz) const { return FundamentalInBand(s, rate, hz * 0.8, hz * 1.25); }

    int rate;
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };
    IntroductionHost api;
    std::shared_ptr<ScriptedTracker> tracker = std::make_shared<ScriptedTracker>();
    // Load uses player, engine and api, so these members must stay declared after them; moving one
    // up would use an object not yet constructed.
    ModuleHostProcessor& chain = Load<ModuleHostProcessor>("Chain", kChainSlot);
    TransposeProcessor& transposer = Load<TransposeProcessor>("Transpose", kTransposeSlot);
    SustainProcessor& sustainer = Load<SustainProcessor>("Sustain", kSustainSlot);
    StringsProcessor& synth = Load<StringsProcessor>("Test Synth", kSynthSlot);
    PolyTunerProcessor& tuner = Load<PolyTunerProcessor>("Poly Tuner", kTunerSlot);
    ControllerPairs controllers;
};

// Asks for exact silence, with no tolerance; an empty signal passes.
bool AllZero(const std::vector<float>& s)
{
    for (float x : s)
        if (x != 0.0f)
            return false;
    return true;
}

double Peak(const std::vector<float>& s)
{
    double peak = 0.0;
    for (float x : s)
        peak = std::max(peak, double(std::abs(x)));
    return peak;
}

constexpr double kA3 = 220.0; // note 57
}

TEST(IntroductionRack, TheNoteSoundsInTuneAndTransposeShiftsIt)
{
    IntroductionRack rack(44100);
    rack.tracker->source.Start(2001, 57.0f, 100.0f);
    // The start of the note is played and thrown away, so that the measurement covers the steady
    // tone.
    rack.Play(rack.Blocks(0.1));
    std::vector<float> right;
    const std::vector<float> left = rack.Play(rack.Blocks(0.8), &right);
    EXPECT_GT(Peak(left), 0.01);
    EXPECT_GT(Peak(right), 0.01);
    EXPECT_NEAR(Cents(rack.PitchOf(left, kA3), kA3), 0.0, 20.0);
    EXPECT_NEAR(Cents(rack.PitchOf(right, kA3), kA3), 0.0, 20.0);

    struct Case
    {
        int octaves, semitones;
        double hz;
    };
    // One octave down is 110 Hz, and seven semitones up is 220 * 2^(7/12), about 329.6 Hz.
    const Case cases[] = { { -1, 0, kA3 / 2.0 }, { 0, 7, kA3 * std::pow(2.0, 7.0 / 12.0) } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hz);
        // Octaves run from -2 to 2 and semitones from -12 to 12, both mapped to 0..1: -1 octave
        // becomes 0.25, 7 semitones become 19/24, and no shift is 0.5 on either.
        rack.Set(kTransposeSlot, TransposeModule::kOctaves, (c.octaves + 2) / 4.0);
        rack.Set(kTransposeSlot, TransposeModule::kSemitones, (c.semitones + 12) / 24.0);
        rack.Set(kTransposeSlot, TransposeModule::kSwitch, 1.0);
        // Gives the sounding note time to settle at the new pitch before it is measured.
        rack.Play(rack.Blocks(0.3));
        const std::vector<float> shifted = rack.Play(rack.Blocks(0.8));
        EXPECT_NEAR(Cents(rack.PitchOf(shifted, c.hz), c.hz), 0.0, 20.0);
    }

    // The tuner shows the transposed voice at its height over the lowest tracked pitch.
    MouseState mouse;
    alignas(64) unsigned char page[64] = {};
    ModuleAPI& slotApi = rack.tuner.GetModuleAPI();
    // Emptied first, so the list holds just the sprites of the one draw that follows.
    slotApi.ClearDrawList();
    rack.tuner.Module().DrawControls(Sprite(200, 300), mouse, *reinterpret_cast<RenderComponent*>(page));
    std::vector<float> heights;
    for (const Sprite& s : slotApi.GetDrawList())
        if (s.kind == Sprite::line && s.LineCount() == 2)
            heights.push_back(s.LinePoints()[1]);
    ASSERT_EQ(heights.size(), 1u);
    // The last case left the voice at 57 + 7 = 64, which is 24 above the lowest tracked pitch: 0.7
    // - 0.7 * 24 / 64 = 0.4375. A voice at pitch 40 would lie at 0.7.
    EXPECT_NEAR(heights[0], 0.7f - 0.7f * (64.0f - 40.0f) / 64.0f, 1e-5f);
    // Last comes the notice on its label texture, in the notice colour.
    const Sprite& notice = slotApi.GetDrawList().back();
    EXPECT_NE(notice.texture, nullptr);
    EXPECT_TRUE(notice.color == Color(PolyTunerModule::kNoticeColour));
}

TEST(IntroductionRack, SustainHoldsTheReleasedNoteUntilTheNextAndOffItEndsInSilence)
{
    IntroductionRack rack(44100);
    rack.tracker->source.Start(2001, 57.0f, 100.0f);
    rack.Play(rack.Blocks(0.5));
    rack.tracker->source.End(2001);
    rack.Play(rack.Blocks(0.2));
    // The 0.2 s played before this leave room for the release to fade, so even the smallest
    // remainder counts as a failure.
    EXPECT_TRUE(AllZero(rack.Play(rack.Blocks(0.1)))) << "switched off, the note ends";

    rack.Set(kSustainSlot, SustainModule::kSwitch, 1.0);
    rack.tracker->source.Start(2002, 57.0f, 100.0f);
    rack.Play(rack.Blocks(0.5));
    rack.tracker->source.End(2002);
    rack.Play(rack.Blocks(0.2));
    const std::vector<float> held = rack.Play(rack.Blocks(0.8)); // up to a second after the end
    EXPECT_GT(Peak(held), 0.01);
    EXPECT_NEAR(Cents(rack.PitchOf(held, kA3), kA3), 0.0, 20.0);

    const double next = kA3 * std::pow(2.0, 4.0 / 12.0); // note 61
    rack.tracker->source.Start(2003, 61.0f, 100.0f);
    // A single block is enough for the sustain module to swap voices, so its frame is checked
    // before the synth's sound is.
    rack.Play(1);
    const VoderirFrame& sounding = rack.sustainer.Module().SustainFrame();
    ASSERT_EQ(sounding.voices.numVoices, 1);
    EXPECT_EQ(sounding.voices.voices[0].note, 61);
    rack.Play(rack.Blocks(0.4));
    const std::vector<float> after = rack.Play(rack.Blocks(0.8));
    // The new note is about 277.2 Hz, and its search band starts near 221.7 Hz, just above the old
    // note's 220.
    EXPECT_NEAR(Cents(rack.PitchOf(after, next), next), 0.0, 20.0);
    // The old note has died away: far less power at its pitch than at the new one.
    const double oldPitch = rack.PitchOf(after, kA3);
    // The band searched for the old note ends at 275 Hz, below the new one. If the old note still
    // sounded, the result would fall within 20 cents of 220 Hz.
    EXPECT_GT(std::abs(Cents(oldPitch, kA3)), 20.0) << "the band around 220 Hz holds only leakage";
}

// A voice still computed for 44100 Hz would sound about 147 cents sharp at 48000 Hz. That lies
// inside the search band and far beyond the 20 cents allowed, so the check would catch it.
TEST(IntroductionRack, AtTheOtherRateTheRebuiltPatchKeepsThePitch)
{
    IntroductionRack rack(48000);
    rack.tracker->source.Start(2001, 57.0f, 100.0f);
    rack.Play(rack.Blocks(0.1));
    const std::vector<float> left = rack.Play(rack.Blocks(0.8));
    EXPECT_NEAR(Cents(rack.PitchOf(left, kA3), kA3), 0.0, 20.0);
}
