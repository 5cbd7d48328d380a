// The hexaphonic edition end to end: "Strandel HEX" loaded by name into slot 1 of an instance
// named "Strandel HEX" and fed 8-channel frames of plucks synthesised per string lane; and the same
// module in the ordinary program, whose stereo input gives it nothing to track.
#include "HexTestSupport.h"

#include "app/St2AudioProcessor.h"
#include "app/StrandelInterface.h"
#include "render/MouseState.h"
#include "render/Texture.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "tracker/modules/HexGuitarProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Plays synthesised string lanes through the whole audio path in blocks of 128 samples and reads
// the notes from the module's output frame after each block. HexScore pairs the audio with time
// windows and the notes due in them, and the first test counts how many blocks of each window are
// right. The second drives the ordinary processor with a stereo tone and expects no voices, then
// draws the controls to find the notice. The third tracks one pluck before saving and again after
// loading, and compares the two runs block by block. In each case the audio system is prepared
// before the module is created or loaded, and the module before any audio is processed.
struct Expected
{
    double from, to;            // seconds in which the frames are judged
    std::vector<int> notes;     // sorted
};

struct Score
{
    LaneAudio lanes;
    std::vector<Expected> expected;
};

// Open string, fret 5 and fret 12 on each string alone, then an open strum 20 ms apart.
Score HexScore(int rate)
{
    std::array<std::vector<Pluck>, 6> plucks;
    std::vector<Expected> expected;
    double t = 0.2;
    for (int s = 0; s < 6; ++s)
        for (int fret : { 0, 5, 12 })
        {
            const int note = kOpenStrings[s] + fret;
            plucks[size_t(s)].push_back({ t, note, 0.33, 0.0, 0.25 });
            // The window opens 0.1 s after the onset and closes at 0.3 s, well before the next
            // pluck at 0.45 s, so neither the attack nor the following note is judged.
            expected.push_back({ t + 0.1, t + 0.3, { note } });
            t += 0.45;
        }
    // The 18 single plucks start at 0.2 s and take 0.45 s each, so the strum begins at 8.3 s and
    // its last string sounds at 8.4 s. Its window, 8.6 to 9.1 s, therefore opens 0.2 s after the
    // last onset, and the audio runs on to 9.5 s.
    for (int s = 0; s < 6; ++s)
        plucks[size_t(s)].push_back({ t + 0.02 * s, kOpenStrings[s], 0.9, 0.0, 0.25 });
    expected.push_back({ t + 0.3, t + 0.8, { 40, 45, 50, 55, 59, 64 } });
    return { RenderLanes(plucks, rate, t + 1.2), expected };
}
}

TEST(HexGuitarEndToEnd, SlotOneHoldsOneVoicePerPluckedStringWithItsNote)
{
    for (const int rate : { 44100, 48000 })
    {
        SCOPED_TRACE(rate);
        StrandelInterface itf("Strandel HEX", "3.0.50", false, 0, {}, 0, {});
        itf.GetAudioSystem().Prepare(rate, 128);
        std::string error;
        itf.CreateModule(error, 1, "Strandel HEX", {}, false);
        auto holder = itf.GetEngine().GetPlayer(0)->GetPluginManager(1)->GetProcessor();
        auto* hex = dynamic_cast<HexGuitarProcessor*>(holder.get());
        ASSERT_NE(hex, nullptr) << error;
        HexGuitarModule& module = hex->Module();
        EXPECT_EQ(module.GetSampleRateHz(), rate);

        const Score score = HexScore(rate);
        juce::AudioBuffer<float> input(8, 128);
        StereoBlock output {};
        juce::MidiBuffer midi;
        std::vector<int> judged(score.expected.size(), 0), right(score.expected.size(), 0);
        for (size_t start = 0; start + 128 <= score.lanes[0].size(); start += 128)
        {
            // Only channels 0 to 5 carry strings. Clearing the buffer keeps the remaining two
            // silent in every block.
            input.clear();
            for (int s = 0; s < 6; ++s)
                input.copyFrom(s, 0, score.lanes[size_t(s)].data() + start, 128);
            output.count = 128;
            itf.GetAudioSystem().Process(input, output, midi, nullptr);
            // The time of the block's end, since the frame read below already includes this block.
            const double t = double(start + 128) / rate;
            const VoderirFrame& f = module.OutputFrame();
            ASSERT_LE(f.voices.LiveCount(), 6);
            for (size_t e = 0; e < score.expected.size(); ++e)
                if (t >= score.expected[e].from && t < score.expected[e].to)
                {
                    ++judged[e];
                    // Every pair of live voices must sit on different strings; a lone voice has no
                    // pair and passes.
                    bool onTheirStrings = true;
                    for (int v = 0; v < f.voices.LiveCount(); ++v)
                        for (int w = 0; w < v; ++w)
                            onTheirStrings &= module.StringOfVoice(v) != module.StringOfVoice(w);
                    // A block counts only if the notes match the whole expected list, so an extra
                    // or a lacking voice makes it wrong.
                    right[e] += NotesOf(&f) == score.expected[e].notes && onTheirStrings;
                }
        }
        EXPECT_TRUE(module.HasHexInput());
        for (size_t e = 0; e < score.expected.size(); ++e)
        {
            SCOPED_TRACE("notes from " + std::to_string(score.expected[e].from) + " s: "
                         + std::to_string(score.expected[e].notes.front()));
            ASSERT_GT(judged[e], 0);
            // One block in ten may be wrong. A window of 0.2 s at 44100 Hz spans about 69 blocks,
            // and 69 * 9 / 10 in integers asks for 62.
            EXPECT_GE(right[e], judged[e] * 9 / 10);
        }
    }
}

TEST(HexGuitarEndToEnd, InTheOrdinaryProgramItLoadsByNameAndShowsThatItHasNoStringLanes)
{
    // JUCE hands this type to the next processor constructed, so it has to be set before the
    // constructor runs. It is put back right after, so that later processors do not inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    St2AudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    auto& itf = processor.GetInterface();
    processor.prepareToPlay(44100, 128);
    std::string error;
    itf.CreateModule(error, 1, "Strandel HEX", {}, false);
    auto holder = itf.GetEngine().GetPlayer(0)->GetPluginManager(1)->GetProcessor();
    auto* hex = dynamic_cast<HexGuitarProcessor*>(holder.get());
    ASSERT_NE(hex, nullptr) << error;
    HexGuitarModule& module = hex->Module();

    const std::vector<float> tone = RenderPlucks({ { 0.05, 45, 0.5, 0.0, 0.3 } }, 44100, 0.5);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + 128 <= tone.size(); start += 128)
    {
        // processBlock works in place and may overwrite the buffer with output, so both channels
        // are filled again for every block.
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, tone.data() + start, 128);
        processor.processBlock(buffer, midi);
        EXPECT_EQ(module.OutputFrame().voices.LiveCount(), 0);
        EXPECT_FALSE(module.HasHexInput());
    }
    EXPECT_EQ(itf.GetEngine().GetPlayer(0)->GetFrame().voices.LiveCount(), 0);

    CanvasHostAPI host;
    RecordingPageStack pages(host);
    ModuleAPI& canvas = module.GetAPI();
    // Emptying the draw list first makes sure that the sprites searched below come from this one
    // DrawControls call.
    canvas.ClearDrawList();
    module.DrawControls(Sprite(400, 300), *std::make_unique<MouseState>(), pages);
    bool shown = false;
    // The null check matters: without it, a sprite with no texture would match a notice texture
    // that was never made.
    for (const Sprite& s : canvas.GetDrawList())
        shown |= s.texture != nullptr && s.texture == module.GetNoInputTexture();
    EXPECT_TRUE(shown);
    ASSERT_NE(module.GetNoInputTexture(), nullptr);
    EXPECT_TRUE(module.GetNoInputTexture()->GetList(0).FindText("No HEX input!"));
}

TEST(HexGuitarEndToEnd, ASavedRackReopensWithTheHexaphonicTrackerThatTracksTheSame)
{
    // Runs the same audio through whichever interface it is given and returns the notes of each
    // block, so two runs can be compared directly.
    const auto track = [](StrandelInterface& itf) {
        auto holder = itf.GetEngine().GetPlayer(0)->GetPluginManager(1)->GetProcessor();
        auto* hex = dynamic_cast<HexGuitarProcessor*>(holder.get());
        // An ASSERT macro returns without a value and would not compile in a lambda that returns
        // one, hence the EXPECT followed by an explicit empty result.
        EXPECT_NE(hex, nullptr);
        if (hex == nullptr)
            return std::vector<std::vector<int>> {};
        std::array<std::vector<Pluck>, 6> plucks;
        plucks[2].push_back({ 0.05, 55, 0.3, 0.0, 0.25 });
        const LaneAudio lanes = RenderLanes(plucks, 44100, 0.5);
        juce::AudioBuffer<float> input(6, 128);
        StereoBlock output {};
        juce::MidiBuffer midi;
        std::vector<std::vector<int>> notes;
        for (size_t start = 0; start + 128 <= lanes[0].size(); start += 128)
        {
            for (int s = 0; s < 6; ++s)
                input.copyFrom(s, 0, lanes[size_t(s)].data() + start, 128);
            output.count = 128;
            itf.GetAudioSystem().Process(input, output, midi, nullptr);
            notes.push_back(NotesOf(&hex->Module().OutputFrame()));
        }
        return notes;
    };
    juce::MemoryBlock saved;
    // Both results live outside the block below, which destroys the first interface before the
    // second is built.
    std::vector<std::vector<int>> before;
    {
        StrandelInterface itf("Strandel HEX", "3.0.50", false, 0, {}, 0, {});
        itf.GetAudioSystem().Prepare(44100, 128);
        std::string error;
        itf.CreateModule(error, 1, "Strandel HEX", {}, false);
        VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);
        // The layout refers to the module by its slot's hostId, so this entry can only be made
        // once CreateModule has filled slot 1.
        player.GetLayout().InsertChild(0).SetValue(player.GetSlotInfo(1)->hostId.load());
        before = track(itf);
        ASSERT_TRUE(itf.SavePatchToState("Hex Song", saved));
    }
    StrandelInterface reopened("Strandel HEX", "3.0.50", false, 0, {}, 0, {});
    reopened.GetAudioSystem().Prepare(44100, 128);
    std::string error;
    // No module is created by hand here; the tracker in slot 1 has to come out of the saved patch.
    ASSERT_TRUE(reopened.LoadDAWPatch(saved.getData(), saved.getSize(), error)) << error;
    const auto after = track(reopened);
    EXPECT_EQ(after, before);
    // Two runs that found nothing would also be equal, so at least one block must hold exactly the
    // plucked note.
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const auto& n) { return n == std::vector<int> { 55 }; }));
}
