// The SFZ sampler module: construction from its instrument, the region a voice plays, and the
// audio step (gain, glide, guard, release, group changes, voice states running out).
#include "ConsolidatedFixture.h"
#include "app/UserDataFolder.h"
#include "SFZSamplerRig.h"
#include "modules/samplers/formats/SFZInstrument.h"

#include "modules/synths/SynthTestRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace sfz_sampler_module_test
{
using sfz_tests::Cents;
using sfz_tests::NoteHz;

using namespace sfz_tests;

namespace
{
// Drops the first 1024 samples, eight blocks, so the start of a note does not blur the peak; out
// has to be longer than that. The search covers 10% either side of near, a little under two
// semitones.
double Peak(const std::vector<float>& out, double near)
{
    return synth_tests::PeakFrequency(std::vector<float>(out.begin() + 1024, out.end()), 44100, near * 0.9, near * 1.1);
}

// Accepts null, so a module without a label texture fails the expectation instead of crashing the
// test.
bool HasTag(const SecretTexture* t)
{
    return t != nullptr && t->ContainsText("SAMPLER IS UNDER CONSTRUCTION!");
}
} // namespace

// Neither file counts as an error: there are no groups and no host message, the label is still
// drawn, and a held voice gives exact zeros.
TEST(SFZSamplerConstruction, NoInstrumentOrAnEXSFileGivesASilentModuleWithItsLabel)
{
    ScratchFolder folder;
    WriteText(folder.Path("Some.exs"), "not read by this module");
    for (const std::string file : { std::string(), folder.Path("Some.exs") })
    {
        SCOPED_TRACE(file);
        SamplerRig rig;
        SFZSamplerModule& m = rig.Make(file);
        EXPECT_TRUE(m.InstrumentGroups().empty());
        EXPECT_TRUE(rig.host.messages.empty());
        EXPECT_TRUE(HasTag(static_cast<SecretTexture*>(m.LabelTexture())));
        rig.Start(3001, 60.0f);
        EXPECT_EQ(Rms(rig.Run(4)), 0.0);
    }
}

TEST(SFZSamplerConstruction, AnInstrumentThatGivesNothingIsReported)
{
    ScratchFolder folder;
    // A directory with an instrument's name has to be reported like a missing file.
    juce::File(folder.Path("Folder.sfz")).createDirectory();
    WriteText(folder.Path("Binary.sfz"), std::string("\x01\x02\xff binary", 10));
    WriteText(folder.Path("Empty.caf"), "caff");
    {
        // The inner scope closes the stream, so all its bytes are on disk before a module opens
        // the file. The loop stops only once the total has passed maxTextBytes, which puts the
        // file just over the limit.
        juce::FileOutputStream big(juce::File(folder.Path("Big.sfz")));
        const std::string line = "<region> sample=a.wav\n";
        for (size_t written = 0; written <= sfz::maxTextBytes; written += line.size())
            big.write(line.data(), line.size());
    }
    const std::pair<const char*, const char*> cases[] = {
        { "Missing.sfz", "it was not found" },   { "Folder.sfz", "it was not found" },
        { "Big.sfz", "it is larger than 32 MB" }, { "Binary.sfz", "it is no SFZ instrument" },
        { "Empty.caf", "no regions were found for it" },
    };
    for (const auto& [name, why] : cases)
    {
        SamplerRig rig;
        SFZSamplerModule& m = rig.Make(folder.Path(name));
        EXPECT_EQ(m.LayerGroup(0), nullptr) << name;
        // Comparing the whole list also shows that the user gets one message per failed
        // instrument; the reason goes to the log alone.
        EXPECT_EQ(rig.host.messages, std::vector<std::string> { "Error loading sampler" }) << name;
        ASSERT_FALSE(rig.host.logs.empty()) << name;
        EXPECT_EQ(rig.host.logs.back(), "Sampler " + folder.Path(name) + " not loaded: " + why);
    }
}

TEST(SFZSamplerConstruction, TheFirstGroupLoadsIntoLayerZeroAndAMissingSampleIsReported)
{
    KitFolder kit;
    SamplerRig rig;
    SFZSamplerModule& m = rig.Make(kit.kit);
    ASSERT_EQ(m.InstrumentGroups().size(), 2u);
    const auto group = m.LayerGroup(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->label, "Soft");
    EXPECT_EQ(m.LayerGroup(1), nullptr);
    for (const auto& r : group->regions)
    {
        EXPECT_NE(r.left, nullptr) << r.sample;
        // a2.wav and e4.wav are written at 22050 Hz, so 44100 here means that loading brings
        // samples to the host's rate.
        EXPECT_EQ(r.sampleRate, 44100.0f);
    }
    EXPECT_NE(group->regions[1].right, nullptr); // the stereo file
    EXPECT_EQ(group->regions[0].right, nullptr);
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_TRUE(HasTag(static_cast<SecretTexture*>(m.LabelTexture())));

    // Broken.sfz parses, but its only sample does not exist. Layer 0 then stays empty, and the
    // label and separator are left without their usual text.
    SamplerRig broken;
    SFZSamplerModule& b = broken.Make(kit.scratch.Path("Broken.sfz"));
    EXPECT_EQ(b.LayerGroup(0), nullptr);
    EXPECT_EQ(broken.host.messages, std::vector<std::string> { "Error loading sampler" });
    EXPECT_FALSE(HasTag(static_cast<SecretTexture*>(b.LabelTexture())));
    EXPECT_TRUE(static_cast<SecretTexture*>(b.SeparatorTexture())->IsEmpty());
}

TEST(SFZSamplerConstruction, IgnoredOpcodesGiveOneLogLineAndSamplePathsMatchIgnoringCase)
{
    KitFolder kit;
    // The first path differs from the file on disk in case only. amp_veltrack stands in both
    // regions and xfin_lovel in one, yet both names have to share a single log line.
    WriteText(kit.scratch.Path("Odd.sfz"), "<group> group_label=G\n<region> sample=SAMPLES/A3.WAV lokey=0 hikey=127"
                                           " lovel=1 hivel=127 pitch_keycenter=58 amp_veltrack=50 xfin_lovel=3\n"
                                           "<region> sample=samples/a3.wav lokey=0 hikey=127 lovel=1 hivel=127"
                                           " pitch_keycenter=58 amp_veltrack=20\n");
    SamplerRig rig;
    SFZSamplerModule& m = rig.Make(kit.scratch.Path("Odd.sfz"));
    int lines = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    for (const auto& l : rig.host.logs)
        if (l.rfind("SFZ Odd.sfz ignores: ", 0) == 0)
        {
            ++lines;
            EXPECT_NE(l.find("amp_veltrack"), std::string::npos);
            EXPECT_NE(l.find("xfin_lovel"), std::string::npos);
        }
    EXPECT_EQ(lines, 1);
    ASSERT_NE(m.LayerGroup(0), nullptr);
    EXPECT_NE(m.LayerGroup(0)->regions[0].left, nullptr);
}

namespace
{
// Three layers over one instrument whose regions are chosen by ranges only (no audio needed).
struct ChoiceRig : SamplerRig
{
    KitFolder kit;
    ChoiceRig()
    {
        // The key ranges keep the cases apart: 50 to 70 has two key centres to pick from, 71 to 80
        // has key centre 0, and 81 to 90 covers only velocities 1 and 127. The second group
        // overlaps the first on keys 50 to 70 alone, at every velocity.
        WriteText(kit.scratch.Path("Choice.sfz"),
                  "<group> group_label=Low\n"
                  "<region> sample=samples/a3.wav lokey=50 hikey=70 lovel=1 hivel=60 pitch_keycenter=55\n"
                  "<region> sample=samples/a3.wav lokey=50 hikey=70 lovel=1 hivel=60 pitch_keycenter=65\n"
                  "<region> sample=samples/a3.wav lokey=71 hikey=80 lovel=1 hivel=127 pitch_keycenter=0\n"
                  "<region> sample=samples/a3.wav lokey=81 hikey=90 lovel=1 hivel=1 pitch_keycenter=85\n"
                  "<region> sample=samples/a3.wav lokey=81 hikey=90 lovel=127 hivel=127 pitch_keycenter=89\n"
                  "<group> group_label=High\n"
                  "<region> sample=samples/a3.wav lokey=50 hikey=70 lovel=1 hivel=127 pitch_keycenter=61\n");
        // Make puts the first group in layer 0, the next line puts the second in layer 1, and
        // layer 2 stays empty. The check is an EXPECT because gtest's ASSERT macros cannot be used
        // in a constructor.
        Make(kit.scratch.Path("Choice.sfz"));
        EXPECT_TRUE(module->LoadGroup(1, 1, 44100));
    }
    // The chosen region's key centre and layer; 0 and -1 for none.
    std::pair<int, int> Choose(int note, float strike, float brightness = 0.5f)
    {
        // The voice goes straight to ChooseRegion without a frame or an audio block, so only the
        // choice is tested. r starts as null and stays so when nothing matches.
        VoderirFrame::Voice v(1, note, strike, float(note), false, 0);
        v.SetBrightness(brightness);
        const SFZRegionInfo* r = nullptr;
        const int layer = module->ChooseRegion(v, r);
        return { r != nullptr ? r->keyCentre : 0, layer };
    }
};
} // namespace

TEST(SFZSamplerChoice, RegionsComeFromTheLowestLayerThatMatchesNoteAndStrike)
{
    ChoiceRig rig;
    struct Case
    {
        const char* name;
        int note;
        float strike;
        int keyCentre, layer;
    };
    // Note 60 is 5 away from both 55 and 65, so list order decides. Note 88 at strike 50 fits
    // neither velocity 1 nor 127, and layer 1 has no such key; the fallback then takes centre 89,
    // at distance 1, over 85, at distance 3.
    const Case cases[] = {
        { "nearest key centre in layer 0", 57, 30, 55, 0 },
        { "equal distance: the first listed", 60, 30, 55, 0 },
        { "strike above layer 0's velocities: layer 1", 60, 100, 61, 1 },
        { "strike 0 counts as 1", 85, 0, 85, 0 },
        { "strike 1", 85, 1, 85, 0 },
        { "strike 200 counts as 127", 85, 200, 89, 0 },
        { "velocity missed everywhere: the nearest key centre", 88, 50, 89, 0 },
        { "key centre 0 is never played", 75, 30, 0, -1 },
        { "no key range holds the note", 30, 30, 0, -1 },
        { "a NaN strike counts as 1", 85, std::nanf(""), 85, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.Choose(c.note, c.strike), std::make_pair(c.keyCentre, c.layer));
    }
    // A layer's strike bound keeps lower strikes out of it.
    rig.module->Layer(0).strikeSelector->DoAction(5);
    // Without the bound this note and strike would play centre 55 in layer 0, as in the second
    // case above.
    EXPECT_EQ(rig.Choose(60, 30), std::make_pair(61, 1));
    // The bound is lifted first, so that the next result is due to the cleared layer alone.
    rig.module->Layer(0).strikeSelector->DoAction(0);
    rig.module->ClearLayer(0);
    EXPECT_EQ(rig.Choose(57, 30), std::make_pair(61, 1));
}

namespace
{
// The kit is a member, so its files are written before the constructor body loads them.
struct PlayRig : SamplerRig
{
    KitFolder kit;
    PlayRig() { Make(kit.kit); }
    // Publish copies the edited values to the ones used for processing; an edit without it would
    // not reach the next block.
    void Set(int parameter, double v)
    {
        host.Edit(parameter).SetValue(v);
        host.Publish();
    }
};
} // namespace

TEST(SFZSamplerPlayback, NotesSoundAtTheirPitchThroughRegionsWithOtherKeyCentres)
{
    PlayRig rig;
    // One note for each of the four regions, which differ in sample rate, channel count and bit
    // depth.
    for (float note : { 45.0f, 50.0f, 57.0f, 64.0f })
    {
        SCOPED_TRACE(note);
        // The previous note is only released and still fades under the new one. The notes lie at
        // least five semitones apart, so its tone falls outside the band that Peak searches.
        rig.frame.voices.Clear();
        rig.Start(4000 + int(note), note);
        const auto out = rig.Run(60);
        EXPECT_NEAR(Cents(Peak(out, NoteHz(note)), NoteHz(note)), 0.0, 5.0);
    }
}

TEST(SFZSamplerPlayback, GainAndGlideFollowTheirKnobs)
{
    PlayRig rig;
    rig.Start(3001, 57.0f);
    struct Case { double gain; double dB; };
    double reference = 0;
    // The 0.5 case has to come first, since it sets the reference for the others. The knob spans
    // 20 dB around its middle: 0.0 gives -10 dB and 1.0 gives +10 dB.
    for (const Case c : { Case { 0.5, 0.0 }, Case { 0.0, -10.0 }, Case { 1.0, 10.0 } })
    {
        rig.Set(SFZSamplerModule::kGain, c.gain);
        // Four blocks are skipped after each change, so the level is measured once the new gain
        // has settled.
        const double rms = Rms(rig.Run(20), 512);
        if (c.dB == 0.0)
            reference = rms;
        else
            EXPECT_NEAR(20.0 * std::log10(rms / reference), c.dB, 0.1) << c.gain;
    }
    rig.Set(SFZSamplerModule::kGain, 0.5);
    for (const auto [glide, semitones] : { std::pair { 0.0, -1.0 }, std::pair { 1.0, 1.0 } })
    {
        // One block without voices lets the module see the old note end before the next one starts
        // under a new id.
        rig.frame.voices.Clear();
        rig.Run(1);
        rig.Set(SFZSamplerModule::kGlide, glide);
        rig.Start(3100 + int(glide), 57.0f);
        const auto out = rig.Run(60);
        EXPECT_NEAR(Cents(Peak(out, NoteHz(57.0 + semitones)), NoteHz(57.0 + semitones)), 0.0, 5.0) << glide;
    }
}

TEST(SFZSamplerPlayback, AReleasedVoiceFadesAndItsStateIsErasedAtTheExpectedBlock)
{
    PlayRig rig;
    // Start also uses the strike as the voice's level, so the block count below depends on it: at
    // the default strike of 100 the state would be gone after 360 blocks instead of 365.
    rig.Start(3001, 57.0f, 127.0f);
    rig.Run(5);
    rig.End(3001);
    // Removing the voice from the frame leaves its state in the module; the release begins with
    // the next block.
    ASSERT_NE(rig.module->FindVoiceState(3001), nullptr);
    // 0.9996^(128 k) < 1e-6 / 127 first at k = 365 (46,720 samples).
    rig.Run(364);
    EXPECT_NE(rig.module->FindVoiceState(3001), nullptr);
    EXPECT_TRUE(rig.module->FindVoiceState(3001)->released);
    rig.Run(1);
    EXPECT_EQ(rig.module->FindVoiceState(3001), nullptr);
    EXPECT_EQ(rig.module->SoundingVoices(), 0);
}

TEST(SFZSamplerPlayback, ANewGroupStopsEveryVoiceAndHeldOnesStartAgain)
{
    PlayRig rig;
    rig.Start(3001, 57.0f);
    rig.Run(10);
    const float before = rig.module->FindVoiceState(3001)->position;
    // Ten blocks are 1280 output samples; note 57 from centre 58 reads about 0.944 sample frames
    // for each, so the position is near 1208.
    EXPECT_GT(before, 1000.0f);
    ASSERT_TRUE(rig.module->LoadGroup(1, 1, 44100));
    // The voices stop in LoadGroup itself, before another block runs. The frame still holds the
    // note, so the next block starts it afresh under the same id.
    EXPECT_EQ(rig.module->SoundingVoices(), 0);
    rig.Run(1);
    ASSERT_NE(rig.module->FindVoiceState(3001), nullptr);
    // A restarted voice has read about 121 frames after one block, whereas one that had gone on
    // would be past 1300.
    EXPECT_LT(rig.module->FindVoiceState(3001)->position, 200.0f);
    // A group that fails to load keeps the layer's group, but the voices stop all the same.
    ASSERT_FALSE(rig.module->LoadGroup(0, 5, 44100));
    EXPECT_FALSE(rig.module->InstrumentGroups().empty());
}

TEST(SFZSamplerPlayback, RunawayOutputIsSilencedAndVoiceStatesRunOutGracefully)
{
    // Sixteen voices in phase at +10 dB pass magnitude 10: those blocks come out silent.
    for (int voices : { 1, 16 })
    {
        SCOPED_TRACE(voices);
        PlayRig rig;
        rig.host.Edit(SFZSamplerModule::kGain).SetValue(1.0);
        rig.host.Publish();
        for (int v = 0; v < voices; ++v)
            rig.Start(3001 + v, 57.0f, 127.0f);
        // An RMS of exactly zero shows that the whole block is blanked; clamped output would still
        // give a level.
        const double rms = Rms(rig.Run(6), 256); // past the tone filter's first block
        if (voices == 1)
            EXPECT_GT(rms, 0.01);
        else
            EXPECT_EQ(rms, 0.0);
    }
    // A strike level that is not a finite number plays nothing and leaves no state behind.
    for (float strike : { std::nanf(""), INFINITY })
    {
        PlayRig rig;
        rig.Start(3001, 57.0f, strike);
        EXPECT_EQ(Rms(rig.Run(4)), 0.0);
        // The check comes after the voice has ended as well, so a state left over for release
        // would show up too.
        rig.End(3001);
        rig.Run(1);
        EXPECT_EQ(rig.module->SoundingVoices(), 0) << strike;
    }

    // 64 states: a 65th voice takes the quietest released one.
    PlayRig many;
    // The frame is emptied after each round, while the module keeps the released states, so four
    // rounds of 16 fill all 64. Strikes run from 20 to 83 in order of id.
    for (int k = 0; k < 4; ++k)
    {
        for (int i = 0; i < 16; ++i)
            many.Start(5000 + 16 * k + i, 45.0f + float(i), 20.0f + float(k * 16 + i));
        many.Run(1);
        many.frame.voices.Clear();
    }
    // One more block, so the last round is released as well and every state can be taken over.
    many.Run(1);
    EXPECT_EQ(many.module->SoundingVoices(), 64);
    many.Start(6000, 50.0f);
    many.Run(1);
    EXPECT_EQ(many.module->SoundingVoices(), 64);
    EXPECT_NE(many.module->FindVoiceState(6000), nullptr);
    EXPECT_EQ(many.module->FindVoiceState(5000), nullptr); // strike 20: the quietest
    // Strike 21 has faded for just as long as strike 20, so the choice goes by level among voices
    // of equal age.
    EXPECT_NE(many.module->FindVoiceState(5001), nullptr);
}

TEST(SFZSamplerPlayback, TheAudioStepNeitherAllocatesNorFrees)
{
    PlayRig rig;
    for (int i = 0; i < 8; ++i)
        rig.Start(3001 + i, 45.0f + 2.0f * float(i));
    // The voices start before the counting does, so the loop below covers playing, releasing and
    // running out.
    rig.Run(3);
    rig.module->ClearLayer(0); // the voices go on sharing the retired group
    long allocations = 0, frees = 0, locks = 0;
    for (int b = 0; b < 400; ++b)
    {
        // At strike 100 a release takes 360 blocks and 390 are left, so every voice lets go of the
        // retired group while the counters watch.
        if (b == 10)
            rig.frame.voices.Clear();
        rig.audio.AsStereo()->count = 128;
        // The watch covers ProcessAudio alone; a new one each pass keeps the test's own work out
        // of the counts.
        allocation_counter::ScopedAllocationWatch watch;
        rig.module->ProcessAudio(rig.audio, &rig.frame);
        allocations += watch.Count();
        frees += watch.Frees();
        locks += watch.Locks();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(rig.module->SoundingVoices(), 0);
    // The retired list still holds the group after its last voice is gone, which is why the audio
    // step had nothing to free.
    EXPECT_EQ(rig.module->RetiredGroups(), 1);
    ASSERT_TRUE(rig.module->LoadGroup(0, 0, 44100)); // frees the retired group off the audio thread
    EXPECT_EQ(rig.module->RetiredGroups(), 0);
}

TEST(SFZSamplerPlayback, HostileFramesLeaveFiniteOutput)
{
    PlayRig rig;
    const float nan = std::nanf(""), inf = INFINITY;
    // Values that are not finite, huge or denormal, mixed with ordinary ones. The index (i + k) %
    // 8 moves them along, so each voice slot meets each pitch.
    const float pitches[] = { nan, inf, -inf, 1e30f, 57.0f, 5.0f, 127.6f, 1e-40f };
    for (int k = 0; k < 40; ++k)
    {
        rig.frame.voices.Clear();
        for (int i = 0; i < VoderirFrame::maxVoices; ++i)
        {
            // Start returns a reference into the frame, so the changes below reach the voice that
            // is played. Ids repeat every four passes and so return while older states may still
            // be fading.
            auto& v = rig.Start(7000 + (k % 4) * 16 + i, 57.0f, i % 3 == 0 ? nan : (i % 3 == 1 ? inf : 1e-40f));
            v.SetPitch(pitches[(i + k) % 8]);
            v.SetBrightness(i % 2 == 0 ? nan : 1e-41f);
            v.note = i % 2 == 0 ? 57 : 2000000000;
        }
        // On even passes the count is far larger than the number of voices filled in, so the voice
        // array must not be walked by it unchecked.
        rig.frame.voices.numVoices = k % 2 == 0 ? 1000 : 16;
        StereoBlock* s = rig.audio.AsStereo();
        // The whole buffer is filled, not only the 128 samples in use. Any input mixed into the
        // output would carry the NaNs into it.
        for (int i = 0; i < kMaxSignalSamples; ++i)
            s->left[i] = s->right[i] = i % 2 == 0 ? nan : 1.0f; // what the chain carried
        const auto out = rig.Run(1);
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x));
    }
}

// A consolidated CAF file whose region list sits in the data folder's "Consolidated": its groups
// play the CAF file from the positions the list names.
TEST(SFZSamplerConstruction, AConsolidatedInstrumentPlaysItsRegionsFromTheirPositions)
{
    ScratchFolder scratch;
    const double rate = 44100.0;
    const auto signal = ConsolidatedSignal(rate, 20480 + 140000 + 4096);
    const std::string caf = scratch.Path("Steinway Piano_consolidated.caf");
    // Mono float data, so the loaded region can be compared with the signal to within 1e-6.
    WriteCaf(caf, { signal }, int(rate), SF_FORMAT_FLOAT);
    // The list shares the CAF file's base name and has to be in place before Make, which looks for
    // it while loading.
    const juce::File lists = juce::File(juce::String(GetUserDataFolder())).getChildFile("Consolidated");
    ASSERT_TRUE(lists.createDirectory().wasOk());
    WriteText(lists.getChildFile("Steinway Piano_consolidated.txt").getFullPathName().toStdString(),
              ConsolidatedList(signal, rate));

    SamplerRig rig;
    SFZSamplerModule& m = rig.Make(caf);
    ASSERT_EQ(m.InstrumentGroups().size(), 2u);
    ASSERT_NE(m.LayerGroup(0), nullptr);
    ASSERT_TRUE(m.LoadGroup(0, 1, 44100)); // "Strings": the long tone C
    const auto tone = ConsolidatedTones(rate)[2];
    // The reference points into the group that layer 0 holds, so the layer must keep that group
    // until the last use below.
    const SFZRegionInfo& region = m.LayerGroup(0)->regions.at(0);
    // The region's data begins at the listed position, so its start is 0 and left[i] matches
    // signal[tone.at + i].
    EXPECT_EQ(region.start, 0);
    ASSERT_NE(region.left, nullptr);
    // Its first frames are the CAF file's from the tone's position: the attack, then the tone.
    for (int i = 0; i < 1000; i += 97)
        EXPECT_NEAR(region.left[i], signal[size_t(tone.at + i)], 1e-6) << i;
    // Played at its own key centre the region is not transposed, so the tone's own frequency is
    // expected.
    rig.Start(3001, float(region.keyCentre));
    const auto out = rig.Run(100);
    EXPECT_NEAR(Cents(Peak(out, tone.hz), tone.hz), 0.0, 5.0);
}

// Sample files without an extension are offered only to the formats that know their header; a
// header that lies about its length fails the group; neither crashes.
TEST(SFZSamplerConstruction, FilesWithoutExtensionsAndLyingHeaders)
{
    KitFolder kit;
    juce::File(kit.scratch.Path("samples/a3.wav")).copyFileTo(juce::File(kit.scratch.Path("samples/plain")));
    // Frames of an MP3 stream (MPEG-1 layer III, 128 kbit/s, 44.1 kHz, 417 bytes each) without a
    // name that says so: an MP3 reader would take them.
    std::string frames;
    for (int f = 0; f < 60; ++f)
    {
        std::string frame(417, '\0');
        frame[0] = '\xff', frame[1] = '\xfb', frame[2] = '\x90', frame[3] = '\x64';
        frames += frame;
    }
    WriteText(kit.scratch.Path("samples/noise"), frames);
    juce::MemoryBlock bytes;
    juce::File(kit.scratch.Path("samples/a3.wav")).loadFileAsData(bytes);
    auto* b = static_cast<uint8_t*>(bytes.getData());
    // The search starts after the 12-byte RIFF header. Its bound leaves room for the chunk id and
    // the four size bytes that are overwritten.
    for (size_t i = 12; i + 8 < bytes.getSize(); ++i)
        if (std::memcmp(b + i, "data", 4) == 0)
        {
            // At 4 bytes per stereo 16-bit frame this claims over 536 million frames, where the
            // file has 22050.
            const uint32_t huge = 0x7ffffff0u;
            std::memcpy(b + i + 4, &huge, 4); // far more frames than the file holds
            break;
        }
    juce::File(kit.scratch.Path("samples/lying.wav")).replaceWithData(bytes.getData(), bytes.getSize());
    const char* region = " lokey=0 hikey=127 lovel=1 hivel=127 pitch_keycenter=58\n";
    // The three groups share their ranges, so only the sample file can make one load and another
    // fail.
    WriteText(kit.scratch.Path("Files.sfz"), std::string("<group> group_label=Plain\n<region> sample=samples/plain") + region
                                                 + "<group> group_label=Noise\n<region> sample=samples/noise" + region
                                                 + "<group> group_label=Lying\n<region> sample=samples/lying.wav" + region);
    SamplerRig rig;
    SFZSamplerModule& m = rig.Make(kit.scratch.Path("Files.sfz"));
    ASSERT_NE(m.LayerGroup(0), nullptr);
    EXPECT_NE(m.LayerGroup(0)->regions[0].left, nullptr);
    EXPECT_FALSE(m.LoadGroup(1, 1, 44100));
    EXPECT_FALSE(m.LoadGroup(1, 2, 44100));
    // Neither failed load leaves a partly filled group behind in the layer.
    EXPECT_EQ(m.LayerGroup(1), nullptr);
    // Layer 0 still plays after the failed loads into layer 1.
    rig.Start(3001, 57.0f);
    EXPECT_GT(Rms(rig.Run(20)), 0.01);
}
} // namespace sfz_sampler_module_test
