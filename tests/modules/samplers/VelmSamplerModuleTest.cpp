// The instrument-description sampler: its layers and zone choice over test-written SFZ and EXS24
// sources, and its audio step (release, removal, output replacing the input, voice states,
// allocation, hostile frames).
#include "VelmSamplerFixture.h"

#include "modules/samplers/VelmSamplerProcessor.h"
#include "support/AllocationCounter.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velm_tests;

namespace
{
using CentreList = std::vector<int>;

// A module over kit.sfz (groups Pair: 40, 48; Wide: 36, 50, 59, 60; Dup: 45; Dup: 55; A: 52) and
// strings.EXS, with the description's layers.
struct VelmZoneRig
{
    // Declared before the rig, so the rig and its module are destroyed first, while the folder
    // object still exists.
    SourceFolder folder;
    VelmRig rig;

    VelmZoneRig()
    {
        folder.WriteSfz("kit.sfz", { { "Pair", { 40, 48 } }, { "Wide", { 36, 50, 59, 60 } }, { "Dup", { 45 } },
                                     { "Dup", { 55 } }, { "A", { 52 } } });
        folder.WriteExs("strings.EXS");
    }

    // Each call rewrites the same description file and replaces the module, so a reference
    // returned by an earlier call dangles afterwards. Take what you need from it before calling
    // again.
    VelmSamplerModule& Make(const std::string& layers)
    {
        return rig.Make(folder.WriteDescription("test.instrument", "source : \"kit.sfz\"\nsource : \"strings.EXS\"\n" + layers));
    }
};
} // namespace

TEST(VelmSamplerZones, NoteRangeKeepsTheCentresInsideAndTheNearestCentreBelowTenSemitonesPlays)
{
    VelmZoneRig z;
    // The upper end of a range is exclusive, both for the key centres a layer keeps and for the
    // notes it answers: 59 is in, 60 is not.
    const auto& wide = z.Make("W : Layer {\npitch : 36..60\nstrike : 0..128\nprogram : Wide\n}\n");
    ASSERT_TRUE(wide.DescriptionRead());
    ASSERT_EQ(wide.Layers().size(), 1u);
    ASSERT_EQ(wide.Layers()[0].regions.size(), 3u); // 36, 50, 59; 60 is outside
    EXPECT_EQ(wide.Layers()[0].regions[2].keyCentre, 59);
    EXPECT_EQ(z.rig.Centres(59), CentreList { 59 });
    EXPECT_EQ(z.rig.Centres(60), CentreList {}); // the note is outside the layer

    z.Make("P : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : Pair\n}\n");
    // 44 is 4 semitones from both 40 and 48, and 40 comes first in the group.
    EXPECT_EQ(z.rig.Centres(44), CentreList { 40 }); // equal distances: the earlier region
    // 57 - 48 = 9, the largest distance that still plays.
    EXPECT_EQ(z.rig.Centres(57), CentreList { 48 });
    EXPECT_EQ(z.rig.Centres(58), CentreList {}); // a distance of 10 is not below 10
    // The limit is the same below the lowest centre: 40 - 30 = 10 gives nothing, while 31 is 9
    // away and plays.
    EXPECT_EQ(z.rig.Centres(30), CentreList {});
    EXPECT_EQ(z.rig.Centres(31), CentreList { 40 });
}

TEST(VelmSamplerZones, StrikeArticulationAndLayersTogether)
{
    VelmZoneRig z;
    // The two layers differ in their upper strike bound only. 127 lies outside 100..127 but inside
    // 100..128, so the hardest strike tells them apart.
    z.Make("Open : Layer {\npitch : 0..128\nstrike : 100..127\nprogram : A\n}\n"
           "Closed : Layer {\npitch : 0..128\nstrike : 100..128\nprogram : Pair\n}\n");
    EXPECT_EQ(z.rig.Centres(50, 127.0f), CentreList { 48 });
    EXPECT_EQ(z.rig.Centres(50, 500.0f), CentreList { 48 }); // the strike counts as at most 127
    // Both layers fit, and the regions come in the order of the layers: 52 from Open, then 48 from
    // Closed, the Pair centre nearest to 50.
    EXPECT_EQ(z.rig.Centres(50, 126.9f), (CentreList { 52, 48 }));
    EXPECT_EQ(z.rig.Centres(50, 99.0f), CentreList {});
    // A NaN strike has to fall outside every range, which depends on how the bounds are compared,
    // since each ordered comparison with NaN is false.
    EXPECT_EQ(z.rig.Centres(50, std::nanf("")), CentreList {});

    // Both layers name the same program, so only the articulation can separate them. A legato
    // voice gets one 52, not two, and a voice that is not legato gets neither layer.
    z.Make("L : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : A\narticulation : legato\n}\n"
           "S : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : A\narticulation : staccato\n}\n");
    EXPECT_EQ(z.rig.Centres(50, 100.0f, true), CentreList { 52 });
    EXPECT_EQ(z.rig.Centres(50, 100.0f, false), CentreList {});

    // Nine layers that all fit: a voice plays the first eight.
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += "L : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : A\n}\n";
    z.Make(nine);
    EXPECT_EQ(z.rig.Centres(50).size(), 8u);
}

TEST(VelmSamplerZones, ProgramsSourcesAndBrokenEntries)
{
    VelmZoneRig z;
    const auto& m = z.Make("None : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : Missing\n}\n"
                           "Dup : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : Dup\n}\n"
                           "Exs : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : \"Strings\"\n}\n"
                           "Bad : Layer {\npitch : 0..128 @\n}\n");
    ASSERT_EQ(m.Layers().size(), 3u); // the broken block added none
    EXPECT_TRUE(m.Layers()[0].regions.empty());
    // A program that no source has leaves its layer in place without regions, so the layers after
    // it keep their indices.
    ASSERT_EQ(m.Layers()[1].regions.size(), 1u);
    EXPECT_EQ(m.Layers()[1].regions[0].keyCentre, 55); // the later of two equal labels
    ASSERT_EQ(m.Layers()[2].regions.size(), 1u);        // ".EXS" read as EXS24
    EXPECT_EQ(m.Layers()[2].regions[0].keyCentre, 60);
    EXPECT_NE(m.Layers()[2].regions[0].left, nullptr);

    // After a source that fails, later ones are not read: the layer finds no group.
    const auto& failed = z.rig.Make(z.folder.WriteDescription(
        "failed.instrument", "source : \"missing.sfz\"\nsource : \"kit.sfz\"\nP : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : Pair\n}\n"));
    // The read counts as failed, yet the layer block itself was parsed and is still listed, only
    // without regions.
    EXPECT_FALSE(failed.DescriptionRead());
    ASSERT_EQ(failed.Layers().size(), 1u);
    EXPECT_TRUE(failed.Layers()[0].regions.empty());

    // A description that is missing, a folder, or has the wrong header gives no layers.
    for (const std::string& path : { z.folder.Path("none.instrument"), z.folder.Path(""), std::string("relative.instrument") })
        EXPECT_TRUE(z.rig.Make(path).Layers().empty()) << path;
    // The body names a valid source, but the word after the colon is Layers where the other
    // descriptions have Instrument, and that alone is enough to yield no layers.
    WriteText(z.folder.Path("header.instrument"), "Test : Layers { source : \"kit.sfz\" }");
    EXPECT_TRUE(z.rig.Make(z.folder.Path("header.instrument")).Layers().empty());
}

namespace
{
// One layer over the A3 tone at key centre 57; "Lost" names a region whose sample is missing.
struct VelmPlayRig
{
    SourceFolder folder;
    VelmRig rig;

    VelmPlayRig()
    {
        folder.WriteSfz("play.sfz", { { "Tone", { 57 } } });
        // The SFZ text itself is sound; only the none.wav it names was never written. The group
        // and its region therefore still exist, which the silent-voice test relies on.
        folder.WriteSfz("lost.sfz", { { "Lost", { 57 } } }, "none.wav");
        rig.Make(folder.WriteDescription("play.instrument",
                                         "source : \"play.sfz\"\nsource : \"lost.sfz\"\n"
                                         "T : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : Tone\n}\n"));
    }
};
} // namespace

TEST(VelmSamplerPlayback, NotesSoundAtTheirPitchAndReplaceTheInput)
{
    VelmPlayRig p;
    // A constant 0.5 goes in on each block, so any input leaking through to the output would make
    // the level nonzero.
    EXPECT_EQ(sfz_tests::Rms(p.rig.Run(4, 0.5f)), 0.0); // no voice: the input is replaced by silence
    p.rig.Start(3001, 52.0f);
    const auto out = p.rig.Run(60, 0.5f);
    EXPECT_GT(sfz_tests::Rms(out, 1024), 0.05);
    // Note 52 is 5 semitones under the key centre 57, so the tone must be played at 2^(-5/12),
    // about 0.75 times its own rate. The check allows 5 cents of error.
    EXPECT_NEAR(sfz_tests::Cents(sfz_tests::ZeroCrossingHz(out, 1024, 44100), sfz_tests::NoteHz(52)), 0.0, 5.0);

    // Regions without data keep the voice silent.
    VelmPlayRig lost;
    lost.rig.Make(lost.folder.WriteDescription("lost.instrument",
                                               "source : \"lost.sfz\"\nL : Layer {\npitch : 0..128\nstrike : 0..128\nprogram : Lost\n}\n"));
    ASSERT_EQ(lost.rig.module->Layers()[0].regions.size(), 1u);
    EXPECT_EQ(lost.rig.module->Layers()[0].regions[0].left, nullptr);
    lost.rig.Start(3001, 57.0f);
    EXPECT_EQ(sfz_tests::Rms(lost.rig.Run(10, 0.5f)), 0.0);
    // The voice still takes a state and keeps its region, so a region without data is silent but
    // not skipped.
    EXPECT_EQ(lost.rig.module->SoundingVoices(), 1);
    EXPECT_EQ(lost.rig.module->FindVoiceState(3001)->regionCount, 1);
}

TEST(VelmSamplerPlayback, AReleasedStateDecaysPerBlockAndIsRemovedBelowTheThreshold)
{
    VelmPlayRig p;
    p.rig.Start(3001, 57.0f, 127.0f);
    p.rig.Run(5);
    // Taking the voice out of the frame is the only release signal: the module notices in the next
    // block that the id is gone.
    p.rig.End(3001);
    p.rig.Run(1);
    ASSERT_NE(p.rig.module->FindVoiceState(3001), nullptr);
    EXPECT_TRUE(p.rig.module->FindVoiceState(3001)->released);
    // The state decays already in the block that finds the voice missing: 127 x 0.9996^128 is
    // about 120.66.
    EXPECT_NEAR(p.rig.module->FindVoiceState(3001)->level, 127.0 * std::pow(0.9996, 128.0), 1e-9);
    // 127 x 0.9996^(128 k) < 1e-6 first at k = 365.
    p.rig.Run(363);
    // 1 + 363 = 364 blocks of decay so far, one short of the removal.
    EXPECT_NE(p.rig.module->FindVoiceState(3001), nullptr);
    p.rig.Run(1);
    EXPECT_EQ(p.rig.module->FindVoiceState(3001), nullptr);
    EXPECT_EQ(p.rig.module->SoundingVoices(), 0);
}

TEST(VelmSamplerPlayback, ASixtyFifthVoiceTakesTheQuietestReleasedState)
{
    VelmPlayRig many;
    // Four batches of 16 voices with ids 5000 to 5063 and strikes 20 to 83. Clearing the frame
    // after each block leaves that batch's states to decay, so the batches add up to 64 states
    // though a frame never holds more than 16 of these voices.
    for (int k = 0; k < 4; ++k)
    {
        for (int i = 0; i < 16; ++i)
            many.rig.Start(5000 + 16 * k + i, 45.0f + float(i), 20.0f + float(k * 16 + i));
        many.rig.Run(1);
        many.rig.frame.voices.Clear();
    }
    // The last batch was cleared after its only block, so it takes one more block for the module
    // to see those voices as released.
    many.rig.Run(1);
    EXPECT_EQ(many.rig.module->SoundingVoices(), 64);
    many.rig.Start(6000, 50.0f);
    many.rig.Run(1);
    EXPECT_EQ(many.rig.module->SoundingVoices(), 64);
    EXPECT_NE(many.rig.module->FindVoiceState(6000), nullptr);
    EXPECT_EQ(many.rig.module->FindVoiceState(5000), nullptr); // strike 20: the quietest
    // 5001 was struck at 21, just above 5000, and decayed for as many blocks; its survival shows
    // that exactly the quietest state was taken.
    EXPECT_NE(many.rig.module->FindVoiceState(5001), nullptr);
    // With every state held, a new voice gets none and the others play on.
    many.rig.frame.voices.Clear();
    for (int i = 0; i < 16; ++i)
        many.rig.Start(7000 + i, 50.0f);
    many.rig.Run(1);
    EXPECT_EQ(many.rig.module->SoundingVoices(), 64);
}

TEST(VelmSamplerPlayback, NoAllocationAfterTheFirstBlock)
{
    VelmPlayRig p;
    for (int i = 0; i < 8; ++i)
        p.rig.Start(3001 + i, 45.0f + 2.0f * float(i));
    // The first block runs outside the watch, so whatever the module sets up on first use is not
    // counted.
    p.rig.Run(1);
    long allocations = 0, frees = 0, locks = 0;
    for (int b = 0; b < 400; ++b)
    {
        // The run covers a release, a new note at block 20 and the removal. A level of 100 needs
        // 360 blocks of decay to fall below 1e-6, so the states released at block 10 go at about
        // block 369, within the 400.
        if (b == 10)
            p.rig.frame.voices.Clear();
        if (b == 20)
            p.rig.Start(4001, 50.0f);
        p.rig.audio.AsStereo()->count = 128;
        // Constructed after the frame has been edited, so only the two module calls are counted
        // and not the test's own Clear and Start.
        allocation_counter::ScopedAllocationWatch watch;
        p.rig.module->ProcessFrame(&p.rig.frame);
        p.rig.module->ProcessAudio(p.rig.audio, &p.rig.frame);
        allocations += watch.Count();
        frees += watch.Frees();
        locks += watch.Locks() + watch.Waits();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(locks, 0);
}

TEST(VelmSamplerPlayback, HostileFramesAndInputsLeaveFiniteOutput)
{
    VelmPlayRig p;
    const float nan = std::nanf(""), inf = INFINITY;
    const float pitches[] = { nan, inf, -inf, 1e30f, 57.0f, 5.0f, 127.6f, 1e-40f };
    for (int k = 0; k < 40; ++k)
    {
        p.rig.frame.voices.Clear();
        for (int i = 0; i < VoderirFrame::maxVoices; ++i)
        {
            // The ids run through four sets of 16 before they repeat, so voices keep vanishing and
            // returning while their old states may still be decaying.
            auto& v = p.rig.Start(7000 + (k % 4) * 16 + i, 57.0f, i % 3 == 0 ? nan : (i % 3 == 1 ? inf : 1e-40f));
            // Set after Start, which rounds its pitch argument to an int: converting a NaN, an
            // infinity or 1e30 there would be undefined behaviour in the test itself. Adding k
            // moves each pitch through every slot over eight blocks.
            v.SetPitch(pitches[(i + k) % 8]);
            v.note = i % 2 == 0 ? 57 : 2000000000;
        }
        // On even blocks the frame claims 1000 voices though only maxVoices were added, so the
        // module must bound the count itself before it walks the array.
        p.rig.frame.voices.numVoices = k % 2 == 0 ? 1000 : 16;
        for (float x : p.rig.Run(1, k % 2 == 0 ? nan : 1e-39f))
            ASSERT_TRUE(std::isfinite(x));
    }
    p.rig.frame.voices.Clear();
    p.rig.Run(1);
    EXPECT_LE(p.rig.module->SoundingVoices(), VelmSamplerModule::kVoiceStates);
}

TEST(VelmSamplerPanel, ShowsTheDescriptionsPathAndKeepsNoState)
{
    SourceFolder folder;
    // An empty body has neither source nor layer; the panel has only the path to show.
    const std::string path = folder.WriteDescription("panel.instrument", "");
    SamplerHost host;
    juce::AudioFormatManager formats;
    RegisterAudioFormats(formats);
    VelmSamplerProcessor processor(host, 0, juce::String(path), formats);
    EXPECT_EQ(processor.GetName(), path);
    PanelDriver driver(processor, Sprite(400, 300));
    driver.Frame();
    EXPECT_EQ(driver.Count(path), 1);
    EXPECT_EQ(processor.Module().Apperance().width, 4.0f);
    ByteBuffer writer;
    // Save both returns false and leaves the writer empty, so a caller that ignores the result
    // still stores nothing.
    EXPECT_FALSE(processor.Module().Save(writer, nullptr));
    EXPECT_EQ(writer.GetLength(), 0);
}
