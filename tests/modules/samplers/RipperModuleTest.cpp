// The Ripper module: which frames start a recording, the bank and its files, the resynthesis of a
// known tone, bypass and hold, the audio step's real-time rules and hostile input, and the panel.
#include "RipperFixture.h"

#include "app/UserDataFolder.h"
#include "modules/samplers/RipperBank.h"
#include "support/AllocationCounter.h"
#include "render/MouseState.h"
#include "support/SignalPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace ripper_tests
{
namespace
{
// Built from the bank's own folder constant, so the tests look where the module writes. The folder
// lies in the user data and outlives a rig, so what one test leaves there is still present when
// the next one starts.
juce::File BankFolder()
{
    return juce::File(juce::String(GetUserDataFolder(RipperBank::kFolder)));
}

// The bank folder's files read back, by file name.
std::map<std::string, StereoSample> ReadBank()
{
    // Keyed by file name, so the checks do not depend on the order in which the directory is
    // listed.
    std::map<std::string, StereoSample> files;
    for (const auto& f : BankFolder().findChildFiles(juce::File::findFiles, false, "*"))
    {
        juce::MemoryBlock bytes;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void.
        EXPECT_TRUE(f.loadFileAsData(bytes));
        StereoSample s;
        // The reader returns an error text, and an empty one means success.
        EXPECT_EQ(ReadStereoSample(static_cast<const uint8_t*>(bytes.getData()), bytes.getSize(), s), "")
            << f.getFileName();
        // A file that fails to parse still gets its entry, so a stray file also shows up in the
        // size checks of the callers.
        files[f.getFileName().toStdString()] = s;
    }
    return files;
}

// The length is given in whole blocks because Play drops a tail shorter than kBlock.
std::vector<float> Constant(float v, size_t blocks)
{
    return std::vector<float>(blocks * kBlock, v);
}

// Writes the bank: a reset, one frame for it, and the worker's queue handled.
void WriteBank(RipperRig& rig)
{
    // The order matters. The request is taken up in the next processed block, so without the
    // silent block there would be nothing to flush, and without the flush the files might not be
    // written yet when the test reads them. The silent block itself does not end up in a
    // recording.
    rig.module->RequestReset();
    rig.Play(Constant(0.0f, 1));
    rig.module->FlushBank();
}
} // namespace

TEST(RipperBank, ANewKeyStartsItsRecordingAnewAndTheSameKeyAppends)
{
    RipperBank bank;
    const float a[3] = { 1, 2, 3 }, b[3] = { -1, -2, -3 };
    // The key is note plus strike. Three frames and then two more under the same key give 1, 2, 3,
    // 1, 2 on the left, five frames in all.
    bank.Append(60, 70, a, b, 3);
    bank.Append(60, 70, a, b, 2);
    // The channels are swapped here, so the left side of 62 begins with b[0], which is -1.
    bank.Append(62, 70, b, a, 1);
    ASSERT_EQ(bank.Recordings().size(), 2u);
    EXPECT_EQ(bank.Recordings()[0].left, (std::vector<float> { 1, 2, 3, 1, 2 }));
    EXPECT_EQ(bank.Recordings()[0].right, (std::vector<float> { -1, -2, -3, -1, -2 }));
    EXPECT_EQ(bank.Recordings()[0].frames, 5);
    // The five frames of 60 are dropped and one takes their place. The recording keeps its index,
    // so the list stays at two entries and 62 at index 1 is untouched.
    bank.Append(60, 70, b, a, 1); // back to 60: its take starts again
    ASSERT_EQ(bank.Recordings().size(), 2u);
    EXPECT_EQ(bank.Recordings()[0].left, (std::vector<float> { -1 }));
    EXPECT_EQ(bank.Recordings()[1].left, (std::vector<float> { -1 }));
    EXPECT_EQ(RipperBank::FilePath(60, 100), "SampleBanks/RIP/Instrument/60_100.stereo");
}

// One long session on a single rig. Constant levels differ from phrase to phrase, so the samples
// in a file tell exactly which blocks went into it.
TEST(RipperModule, SingleNotesAreRecordedByNoteAndStrikeAndWrittenAtAReset)
{
    RipperRig rig;
    // Whatever the folder held before the first write goes.
    ASSERT_TRUE(BankFolder().createDirectory().wasOk());
    // This is not a valid sample file either, so if it survived the write, ReadBank would report a
    // parse failure as well as an extra entry.
    ASSERT_TRUE(BankFolder().getChildFile("old.stereo").replaceWithText("x"));
    WriteBank(rig);
    EXPECT_TRUE(BankFolder().isDirectory());
    EXPECT_TRUE(ReadBank().empty()); // R with an empty bank leaves the folder empty

    // 70.9 becomes 70, so this take shares its key with the later strike at 70.0 and is the one
    // that gets replaced.
    rig.Strike(60, 70.9f); // strike levels are truncated
    rig.Play(Constant(0.1f, 5));
    rig.frame.voices.Clear(); // the note ends; its recording goes on to the next single note
    rig.Play(Constant(0.15f, 2));
    rig.Strike(62, 70.0f);
    rig.Play(Constant(0.2f, 3));
    // A chord starts nothing: its audio goes on to the previous note.
    rig.frame.voices.Clear();
    // Block advances the age only when there is exactly one voice, so a chord's ages are set by
    // hand. Age 1 marks both notes as just begun, which leaves the number of voices as the reason
    // that no recording starts.
    rig.frame.voices.AddVoice(VoderirFrame::Voice(2, 64, 90.0f, 64.0f, false, 0))->age = 1;
    rig.frame.voices.AddVoice(VoderirFrame::Voice(3, 67, 90.0f, 67.0f, false, 0))->age = 1;
    rig.Play(Constant(0.25f, 1));
    rig.Strike(60, 70.0f); // the second take of 60 replaces the first
    rig.Play(Constant(0.3f, 4));
    rig.Strike(60, 100.0f);
    rig.Play(Constant(0.4f, 2));
    WriteBank(rig);

    const auto files = ReadBank();
    // Five phrases leave three keys: the chord adds none, and the second take of 60 at 70 reuses
    // the first one's.
    ASSERT_EQ(files.size(), 3u);
    ASSERT_EQ(files.count("60_70.stereo"), 1u);
    ASSERT_EQ(files.count("62_70.stereo"), 1u);
    ASSERT_EQ(files.count("60_100.stereo"), 1u);
    const StereoSample& second60 = files.at("60_70.stereo");
    EXPECT_EQ(second60.note, 60);
    EXPECT_EQ(second60.strike, 70);
    EXPECT_EQ(second60.left, std::vector<float>(4 * kBlock, 0.3f));
    EXPECT_EQ(second60.right, second60.left);
    // Three blocks of 62 followed by the chord's one block, 512 samples in all.
    std::vector<float> of62(3 * kBlock, 0.2f);
    of62.insert(of62.end(), kBlock, 0.25f);
    EXPECT_EQ(files.at("62_70.stereo").left, of62);
    EXPECT_EQ(files.at("60_100.stereo").left, std::vector<float>(2 * kBlock, 0.4f));

    // After the reset nothing is recorded until the next note; the next reset empties the folder.
    rig.Play(Constant(0.5f, 3));
    WriteBank(rig);
    EXPECT_TRUE(ReadBank().empty());

    // The module's end writes what it holds.
    rig.Strike(50, 30.0f);
    rig.Play(Constant(0.6f, 2));
    // This destroys the module rather than asking for a bank reset. Its destructor has to finish
    // the writing before it returns, since the folder is read straight afterwards.
    rig.module.reset();
    const auto last = ReadBank();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last.at("50_30.stereo").left, std::vector<float>(2 * kBlock, 0.6f));
}

TEST(RipperModule, AToneOfTenHarmonicsIsResynthesisedAtItsPartialsAndFundamental)
{
    RipperRig rig;
    std::vector<double> levels;
    for (int h = 1; h <= 10; ++h)
        levels.push_back(0.3 / h);
    // 44100 frames hold 344 whole blocks, so Play processes 44032 samples and the voice reaches
    // age 344.
    const auto tone = HarmonicTone(220.0, levels, size_t(kRate));
    rig.Strike(57, 90.0f);
    const auto out = rig.Play(tone);

    // Partial positions are counted in steps of rate / 8192, about 5.38 Hz. 220 Hz therefore lies
    // near 40.87, and harmonic h at h times that.
    const double binF0 = 220.0 / kRate * 8192.0;
    const RipperPartial* slots = rig.module->Partials();
    for (int h = 1; h <= 10; ++h)
    {
        SCOPED_TRACE(h);
        EXPECT_NEAR(slots[h].position / (h * binF0), 1.0, 0.01);
        // Levels are expected at 1.25 times the input amplitude, to within 1 dB. For h = 1 that is
        // 0.375, so about 0.334 to 0.421 passes.
        EXPECT_NEAR(20.0 * std::log10(slots[h].level / (1.25 * levels[size_t(h - 1)])), 0.0, 1.0);
    }
    EXPECT_NEAR(rig.module->EstimatedFundamental(), 220.0, 220.0 * 0.003);
    // The first half second is left out, so the pitch and level are measured on the later part of
    // the note.
    const std::vector<float> held(out.begin() + kRate / 2, out.end());
    // The voice bank wobbles each voice's pitch at random (a few cents, seeded afresh each run): the
    // resynthesis is held to within 15 cents, far inside a wrong partial's or harmonic's error.
    EXPECT_NEAR(1200.0 * std::log2(FundamentalInBand(held, kRate, 180.0, 260.0) / 220.0), 0.0, 15.0);
    // The pitch check says nothing about loudness, so this one catches an output that is nearly
    // silent.
    EXPECT_GT(sfz_tests::Rms(held), 0.05);

    // The capture map holds the partials by harmonic number for the note's strike class.
    CaptureMap& map = *rig.module->Map();
    // Any age up to the last captured one, 344, could be read; 100 is well inside the note.
    const int age = 100;
    EXPECT_EQ(rig.module->LastCapturedAge(57, 1), int(tone.size() / kBlock));
    // Index 3 is the third harmonic: 3 * 220 = 660 Hz, with level 1.25 * 0.1 = 0.125.
    EXPECT_NEAR(map.Frequencies(57, 1, age)[3], 660.0, 660.0 * 0.01);
    EXPECT_NEAR(map.Levels(57, 1, age)[3], 1.25 * levels[2], 1.25 * levels[2] * 0.13);
    EXPECT_NEAR(map.Fundamental(57, 1, age), 220.0, 2.0);
    // A strike of 90 belongs to class 1, so class 0 of the same note must stay empty.
    EXPECT_EQ(rig.module->LastCapturedAge(57, 0), 0);
}

TEST(RipperModule, BypassLeavesTheAudioAloneAndHoldPassesItAndRecordsNothing)
{
    for (const bool bypass : { true, false })
    {
        SCOPED_TRACE(bypass ? "bypass" : "hold");
        RipperRig rig;
        if (bypass)
            rig.module->ToggleBypass();
        else
            rig.module->ToggleHold();
        // Exactly 40 blocks, so Play returns as many samples as it was given and the vectors can
        // be compared whole.
        const auto tone = HarmonicTone(220.0, { 0.3, 0.1 }, 40 * kBlock);
        rig.Strike(57, 90.0f);
        EXPECT_EQ(rig.Play(tone), tone);
        rig.module->RequestReset();
        rig.Play(Constant(0.0f, 1));
        rig.module->FlushBank();
        if (bypass)
            EXPECT_EQ(rig.module->BankWrites(), 0); // not even the reset is seen while bypassed
        else
        {
            // Hold still lets the reset through: one write takes place, and it is empty because
            // nothing was recorded.
            EXPECT_EQ(rig.module->BankWrites(), 1);
            EXPECT_TRUE(ReadBank().empty());
        }
        EXPECT_EQ(rig.module->LastCapturedAge(57, 1), 0);
    }
}

TEST(RipperModule, TheAudioStepNeitherAllocatesNorLocksThroughNotesAndResets)
{
    RipperRig rig;
    const auto tone = HarmonicTone(110.0, { 0.3, 0.2, 0.1 }, 40 * kBlock);
    // Played before the watch starts, so any work done on the very first blocks is not counted.
    rig.Play(tone); // the first frames, before any note
    // Calls Block directly, because Play collects its output in a vector and that would allocate
    // under the watch.
    auto play = [&] {
        for (size_t b = 0; b + kBlock <= tone.size(); b += kBlock)
            rig.Block(tone.data() + b, tone.data() + b);
    };
    allocation_counter::ScopedAllocationWatch watch;
    // Two new keys and then a return to the first. The reset requested at the end of one pass is
    // taken up in the first block of the next, together with the new strike.
    for (int note : { 45, 52, 45 })
    {
        rig.Strike(note, 80.0f);
        play();
        rig.module->RequestReset();
    }
    // Takes up the last reset, with no new strike this time.
    play();
    EXPECT_EQ(watch.Count(), 0);
    EXPECT_EQ(watch.Locks(), 0);
    EXPECT_EQ(watch.Waits(), 0);
}

TEST(RipperModule, HostileAudioAndFramesGiveFiniteOutputAndNothingOutOfRange)
{
    RipperRig rig;
    const float inf = std::numeric_limits<float>::infinity();
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random(76);
    std::vector<std::vector<float>> inputs;
    inputs.push_back(std::vector<float>(kBlock, std::nanf("")));
    inputs.push_back(std::vector<float>(kBlock, inf));
    inputs.push_back(std::vector<float>(kBlock, std::numeric_limits<float>::denorm_min()));
    inputs.push_back(std::vector<float>(kBlock, 0.0f));
    std::vector<float> noise(kBlock);
    for (auto& v : noise)
        v = random.nextBool() ? 1.0f : -1.0f;
    inputs.push_back(noise);

    // Each entry spoils a fresh frame in its own way: notes outside 0 to 127, strikes that are not
    // finite or do not fit an int, voice counts that do not match the voices, odd durations and a
    // negative age.
    auto frames = std::vector<std::function<void(VoderirFrame&)>> {
        [](VoderirFrame& f) { f.voices.AddVoice(VoderirFrame::Voice(1, -5, 80.0f, 40.0f, false, 0))->age = 1; },
        [](VoderirFrame& f) { f.voices.AddVoice(VoderirFrame::Voice(1, 200, 80.0f, 40.0f, false, 0))->age = 1; },
        [](VoderirFrame& f) { f.voices.AddVoice(VoderirFrame::Voice(1, 40, std::nanf(""), 40.0f, false, 0))->age = 1; },
        [&](VoderirFrame& f) { f.voices.AddVoice(VoderirFrame::Voice(1, 40, inf, 40.0f, false, 0))->age = 1; },
        [](VoderirFrame& f) {
            for (int i = 0; i < 16; ++i)
                f.voices.AddVoice(VoderirFrame::Voice(i, 30 + i, 80.0f, 40.0f, false, 0))->age = 1;
        },
        [](VoderirFrame& f) { f.voices.numVoices = 1000; },
        [](VoderirFrame& f) { f.voices.numVoices = -3; },
        [](VoderirFrame& f) {
            f.voices.AddVoice(VoderirFrame::Voice(1, 127, 1e12f, 127.0f, false, 0))->age = 1;
            f.durationInMs = std::nanf("");
        },
        [](VoderirFrame& f) { f.voices.AddVoice(VoderirFrame::Voice(1, 0, -40.0f, 0.0f, false, 0))->age = 1; },
        [](VoderirFrame& f) {
            f.voices.AddVoice(VoderirFrame::Voice(1, 64, 120.0f, 64.0f, false, 0))->age = 1;
            f.durationInMs = 1e30f;
        },
        [](VoderirFrame& f) { f.voices.AddVoice(VoderirFrame::Voice(1, 64, 120.0f, 64.0f, false, 0))->age = -7; },
    };
    // The rig is shared by all combinations on purpose: a NaN that lodged in the module's state
    // would spoil the output of the later ones too.
    for (size_t k = 0; k < frames.size(); ++k)
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "frame " << k << ", input " << i);
            rig.frame = VoderirFrame();
            // About the length of one block, 128 / 44100 s. It is set before the entry runs, so
            // that an entry can override it.
            rig.frame.durationInMs = 2.9f;
            frames[k](rig.frame);
            for (int b = 0; b < 6; ++b)
            {
                StereoBlock* s = rig.audio.AsStereo();
                // The sixth block claims 100000 samples although 128 were filled in, to check that
                // the count is not taken at its word.
                s->count = b == 5 ? 100000 : kBlock;
                std::copy(inputs[i].begin(), inputs[i].end(), s->left);
                std::copy(inputs[i].begin(), inputs[i].end(), s->right);
                EXPECT_EQ(rig.module->ProcessAudio(rig.audio, &rig.frame), &rig.frame);
                bool finite = true;
                // Scans the channels up to kMaxSignalSamples, not just the block, so values
                // written past its end are seen as well.
                for (int j = 0; j < kMaxSignalSamples; ++j)
                    finite = finite && std::isfinite(s->left[j]) && std::isfinite(s->right[j]);
                ASSERT_TRUE(finite);
                // The exact test keeps the counts of 1000 and -3 from being used here. The entry
                // with age -7 goes up to -2 in its last block and so never passes through 1.
                if (rig.frame.voices.numVoices == 1)
                    ++rig.frame.voices.voices[0].age;
            }
            EXPECT_GE(rig.module->Note(), 0);
            EXPECT_LE(rig.module->Note(), 127);
        }
    // Lets the worker handle whatever the hostile frames queued while the test is still running.
    rig.module->FlushBank();
}

TEST(RipperModule, ThePanelDrawsTheAnalysisAndTheCoverageGridInTheirColoursAndPlaces)
{
    RipperRig rig;
    const Sprite panel(1000, 100);
    alignas(64) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage);
    // Both lists are cleared first, so the counts below describe the latest drawing alone.
    auto draw = [&](MouseState mouse) {
        rig.host.drawn.clear();
        rig.host.lines.clear();
        rig.module->DrawControls(panel, mouse, page);
    };
    // Counts sprites of one colour at one height, given as a fraction of the panel's height.
    auto count = [&](uint32_t colour, float y) {
        int n = 0;
        for (const auto& d : rig.host.drawn)
            if (d.colour == colour && std::fabs(d.sprite.yy - y * panel.hh) < 1e-3f)
                ++n;
        return n;
    };
    // Looks for a note's box in a row and checks its size. Note 45 starts at 45 / 128 of the
    // width; a box is 1 / 140 wide, a little less than the 1 / 128 step, so neighbours do not
    // touch.
    auto box = [&](uint32_t colour, int note, float y) {
        for (const auto& d : rig.host.drawn)
            if (d.colour == colour && std::fabs(d.sprite.xx - note / 128.0f * panel.ww) < 1e-3f
                && std::fabs(d.sprite.yy - y * panel.hh) < 1e-3f)
                return std::fabs(d.sprite.ww - panel.ww / 140.0f) < 1e-3f
                       && std::fabs(d.sprite.hh - 0.015f * panel.hh) < 1e-3f;
        return false;
    };
    draw(MouseState {});
    // With nothing captured, the three rows show 24 missing boxes each. The rows are 0.0165 apart
    // and the boxes 0.015 high.
    EXPECT_EQ(count(0xff303030u, 0.95f), 24);
    EXPECT_EQ(count(0xff303030u, 0.9665f), 24);
    EXPECT_EQ(count(0xff303030u, 0.983f), 24);
    EXPECT_EQ(count(0xff808000u, 0.9665f), 0);
    ASSERT_EQ(rig.host.lines.size(), 3u);
    const uint32_t colours[3] = { 0xff008080u, 0xffff0000u, 0xffa0a020u };
    const float thickness[3] = { 0.002f, 0.004f, 0.004f };
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_EQ(rig.host.lines[size_t(j)].colour, colours[j]);
        EXPECT_EQ(rig.host.lines[size_t(j)].thickness, thickness[j]);
        EXPECT_EQ(rig.host.lines[size_t(j)].points, 256);
    }

    // One frame of a note of class 1 fills its box and takes it off the missing ones.
    rig.Strike(45, 80.0f);
    rig.Play(HarmonicTone(110.0, { 0.3, 0.2, 0.1 }, kBlock));
    draw(MouseState {});
    // The box changes colour rather than being drawn twice: 24 - 1 = 23 missing ones remain in
    // this row, and the row of class 0 is unchanged.
    EXPECT_EQ(count(0xff303030u, 0.9665f), 23);
    EXPECT_FALSE(box(0xff303030u, 45, 0.9665f));
    EXPECT_TRUE(box(0xff808000u, 45, 0.9665f));
    EXPECT_TRUE(box(0xff303030u, 45, 0.95f));
    EXPECT_EQ(count(0xff808000u, 0.95f), 0);

    // Later in the note: a bar for each sounding partial and the fundamental's line.
    rig.Play(HarmonicTone(110.0, { 0.3, 0.2, 0.1 }, 100 * kBlock));
    draw(MouseState {});
    int bars = 0, sounding = 0;
    for (int i = 0; i < 128; ++i)
        sounding += rig.module->DisplayLevel(i) > 0.0f ? 1 : 0;
    // The fundamental's line has the same colour as the bars. Its full height is what keeps it out
    // of this count.
    for (const auto& d : rig.host.drawn)
        if (d.colour == 0xffbbb000u && std::fabs(d.sprite.ww - 0.002f * panel.ww) < 1e-3f && d.sprite.hh < panel.hh)
            ++bars;
    // The tone has three harmonics, so at least three partials should sound.
    EXPECT_GT(sounding, 2);
    EXPECT_EQ(bars, sounding);
    // The panel's width spans positions 0 to 255. 110 Hz lies near 20.43, which puts the line at
    // about 0.08 of the width.
    const float line = float(rig.module->EstimatedFundamental() / kRate * 8192.0 / 255.0) * panel.ww;
    bool lineFound = false;
    for (const auto& d : rig.host.drawn)
        lineFound = lineFound || (d.colour == 0xffbbb000u && std::fabs(d.sprite.xx - line) < 1e-2f && d.sprite.hh == panel.hh);
    EXPECT_TRUE(lineFound);

    // Clicks: C toggles bypass, R asks for a reset, neither toggles hold; elsewhere hold toggles.
    auto clickAt = [&](float x, float y) {
        // Clicks are handled while the controls are drawn, so a click is one drawing with the
        // mouse placed at a fraction of the panel.
        MouseState m;
        m.mx = int(x * panel.ww);
        m.my = int(y * panel.hh);
        m.click = 1;
        draw(m);
    };
    clickAt(0.07f, 0.18f);
    EXPECT_TRUE(rig.module->Bypassed());
    EXPECT_FALSE(rig.module->Held());
    clickAt(0.07f, 0.18f);
    EXPECT_FALSE(rig.module->Bypassed());
    // Read before the click, since R only places a request; the write follows after one processed
    // block and a flush.
    const int64_t writes = rig.module->BankWrites();
    clickAt(0.12f, 0.18f);
    EXPECT_FALSE(rig.module->Held());
    rig.Play(Constant(0.0f, 1));
    rig.module->FlushBank();
    EXPECT_EQ(rig.module->BankWrites(), writes + 1);
    draw(MouseState {});
    EXPECT_EQ(count(0xff303030u, 0.9665f), 24); // a reset forgets what was captured
    // The guide lines are counted in the same drawing that handled this click.
    clickAt(0.6f, 0.6f);
    EXPECT_TRUE(rig.module->Held());
    EXPECT_EQ(count(0xffbbb000u, 0.0f) >= 11, true); // the eleven guide lines while held
}

TEST(RipperModule, ItsPanelIsWideAndBlackWithoutASwitchAndItsParametersStartAtZero)
{
    RipperRig rig;
    const PanelAppearance a = rig.module->Apperance();
    EXPECT_EQ(a.width, 10.0f);
    EXPECT_EQ(a.switchStyle, 0);
    EXPECT_EQ(rig.module->GetCategory(), 1);
    for (int i : { 0, 3, 4 })
        EXPECT_EQ(rig.module->GetModulations()[i].Value(), 0.0);
}
} // namespace ripper_tests

namespace ripper_tests
{
// The module is built on a loading thread while the audio thread owns the slot's processing table:
// its defaults go to the edit table, and the commit takes them over.
TEST(RipperModule, ItsConstructorLeavesTheProcessingTableToTheCommit)
{
    // Counts the commits and reports success without carrying anything over, so a change seen in
    // the processing table must have come from the constructor itself.
    struct CountingHost : RipperHost
    {
        bool CommitModulations() override { return ++commits > 0; }
        int commits = 0;
    } host;
    // Not zero, so a default written to the wrong table would show, and exact in binary, so it can
    // be compared for equality.
    constexpr double kAudioSidesValue = 0.375;
    ModulationDesc* process = host.GetProcessModulations(0);
    for (int r : { 0, 3, 4 })
        process[r].SetValue(kAudioSidesValue);
    // Built directly rather than through RipperRig, because the processing table has to hold its
    // values before the constructor runs.
    Ripper::RipperModule module(host);
    EXPECT_GE(host.commits, 1);
    for (int r : { 0, 3, 4 })
    {
        // The audio side keeps 0.375 while the edit table already holds the default of 0.
        EXPECT_EQ(process[r].Value(), kAudioSidesValue) << "row " << r;
        EXPECT_EQ(module.GetModulations()[r].Value(), 0.0) << "row " << r;
    }
}
} // namespace ripper_tests
