// The factory patches as a first start unpacks them into the patch folder, loaded from there as the
// browser loads them: each holds a tracker and the patch settings panel and plays what is played
// into it.
#include "StandaloneProgram.h"

#include "app/StrandelInterface.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/BowedStrings.h"
#include "support/PluckedStrings.h"
#include "tracker/modules/BaseTrackerProcessors.h"
#include "tracker/modules/HexGuitarProcessor.h"
#include "ui/FactoryContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace factory_patches
{
using namespace standalone_program;

constexpr int kTrackerSlot = 1, kKeyboardSlot = 33, kPatchSettingsSlot = 34;

juce::File FactoryPatch(StrandelInterface& itf, const char* group, const char* name)
{
    UnpackFactoryContent(itf.GetPatchesFolder());
    return itf.GetPatchesFolder().getChildFile("Factory").getChildFile(group).getChildFile(juce::String(name) + ".patch");
}

bool Holds(VoderirPlayer& player, int slot) { return player.GetSlotInfo(slot)->hostId.load() != 0; }

// Notes one after another, each held kHeld seconds, with a gap of silence after it.
constexpr double kFirst = 0.3, kHeld = 0.9, kGap = 0.4;
double Onset(size_t i) { return kFirst + double(i) * (kHeld + kGap); }

TEST(FactoryPatches, EveryOneHoldsATrackerTheKeyboardAndThePatchSettingsPanel)
{
    StandaloneProgram program(44100, 128);
    UnpackFactoryContent(program.Interface().GetPatchesFolder());
    const auto patches = program.Interface().GetPatchesFolder().getChildFile("Factory").findChildFiles(
        juce::File::findFiles, true, "*.patch");
    ASSERT_GE(patches.size(), 9);
    for (const juce::File& patch : patches)
    {
        SCOPED_TRACE(patch.getFileName().toStdString());
        std::string error;
        ASSERT_TRUE(program.Interface().LoadPatch(patch.getFullPathName().toStdString(), error)) << error;
        EXPECT_EQ(error, "");
        for (const int slot : { kTrackerSlot, kKeyboardSlot, kPatchSettingsSlot })
            EXPECT_TRUE(Holds(program.Player(), slot)) << "slot " << slot;
        // The tracker leads the layout, the chain follows it.
        const RackLayoutNode& root = program.Player().GetLayout();
        ASSERT_GE(root.GetNumChildren(), 2);
        EXPECT_EQ(root.GetChild(0)->GetValue(), program.Player().GetSlotInfo(kTrackerSlot)->hostId.load());
    }
}

// A plucked guitar line into each guitar patch: the output sounds at the note played (an octave
// lower for "Octave Down") for most notes.
TEST(FactoryPatches, TheGuitarPatchesPlayTheNotesPlayed)
{
    struct Case
    {
        const char *group, *name;
        int shift; // semitones from the note played to the note heard
    };
    const Case cases[] = {
        { "Guitars", "Clean Strings", 0 }, { "Guitars", "Octave Down", -12 }, { "Synths", "Mono Lead", 0 },
        { "Synths", "Frozen Pad", 0 },     { "Keys", "FM Keys", 0 },
    };
    const std::vector<int> line { 45, 52, 57, 64 };
    std::vector<Pluck> plucks;
    for (size_t i = 0; i < line.size(); ++i)
        plucks.push_back({ Onset(i), line[i], kHeld, 0.0, 0.3 });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandaloneProgram program(44100, 128);
        std::string error;
        ASSERT_TRUE(program.Interface().LoadPatch(FactoryPatch(program.Interface(), c.group, c.name).getFullPathName().toStdString(), error)) << error;
        program.Play(RenderPlucks(plucks, program.rate, Onset(line.size())));
        int inTune = 0;
        for (size_t i = 0; i < line.size(); ++i)
        {
            const double hz = NoteHz(line[i] + c.shift);
            const auto held = program.Left(Onset(i) + 0.25, Onset(i) + kHeld);
            const double heard = program.PitchOf(Onset(i) + 0.25, Onset(i) + kHeld, hz);
            const bool sounding = Peak(held.data(), held.size()) > 1e-3;
            inTune += sounding && std::abs(Cents(heard, hz)) < 30.0;
        }
        EXPECT_GE(inTune, 3) << "of " << line.size() << " notes";
    }
}

// The bass, cello and violin trackers' patches: slot 1 holds the patch's tracker, and its frames
// hold the note played through most of each note, as the trackers' own tests accept.
TEST(FactoryPatches, TheTrackerPatchesTrackTheirInstruments)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        bool bowed;
    };
    const Case cases[] = {
        { "Grumbel 2 Bass", { 28, 33, 38, 43, 48 }, false },
        { "Corvane Strings", { 36, 43, 50, 57, 62 }, true },
        { "Tessaly Strings", { 55, 62, 69, 76, 81 }, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandaloneProgram program(44100, 128);
        std::string error;
        ASSERT_TRUE(program.Interface().LoadPatch(FactoryPatch(program.Interface(), "Strings", c.name).getFullPathName().toStdString(), error)) << error;
        auto* tracker = program.Slot<BaseTrackerProcessor>(kTrackerSlot);
        ASSERT_NE(tracker, nullptr);

        std::vector<float> audio;
        if (c.bowed)
        {
            std::vector<BowedNote> bowed;
            for (size_t i = 0; i < c.notes.size(); ++i)
                bowed.push_back({ Onset(i), c.notes[i], kHeld });
            audio = RenderBowedNotes(bowed, program.rate, Onset(c.notes.size()), 0.2);
        }
        else
        {
            std::vector<Pluck> plucks;
            for (size_t i = 0; i < c.notes.size(); ++i)
                plucks.push_back({ Onset(i), c.notes[i], kHeld, 0.0, 0.3 });
            audio = RenderPlucks(plucks, program.rate, Onset(c.notes.size()));
        }
        std::vector<int> judged(c.notes.size(), 0), right(c.notes.size(), 0);
        program.Play(audio, [&](double t) {
            const VoderirFrame& f = tracker->Module().Stage().Output();
            for (size_t i = 0; i < c.notes.size(); ++i)
                if (t > Onset(i) + 0.12 && t < Onset(i) + kHeld - 0.05)
                {
                    ++judged[i];
                    bool held = false;
                    for (int v = 0; v < f.voices.LiveCount(); ++v)
                        held = held || std::lround(f.voices.voices[v].Pitch()) == c.notes[i];
                    right[i] += held;
                }
        });
        for (size_t i = 0; i < c.notes.size(); ++i)
        {
            ASSERT_GT(judged[i], 0);
            EXPECT_GE(right[i], judged[i] * 8 / 10) << "note " << c.notes[i];
        }
    }
}

// The hexaphonic tracker's patch in the ordinary program: with six strings on their own input
// channels (of eight) it holds all six notes of a strum; with three to five channels there are no
// string lanes, so it tracks nothing.
TEST(FactoryPatches, TheHexPatchTracksSixStringsFromSixChannelsOrMoreOnly)
{
    constexpr int kOpen[6] = { 40, 45, 50, 55, 59, 64 };
    constexpr int kRate = 44100, kBlock = 128;
    std::array<std::vector<float>, 6> lanes;
    for (int s = 0; s < 6; ++s)
        lanes[size_t(s)] = RenderPlucks({ { 0.2 + 0.02 * s, kOpen[s], 1.2, 0.0, 0.25 } }, kRate, 1.6, -80.0, unsigned(s + 1));

    for (const int channels : { 8, 6, 5, 3 })
    {
        SCOPED_TRACE(std::to_string(channels) + " input channels");
        StrandelInterface itf("Strandel 3", "3.0.50", false, 0, {}, 0, {});
        itf.GetAudioSystem().Prepare(kRate, kBlock);
        std::string error;
        ASSERT_TRUE(itf.LoadPatch(FactoryPatch(itf, "Strings", "Strandel HEX").getFullPathName().toStdString(), error)) << error;
        auto holder = itf.GetEngine().GetPlayer(0)->GetPluginManager(kTrackerSlot)->GetProcessor();
        auto* hex = dynamic_cast<HexGuitarProcessor*>(holder.get());
        ASSERT_NE(hex, nullptr);

        juce::AudioBuffer<float> input(channels, kBlock);
        StereoBlock output {};
        juce::MidiBuffer midi;
        int strumFrames = 0, allSix = 0, mostVoices = 0;
        for (size_t start = 0; start + kBlock <= lanes[0].size(); start += kBlock)
        {
            input.clear();
            for (int s = 0; s < std::min(channels, 6); ++s)
                input.copyFrom(s, 0, lanes[size_t(s)].data() + start, kBlock);
            output.count = kBlock;
            itf.GetAudioSystem().Process(input, output, midi, nullptr);
            const double t = double(start + kBlock) / kRate;
            const VoderirFrame& f = hex->Module().OutputFrame();
            mostVoices = std::max(mostVoices, f.voices.LiveCount());
            if (t > 0.6 && t < 1.2)
            {
                std::vector<int> notes;
                for (int v = 0; v < f.voices.LiveCount(); ++v)
                    notes.push_back(f.voices.voices[v].note);
                std::sort(notes.begin(), notes.end());
                ++strumFrames;
                allSix += notes == std::vector<int>(std::begin(kOpen), std::end(kOpen));
            }
        }
        if (channels >= 6)
        {
            EXPECT_TRUE(hex->Module().HasHexInput());
            EXPECT_GE(allSix, strumFrames * 9 / 10);
        }
        else
        {
            EXPECT_FALSE(hex->Module().HasHexInput());
            EXPECT_EQ(mostVoices, 0);
        }
    }
}
} // namespace factory_patches
